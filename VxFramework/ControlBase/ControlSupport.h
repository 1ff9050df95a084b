#pragma once

#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationDistributor.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <vector>

// What every stock control does the same way: finding its named parts,
// subscribing to their notifications, reading its create parameters and
// repeating while held.  Main thread only, like the controls.

namespace Vx
{
// The application's elapsed seconds (IControlHost::GetElapsedSeconds); 0
// while no host is installed.
double ElapsedSeconds();

// ---- Parts ----------------------------------------------------------------------

// The owner's child of that name as a T; null when there is none or it is of
// another class.  For parts a skin may leave out.
template <class T = LControl>
RCPtr<T> FindPart(const LControl& owner, const char* name)
{
    return RCPtr<T>(dynamic_cast<T*>(owner.FindChild(LControl::Text(name)).Get()));
}

// FindPart for a part the control needs: a missing or wrongly typed part is an
// assertion, and the null result switches off only what needs the part.
template <class T = LControl>
RCPtr<T> FindRequiredPart(const LControl& owner, const char* name)
{
    RCPtr<T> part = FindPart<T>(owner, name);
    if (part.IsNull())
        VX_ASSERT_FALSE();
    return part;
}

// ---- Notifications --------------------------------------------------------------

// The notification's parameter object as a T; null for no notification, no
// parameter or one of another class.
template <class T>
RCPtr<T> NotificationParam(const ConstRCPtr<LNotification>& notification)
{
    return RCPtr<T>(notification.IsNull() ? nullptr : dynamic_cast<T*>(notification->GetParam().Get()));
}

// Enters the handler for the id sent by source (a part, the parent) and
// subscribes the owner there.  False after an assertion when the table or the
// source is null or the registration is refused: the behaviour that needs it
// stays off.
template <class T>
bool RegisterHandlerOrAssert(const RCPtr<LNotificationHandler<T>>& table,
                             typename LNotificationHandler<T>::Handler handler,
                             const RCPtr<LNotificationDistributor>& source, const char* id, std::uint32_t flags = 0)
{
    if (table.IsNull() || source.IsNull() || table->Register(handler, source, id, flags) < 0)
    {
        VX_ASSERT_FALSE();
        return false;
    }
    return true;
}

// Enters the handler for the id handed to the owner directly (by itself, hot
// keys, a parent that offers keys): no subscription.  False after an
// assertion when the table is null or the id does not intern.
template <class T>
bool RegisterLocalHandlerOrAssert(const RCPtr<LNotificationHandler<T>>& table,
                                  typename LNotificationHandler<T>::Handler handler, const char* id)
{
    if (table.IsNull() || table->RegisterLocal(handler, id) < 0)
    {
        VX_ASSERT_FALSE();
        return false;
    }
    return true;
}

// Takes the entry out of the table and ends the subscription at source (only
// the entry for a null source); false when there was no such entry.
template <class T>
bool UnregisterHandler(const RCPtr<LNotificationHandler<T>>& table, const RCPtr<LNotificationDistributor>& source,
                       const char* id)
{
    return !table.IsNull() && table->Unregister(source, id) >= 0;
}

// Hands the notification straight to the receiver, from no distributor (a
// programmatic click, a menu's activation of its owner).  False after an
// assertion when the notification cannot be made (an id that does not
// intern).
bool DeliverNotification(LNotificationReceiver& receiver, const char* id,
                         const RCPtr<LRefCountedObject>& parameter = nullptr);

// ---- Create parameters ------------------------------------------------------------

// The skin's create-parameter list of the control's descriptor with the
// control's own per-instance parameters over it (the same key: the instance's
// text); null when there is neither.
RCPtr<LStringTable> CollectCreateParams(LControl& control);

// How a flag's text is compared with "true" (after lower-casing): as it
// stands, or without leading and trailing blanks.  Each control says which.
enum class FlagTrim
{
    kUntrimmed,
    kTrimmed,
};

// What a read found.  The value is written for kRead and kMalformed and left
// as it was for kMissing.
enum class ParamRead
{
    // No table, or no such key.
    kMissing,
    kRead,
    // Text that is not wholly a number (empty, "abc", "12abc"), or one out of
    // range: the value is what C's atoi or atof make of it, held at the
    // limits of the type, as the skins have always been read.
    kMalformed,
};

// Reads a control's create parameters: text as it stands, decimal integers
// and real numbers as C's atoi and atof read them (leading blanks, a sign,
// then digits; whatever follows is ignored), flags as "true" in any case.
class CreateParamReader
{
public:
    using Text = StringT<char, unsigned short>;

