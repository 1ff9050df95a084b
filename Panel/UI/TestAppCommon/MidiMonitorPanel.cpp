/*
 * Gathers MIDI messages from a worker thread into a bounded queue and, on each idle pass, appends
 * them as timestamped entries to the panel's first parameter, trimmed to the configured maximum.
 * When the parameter's value comes back through SetValue, the list box is resized. Each row holds
 * an item data that reads its own entry from the parameter model when drawn and formats it as time
 * and hex bytes. Listening opens and closes the MIDI client on an explicit call, on visibility
 * changes when auto listening is on, and on device connection notifications while listening. The
 * queue and the dropped counts are shared with the worker under mLock; the rest runs on the main
 * thread.
 */
#include "Panel/UI/TestAppCommon/MidiMonitorPanel.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Application/FrameworkApp.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/MidiAndAudio/Midi/MidiNotificationData.h"
#include "VxFramework/Notification/NotificationCenter.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace Vx
{
namespace
{
// The create parameter when the skin gives it, without the assertion of a
// missing one.
bool FindCreateParam(LControl& control, const char* key, LControl::Text& text)
{
    const RCPtr<LStringTable> table = control.GetCreateParams();
    return !table.IsNull() && table->Lookup(LControl::Text(key), text);
}

// A whole positive decimal number, nothing else.
bool ParsePositive(const char* text, std::int32_t& value)
{
    // strtol is reached only with a non-empty string, so end always points into it; trailing
    // characters ("12x"), zero, negatives and anything above one million are refused, which also
    // catches strtol's out-of-range results.
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (*end != '\0' || parsed < 1 || parsed > 1000000)
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

// An entry of the parameter: {time of day, message bytes}.
bool IsEntry(const Variant& element)
{
    // Any element of another shape is skipped by the readers, such as the lone empty text of the
    // model's empty value.
    return element.GetTag() == Variant::T_ARRAY && element.GetArrayCount() == 2;
}

// Builds {{hour, minute, second}, {byte, ...}} with one Variant per message byte, so a three-byte
// message gives a second part of three elements.
Variant MakeEntry(const std::tm& time, const MidiMessage& message)
{
    const Variant clock[] = {Variant(std::int32_t{time.tm_hour}), Variant(std::int32_t{time.tm_min}),
                             Variant(std::int32_t{time.tm_sec})};
    std::vector<Variant> bytes;
    for (std::uint32_t i = 0; i < message.GetCount(); ++i)
        bytes.emplace_back(static_cast<std::uint8_t>(message.GetDataConst()[i]));
    Variant parts[2];
    parts[0].SetArray(clock, 3);
    parts[1].SetArray(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    Variant entry;
    entry.SetArray(parts, 2);
    return entry;
}
} // namespace

// The whole list is read again on each call, so a row always shows whatever entry sits at its
// index now; a missing parameter, a negative index or any malformed part yields empty text. For
// 9:05:07 with bytes 90 3C 7F the result is "09::05::07  : 903C7F".
StringT<char, unsigned short> LMidiMonitorItemData::ToString() const
{
    Variant list;
    if (!PageSupport::ReadParameter(mParamId, list) || list.GetTag() != Variant::T_ARRAY || mIndex < 0)
        return {};
    Variant entry;
    if (list.GetArrayElement(static_cast<std::uint32_t>(mIndex), entry) < 0 || !IsEntry(entry))
        return {};
    Variant clock;
    Variant bytes;
    entry.GetArrayElement(0, clock);
    entry.GetArrayElement(1, bytes);
    if (clock.GetTag() != Variant::T_ARRAY || clock.GetArrayCount() != 3 || bytes.GetTag() != Variant::T_ARRAY)
        return {};
    Variant hour, minute, second;
    clock.GetArrayElement(0, hour);
    clock.GetArrayElement(1, minute);
    clock.GetArrayElement(2, second);
    char head[48];
    std::snprintf(head, sizeof head, "%02d::%02d::%02d  : ", static_cast<int>(hour.GetInt32()),
                  static_cast<int>(minute.GetInt32()), static_cast<int>(second.GetInt32()));
    std::string text(head);
    for (std::uint32_t i = 0; i < bytes.GetArrayCount(); ++i)
    {
        Variant byte;
        bytes.GetArrayElement(i, byte);
        char hex[16];
        // Two uppercase hex digits per byte with no separator between bytes.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte.GetUInt32()));
        text += hex;
    }
    return StringT<char, unsigned short>(text.c_str());
}

LMidiMonitorPanel::LMidiMonitorPanel(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LMidiMonitorPanel::~LMidiMonitorPanel() = default;

RCPtr<IMidiMonitor> LMidiMonitorPanel::FindMidiMonitor(const RCPtr<LControl>& parent, const Text& name)
{
    return PageSupport::ExpectedChild<LMidiMonitorPanel>(parent, name.GetCString());
}

VxRESULT LMidiMonitorPanel::Initialize()
{
    const VxRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    IControlHost* const host = GetControlHost();
    const RCPtr<LNotificationCenter> center = host != nullptr ? host->GetDefaultNotificationCenter() : nullptr;
    // A missing notification center or a failed listen only asserts; initialization carries on
    // without connection updates.
    if (center.IsNull() || Failed(PageSupport::TryListen(*mHandler, &LMidiMonitorPanel::OnConnectionStatusChanged,
                                                         center, Nid::kMidiInputDeviceConnectionStatusChanged)))
        VX_ASSERT_FALSE();
    mListBox = PageSupport::RequiredChild<LListBox>(*this, "listBox", "Can not find child listBox");

    // The default is stored first, so a missing or unparsable create parameter leaves it in place.
    mMaximum.store(kDefaultMaxNumOfMessages);
    Text text;
    if (FindCreateParam(*this, "MAX_NUM_OF_MESSAGES", text))
    {
        std::int32_t maximum = 0;
        if (ParsePositive(text.GetCString(), maximum))
            mMaximum.store(maximum);
        else
            DebugTracer::Get().Trace(1, "LMidiMonitorPanel: MAX_NUM_OF_MESSAGES \"%s\" is no positive number, %d kept",
                                     text.GetCString(), static_cast<int>(mMaximum.load()));
    }
    // The client is created only here or by a later SetMidiInputDeviceName; without it opening
    // does nothing and the connection label is never updated.
    if (FindCreateParam(*this, "MIDI_INPUT_DEVICE_NAME_LINUX", text))
        SetMidiInputDeviceName(text);
    if (FindCreateParam(*this, "AUTO_SET_LISTENING_ON_VISIBILITY_CHANGE", text))
    {
        // Compared case-insensitively; any text other than "true" turns auto listening off without
        // closing an open client.
        std::string lower(text.GetCString());
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        SetAutoSetListening(lower == "true");
    }
    mStatusLabel = PageSupport::OptionalChild<LLabel>(*this, "midiStatusLabel");
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LMidiMonitorPanel, LPanel, mHandler, IsCreated())

void LMidiMonitorPanel::Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex)
{
    // Only the IDs in kFirstParamIDs are accepted; any other throws before the base attach runs.
    if (std::find(std::begin(kFirstParamIDs), std::end(kFirstParamIDs), firstParamID) == std::end(kFirstParamIDs))
        VX_THROW(std::logic_error, "Invalid FirstParamID");
    IMidiMonitor::Attach(parent, firstParamID, attachIndex);
}

void LMidiMonitorPanel::SetMidiInputDeviceName(const Text& name)
{
    // The same name on an existing client changes nothing.
    if (!mClient.IsNull() && mClient->GetInputPortName() == name)
        return;
    // Closing first releases the idle hold and clears mClientOpen; otherwise OpenMidiClient would
    // skip the new client as already open.
    if (mListening)
        CloseMidiClient();
    if (!mClient.IsNull())
    {
        mClient->SetReceiver(nullptr);
        mClient = nullptr;
        // The contained reference count follows the held client: one added per created client, one
        // removed when it is dropped.
        AdjustContainedRefCount(-1);
    }
    mClient = LMidiClient::Create(name, Text(), RCPtr<LMidiClientCallbackReceiver>(this));
    if (!mClient.IsNull())
        AdjustContainedRefCount(1);
    if (mListening)
        OpenMidiClient();
}

// Asking for the current state returns VXR_NOTHING_DONE; mListening becomes true only when the
// open succeeds.
VxRESULT LMidiMonitorPanel::SetListening(bool on)
{
    if (on)
    {
        if (mListening)
            return VXR_NOTHING_DONE;
        const VxRESULT result = OpenMidiClient();
        mListening = result >= 0;
        return result;
    }
    if (!mListening)
        return VXR_NOTHING_DONE;
    CloseMidiClient();
    mListening = false;
    return VXR_OK;
}

VxRESULT LMidiMonitorPanel::OpenMidiClient()
{
    VxRESULT result = VXR_NOTHING_DONE;
    if (!mClientOpen && !mClient.IsNull())
    {
        result = mClient->Open();
        // The panel's filter copy is given to the client on every open attempt, after Open.
        mClient->SetFilter(mFilter);
        mClientOpen = result >= 0;
        if (mClientOpen)
            mClientIdle.Hold();
    }
    UpdateConnectionLabel();
    return result;
}

VxRESULT LMidiMonitorPanel::CloseMidiClient()
{
    VxRESULT result = VXR_NOTHING_DONE;
    if (mClientOpen)
    {
        mClientIdle.Release();
        mClient->Close();
        mClientOpen = false;
        result = VXR_OK;
    }
    // While the application exits the list box is emptied instead of the label being updated.
    if (IsApplicationExiting())
        mListBox->RemoveAllItems();
    else
        UpdateConnectionLabel();
    return result;
}

bool LMidiMonitorPanel::IsApplicationExiting() const
{
    const LFrameworkApp* const application = LFrameworkApp::GetApplication();
    return application != nullptr && application->IsExitRequested();
}

void LMidiMonitorPanel::SetAutoSetListening(bool on)
{
    mAutoListening = on;
    if (on)
        SetListening(IsVisible(true));
}

VxRESULT LMidiMonitorPanel::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Only the shown and hidden edges act; hiding during exit leaves the client listening.
    if (mAutoListening && !conditions.IsNull())
    {
        const PageSupport::VisibilityEdge edge = PageSupport::VisibilityEdgeOf(conditions);
        if (edge == PageSupport::VisibilityEdge::kShown)
            SetListening(true);
        else if (edge == PageSupport::VisibilityEdge::kHidden && !IsApplicationExiting())
            SetListening(false);
    }
    return LPanel::OnActivate(conditions);
}

NotificationHandlerResultCode
LMidiMonitorPanel::OnConnectionStatusChanged(const RCPtr<LNotificationDistributor>&,
                                             const ConstRCPtr<LNotification>& notification)
{
    // A notification without the connection payload only asserts; the label is updated in every
    // case and the handler always returns 1.
    const auto* const payload = dynamic_cast<const LMidiDeviceConnectionStatusChangedNotification*>(
        notification.IsNull() ? nullptr : notification->GetParam().Get());
    if (payload == nullptr)
    {
        VX_ASSERT_FALSE();
    }
    else if (mListening)
    {
        if (payload->status == LMidiDeviceConnectionStatusChangedNotification::kConnected)
            OpenMidiClient();
        else if (payload->status == LMidiDeviceConnectionStatusChangedNotification::kDisconnected)
            CloseMidiClient();
    }
    UpdateConnectionLabel();
    return 1;
}

void LMidiMonitorPanel::UpdateConnectionLabel()
{
    if (mStatusLabel.IsNull() || mClient.IsNull())
        return;
    // The label's text comes from its own create parameters, chosen by whether the client can
    // capture.
    mStatusLabel->SetText(
        mStatusLabel->GetCreateParam(mClient->CanCapture() ? "LABEL_MIDI_CONNECTED" : "LABEL_MIDI_DISCONNECTED"));
}

void LMidiMonitorPanel::SetMidiFilter(const RCPtr<LIMidiFilter>& filter)
{
    // The panel keeps its own copy for later opens, while the client gets the given filter at
    // once; a copy that is no LIMidiFilter leaves mFilter null.
    if (filter.IsNull())
        mFilter = nullptr;
    else
    {
        const RCPtr<LRefCountedObject> copy = filter->CreateCopy();
        mFilter = RCPtr<LIMidiFilter>(dynamic_cast<LIMidiFilter*>(copy.Get()));
    }
    if (!mClient.IsNull())
        mClient->SetFilter(filter);
}

void LMidiMonitorPanel::SetMaxNumOfMessages(std::int32_t maximum)
{
    // Values below one are traced and refused.
    if (maximum < 1)
    {
        DebugTracer::Get().Trace(1, "LMidiMonitorPanel::SetMaxNumOfMessages: %d refused, %d kept",
                                 static_cast<int>(maximum), static_cast<int>(mMaximum.load()));
        return;
    }
    mMaximum.store(maximum);
}

void LMidiMonitorPanel::HandleMidiMessage(const MidiMessage& message, std::uint32_t)
{
    // The maximum is read before the lock and floored at 1. With a maximum of 3 and three messages
    // waiting, the oldest is dropped and counted before the new one is queued, leaving three.
    const auto maximum = static_cast<std::size_t>(std::max<std::int32_t>(1, mMaximum.load()));
    const ScopedLock lock(mLock);
    // No more wait than the list keeps: a flood while the UI thread is busy
    // must not grow the queue without bound.
    while (mPending.size() >= maximum)
    {
        mPending.pop_front();
        ++mDropped;
    }
    mPending.push_back(message);
}

std::uint64_t LMidiMonitorPanel::GetDroppedMessageCount()
{
    const ScopedLock lock(mLock);
    return mDropped;
}

VxRESULT LMidiMonitorPanel::ProcessIdle()
{
    // Taken over at once: the worker is not kept waiting while the entries
    // are made and the parameter is written.
    std::deque<MidiMessage> pending;
    std::uint64_t dropped = 0;
    {
        const ScopedLock lock(mLock);
        pending.swap(mPending);
        // Only the drops since the previous report are traced; mDroppedReported catches up with
        // mDropped.
        dropped = mDropped - mDroppedReported;
        mDroppedReported = mDropped;
    }
    if (dropped > 0)
        DebugTracer::Get().Trace(1, "LMidiMonitorPanel %s: %llu messages dropped, the newest %d kept",
                                 GetName().GetCString(), static_cast<unsigned long long>(dropped),
                                 static_cast<int>(mMaximum.load()));
    // After this trim n never exceeds m, so m - n below cannot underflow.
    const auto m = static_cast<std::size_t>(std::max<std::int32_t>(1, mMaximum.load()));
    // The maximum may have shrunk since they were queued.
    while (pending.size() > m)
        pending.pop_front();
    const std::size_t n = pending.size();
    if (n > 0)
    {
        // The time the page took the messages over, not their arrival.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::vector<Variant> fresh;
        fresh.reserve(n);
        for (const MidiMessage& message : pending)
            fresh.push_back(MakeEntry(local, message));

        // A missing route only asserts; if the read fails or gives no array, the fresh entries are
        // discarded.
        if (PageSupport::FindParameterRoute(*this).IsNull())
            VX_ASSERT_FALSE();
        Variant current;
        if (PageSupport::ReadParameter(PageSupport::ParameterAt(*this, 0), current) &&
            current.GetTag() == Variant::T_ARRAY)
        {
            // Only entries count: the model's empty value is a list holding
            // one empty text, which is no message.
            std::vector<Variant> old;
            for (std::uint32_t i = 0; i < current.GetArrayCount(); ++i)
            {
                Variant element;
                if (current.GetArrayElement(i, element) >= 0 && IsEntry(element))
                    old.push_back(element);
            }
            // The newest old entries fill what the fresh ones leave: with m 5, four old entries
            // and three fresh, 7 > 5, so the last two old ones are kept and the list holds five.
            const std::size_t keepOld = old.size() + n > m ? m - n : old.size();
            std::vector<Variant> kept(old.end() - static_cast<std::ptrdiff_t>(keepOld), old.end());
            kept.insert(kept.end(), fresh.begin(), fresh.end());
            if (kept.size() > m)
                VX_ASSERT_FALSE();
            Variant value;
            value.SetArray(kept.data(), static_cast<std::uint32_t>(kept.size()));
            PageSupport::WriteParameter(*this, PageSupport::ParameterAt(*this, 0), value);
        }
    }
    return LPanel::ProcessIdle();
}

std::int32_t LMidiMonitorPanel::SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t)
{
    // Only the parameter at offset 0 with an array value is shown; anything else is ignored and 0
    // returned.
    if (GetOffsetOf(descriptor.mParamID) != 0 || value.GetTag() != Variant::T_ARRAY || mListBox.IsNull())
        return 0;
    const RCPtr<LControl> self(this);
    const std::uint32_t count = value.GetArrayCount();
    // Items are created only for indices from the old count up; existing rows keep their data,
    // which reads by index and so shows the shifted entries.
    if (count == 0)
        mListBox->RemoveAllItems();
    const std::uint32_t before = mListBox->GetItemCount();
    mListBox->SetItemCount(count);
    for (std::uint32_t i = before; i < count; ++i)
        mListBox->SetItemData(i, MakeRCPtr<LMidiMonitorItemData>(GetFirstParamID(), static_cast<std::int32_t>(i)));
    // The rows in view show other entries now: each gets its data again,
    // which draws it anew.
    const std::int32_t rowHeight = std::max(1, mListBox->GetRowHeight());
    const auto visible = static_cast<std::uint32_t>(mListBox->GetVisibleContentRect().height / rowHeight);
    for (std::uint32_t j = 0; j < visible && j < count; ++j)
    {
        const std::uint32_t row = count - 1 - j;
        mListBox->SetItemData(row, mListBox->GetItemData(row));
    }
    if (count > 0)
        mListBox->EnsureItemVisible(static_cast<std::int32_t>(count - 1));
    return 0;
}

// The client is closed and detached before the base releases references, and its contained
// reference is given back.
VxRESULT LMidiMonitorPanel::RemoveContainedReferences()
{
    if (!mClient.IsNull())
    {
        mClient->Close();
        mClient->SetReceiver(nullptr);
        AdjustContainedRefCount(-1);
    }
    return LPanel::RemoveContainedReferences();
}
} // namespace Vx
