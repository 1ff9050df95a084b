#pragma once

// What every page needs to wire itself, whatever its base class: its parts
// found by name or path (a missing one thrown, asserted or answered as null),
// its subscriptions, the edges of its visibility and its idle tick, the
// application clock, and the one route into the parameter model.  Errors are
// reported at the caller's source position, so that a page's exception or
// assertion names the page's own file.  Main thread only.

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/UI/TestAppCommon/UIUtils.h"
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/Variant.h"

#include <cstdint>
#include <new>
#include <string>

namespace Vx
{
class LNotificationCenter;
class LRootModuleEngine;

namespace PageSupport
{
// The caller's source position, taken where a kit function is called (as a
// default argument), so that a page's exception or assertion names the page.
// Built on the compilers' builtins: clang 14 with GCC 12's library has no
// std::source_location.
class Where
{
public:
    static constexpr Where current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept
    {
        return Where(file, line);
    }
    constexpr const char* file_name() const noexcept { return mFile; }
    constexpr unsigned line() const noexcept { return mLine; }

private:
    constexpr Where(const char* file, unsigned line) noexcept : mFile(file), mLine(line) {}

    const char* mFile;
    unsigned mLine;
};

// --- Children -------------------------------------------------------------

// The direct child of that name as a T; null when missing or of another type.
template <class T>
RCPtr<T> OptionalChild(const LControl& parent, const char* name)
{
    return RCPtr<T>(dynamic_cast<T*>(parent.FindChild(LControl::Text(name)).Get()));
}

// The control a path names below the start: a "/"-separated text, or the
// names in a list (UIUtils::MakeControlPath); null for a null start, an
// empty path, or as soon as a name is missing.
RCPtr<LControl> FindControlAt(const RCPtr<LControl>& start, const char* path);
RCPtr<LControl> FindControlAt(const RCPtr<LControl>& start, const UIUtils::Path& path);

// The control the path names below the start, as a T; null when a name on
// the way is missing or the control is of another type.
template <class T, class Path>
RCPtr<T> OptionalChildAt(const RCPtr<LControl>& start, const Path& path)
{
    return RCPtr<T>(dynamic_cast<T*>(FindControlAt(start, path).Get()));
}

// The null-pointer exception at the caller's position: the message, or
// "Cannot find child " and the name (the path's names joined by "/") when
// there is none.
[[noreturn]] void ThrowMissingChild(const char* name, const char* message, const Where& where);
[[noreturn]] void ThrowMissingChild(const UIUtils::Path& path, const char* message, const Where& where);

// The child as OptionalChild finds it; a missing or wrongly typed one throws
// the null-pointer exception with the message (by default "Cannot find child
// NAME") at the caller's position.
template <class T>
RCPtr<T> RequiredChild(const LControl& parent, const char* name, const char* message = nullptr,
                       const Where& where = Where::current())
{
    RCPtr<T> child = OptionalChild<T>(parent, name);
    if (child.IsNull())
        ThrowMissingChild(name, message, where);
    return child;
}

// RequiredChild for a path below the start.
template <class T, class Path>
RCPtr<T> RequiredChildAt(const RCPtr<LControl>& start, const Path& path, const char* message = nullptr,
                         const Where& where = Where::current())
{
    RCPtr<T> child = OptionalChildAt<T>(start, path);
    if (child.IsNull())
        ThrowMissingChild(path, message, where);
    return child;
}

// An assertion logged at the caller's position.
void AssertAt(const Where& where) noexcept;

// For a page that reports a missing part as an assertion and goes on without
// it, rather than throwing: the control as a T, a null control or one of
// another type an assertion at the caller's position, and null.
template <class T>
RCPtr<T> ExpectedAs(const RCPtr<LControl>& control, const Where& where = Where::current())
{
    RCPtr<T> typed(dynamic_cast<T*>(control.Get()));
    if (typed.IsNull())
        AssertAt(where);
    return typed;
}

// ExpectedAs of the direct child of that name (of nothing for a null parent).
template <class T>
RCPtr<T> ExpectedChild(const RCPtr<LControl>& parent, const char* name, const Where& where = Where::current())
{
    return ExpectedAs<T>(parent.IsNull() ? RCPtr<LControl>() : OptionalChild<LControl>(*parent, name), where);
}

// --- Notifications --------------------------------------------------------

// The failed-result exception at the caller's position when the result is a
// failure.
void ThrowIfFailed(VxRESULT result, const Where& where);

// Registers the handler's method for the source's notification; a null
// source or a failed registration throws the failed-result exception at the
// caller's position.
template <class Owner, class Source>
void Listen(LNotificationHandler<Owner>& handler, typename LNotificationHandler<Owner>::Handler method,
            const RCPtr<Source>& source, const char* id, std::uint32_t flags = 0, const Where& where = Where::current())
{
    ThrowIfFailed(handler.Register(method, RCPtr<LNotificationDistributor>(source.Get()), id, flags), where);
}
template <class Owner, class Source>
void Listen(LNotificationHandler<Owner>& handler, typename LNotificationHandler<Owner>::Handler method, Source* source,
            const char* id, std::uint32_t flags = 0, const Where& where = Where::current())
{
    ThrowIfFailed(handler.Register(method, RCPtr<LNotificationDistributor>(source), id, flags), where);
}

// Listen for a page that reports a failed subscription its own way: the
// registration's result (VXR_E_INVALIDARG for a null source).
template <class Owner, class Source>
VxRESULT TryListen(LNotificationHandler<Owner>& handler, typename LNotificationHandler<Owner>::Handler method,
                   const RCPtr<Source>& source, const char* id, std::uint32_t flags = 0)
{
    return handler.Register(method, RCPtr<LNotificationDistributor>(source.Get()), id, flags);
}
template <class Owner, class Source>
VxRESULT TryListen(LNotificationHandler<Owner>& handler, typename LNotificationHandler<Owner>::Handler method,
                   Source* source, const char* id, std::uint32_t flags = 0)
{
    return handler.Register(method, RCPtr<LNotificationDistributor>(source), id, flags);
}

// --- The application centre ---------------------------------------------

// The "application" notification centre: the engine's parameter changes,
// the test engines' progress and the pages' own posts go there.  Any thread.
RCPtr<LNotificationCenter> ApplicationCenter();

// The notification's parameter as the payload an LWrapper carries; null for
// a null notification or a parameter of another kind.
template <class Payload>
const Payload* PayloadOf(const ConstRCPtr<LNotification>& notification)
{
    if (notification.IsNull())
        return nullptr;
    return dynamic_cast<const LWrapper<Payload>*>(notification->GetParam().Get());
}

// --- Activation -----------------------------------------------------------

enum class VisibilityEdge
{
    kNone,
    kShown,
    kHidden
};

// Whether an activation change made the control visible or hid it; kNone
// for a null change or one that left the visibility as it was.
VisibilityEdge VisibilityEdgeOf(const RCPtr<LConditionsParam>& conditions);
inline bool BecameShown(const RCPtr<LConditionsParam>& conditions)
{
    return VisibilityEdgeOf(conditions) == VisibilityEdge::kShown;
}
inline bool BecameHidden(const RCPtr<LConditionsParam>& conditions)
{
    return VisibilityEdgeOf(conditions) == VisibilityEdge::kHidden;
}

// --- Handler table --------------------------------------------------------

// The page's handler table; when none can be made, the null-pointer exception
// with the message at the caller's position.
template <class Owner>
RCPtr<LNotificationHandler<Owner>> MakePageHandlerTable(Owner& page,
                                                        const char* message = "Failed to create notification handler",
                                                        const Where& where = Where::current())
{
    RCPtr<LNotificationHandler<Owner>> table = MakeHandlerTable(&page, std::nothrow);
    if (table.IsNull())
        ThrowNullPointer(message, where.file_name(), static_cast<int>(where.line()));
    return table;
}

// --- The idle tick ----------------------------------------------------------

// One reason of the page's for the idle tick, held for the page: at most one
// request, so that repeated holds and edges neither stack requests nor give
// back one the holder did not make.  The reason is the page being shown
// (Follow: held on a shown edge, given back on a hidden one) or the page
// being busy (a pending delay, an open client: Hold when the work starts,
// Release when it ends).  A page keeps one holder for each reason.  Teardown
// needs nothing of it: the control's Detach hides the control (a hidden edge)
// and drops any request left.  Main thread only.
class IdleHolder
{
public:
    explicit IdleHolder(LControl& page) noexcept : mPage(page) {}
    IdleHolder(const IdleHolder&) = delete;
    IdleHolder& operator=(const IdleHolder&) = delete;