    // A null table has no keys.
    explicit CreateParamReader(const RCPtr<LStringTable>& table) : mTable(table) {}

    bool Has(const char* key) const;
    ParamRead ReadText(const char* key, Text& value) const;
    // Out of the 32-bit range: held at INT32_MIN or INT32_MAX (kMalformed).
    ParamRead ReadInteger(const char* key, std::int32_t& value) const;
    // Beyond the double range: infinity (kMalformed).
    ParamRead ReadNumber(const char* key, double& value) const;
    // Any text present is read (kRead): on exactly when it is "true".
    ParamRead ReadFlag(const char* key, bool& value, FlagTrim trim = FlagTrim::kUntrimmed) const;
    // False when missing.
    bool IsTrue(const char* key, FlagTrim trim = FlagTrim::kUntrimmed) const;

    // One key of a family named by a prefix and an index ("ITEM.0",
    // "ITEM.1", ...).  The index is -1 for a key whose text after the prefix
    // is not decimal digits alone, or whose number is beyond the family's
    // largest index: the caller refuses it (an assertion of its own).
    struct IndexedParam
    {
        std::int32_t index;
        Text text;
    };
    // Every key that begins with the prefix (case-sensitive), in the table's
    // order.
    std::vector<IndexedParam> ReadIndexed(const char* prefix, std::int32_t maxIndex) const;

private:
    RCPtr<LStringTable> mTable;
};

// ---- Auto-repeat ----------------------------------------------------------------

// From the start to the first repeat, and between repeats, in seconds.
struct AutoRepeatSchedule
{
    double delay;
    double interval;
};

// A pressed scroll-bar channel pages at the press, after 0.4 s, then every 0.2 s.
inline constexpr AutoRepeatSchedule kScrollBarRepeat{0.4, 0.2};
// A held auto-repeat button fires at the press, after 0.3 s, then every 0.1 s.
inline constexpr AutoRepeatSchedule kButtonRepeat{0.3, 0.1};

// The timing of a repeat while something is held, on the application's
// clock.  The owner acts once itself when the press starts the timer, polls
// it from its idle processing while the pointer is where the press began,
// and acts again whenever Poll says so.  A repeat is counted down only by
// polls: time that passes between two polls counts in full, so an owner that
// stops polling while the pointer is away calls Resume when it comes back,
// and the time away is not counted.  Repeats come at the resolution of the
// idle ticks: a due repeat fires at the first poll at or after its time (a
// remainder of a nanosecond or less counts as due: the clock's whole
// milliseconds leave float residue), and the next one is an interval after
// that poll.
class AutoRepeatTimer
{
public:
    explicit AutoRepeatTimer(const AutoRepeatSchedule& schedule) noexcept : mSchedule(schedule) {}

    // Starts the countdown to the first repeat.  A second start while one
    // runs is an assertion and changes nothing (false).
    bool Start();
    void Stop() noexcept { mRunning = false; }
    bool IsRunning() const noexcept { return mRunning; }
    // While running: counts down the time since the last poll, Start or
    // Resume; true when a repeat is due, and the next one is then an
    // interval away.  False while stopped.
    bool Poll();
    // The time up to now does not count (the pointer came back).
    void Resume();

    const AutoRepeatSchedule& GetSchedule() const noexcept { return mSchedule; }
    // Taken up from the next repeat on.
    void SetSchedule(const AutoRepeatSchedule& schedule) noexcept { mSchedule = schedule; }

private:
    AutoRepeatSchedule mSchedule;
    bool mRunning = false;
    double mLastTime = 0.0;
    double mRemaining = 0.0;
};
} // namespace Vx