    // Requests the tick unless it is held, for a page that runs before any
    // change of its visibility is reported.
    void Hold();
    // Gives the request back if it is held.
    void Release();
    // Hold on a shown edge, the release on a hidden one; nothing for a null
    // change or one that left the visibility as it was.
    void Follow(const RCPtr<LConditionsParam>& conditions);

private:
    LControl& mPage;
    bool mHeld = false;
};

// --- Clock ----------------------------------------------------------------

// The control host's 32-bit tick count carried on in 64 bits, so that elapsed
// time is a plain difference across the count's wrap (every 49.7 days); 0
// without a host.  A step back by more than half the count's range is taken
// as the wrap; a smaller one (a test clock set back) is followed as it is.
std::int64_t NowMs();

// --- The parameter model --------------------------------------------------
// A page writes its values through the route of its tree (the main control
// at its top) and reads the engine's current value; a written value comes
// back later through the module's SetValue.

// Where a page's writes enter the parameter model.  The kit never includes
// the control that is the route: that control implements this and installs
// the finder below (the main control does when it is made).
class IParameterRoute : public virtual LRefCountedObject
{
public:
    // Any thread.
    virtual void WriteParameterValue(const ParamDescriptor& descriptor, const Variant& value) = 0;

protected:
    ~IParameterRoute() override = default;
};

// The route of the view's tree; null when it has none.
using ParameterRouteFinder = RCPtr<IParameterRoute> (*)(const LControl& view);
// Installs the finder, replacing the one before; null uninstalls.
void SetParameterRouteFinder(ParameterRouteFinder finder) noexcept;
// The installed finder's route for the view; null without a finder or a
// route.
RCPtr<IParameterRoute> FindParameterRoute(const LControl& view);

// The application's root module engine; null before it is started and after
// it is shut down.
RCPtr<LRootModuleEngine> RootEngine();
// Writes through the view's route; false when it has none.
bool WriteParameter(const LControl& view, std::int32_t paramID, const Variant& value);
// The engine's current value; false (value cleared) without an engine or
// when the read fails.
bool ReadParameter(std::int32_t paramID, Variant& value);
// The id at the offset from the module's first id.
inline std::int32_t ParameterAt(const LParameterizedModule& module, std::uint32_t offset)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(module.GetFirstParamID()) + offset);
}

// A test status, as the 8-bit signed value every status parameter holds.
// Without a route an assertion at the caller's position, and false.
bool WriteTestStatus(const LControl& view, std::int32_t paramID, std::int32_t status,
                     const Where& where = Where::current());
// The status parameter's current value (0 when the read fails); without an
// engine an assertion at the caller's position and ITestModule::kNoStatus.
ITestModule::TestResult ReadTestStatus(std::int32_t paramID, const Where& where = Where::current());
} // namespace PageSupport
} // namespace Vx
