#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/MidiAndAudio/Midi/MidiFilter.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Mutex.h"
#include "VxFramework/ObjectBase/TaggableObject.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <atomic>
#include <cstdint>
#include <deque>

namespace Vx
{
// One row of the monitor: which entry of which monitor's parameter it shows.
// The row's text is made from the parameter whenever it is drawn, so the list
// never holds message texts of its own.
class LMidiMonitorItemData : public LTaggableObject
{
public:
    LMidiMonitorItemData(std::int32_t paramId, std::int32_t index) : mParamId(paramId), mIndex(index) {}
    ~LMidiMonitorItemData() override = default;

    // "HH::MM::SS  : " and the bytes in upper-case hexadecimal; empty for an
    // entry of another shape.
    StringT<char, unsigned short> ToString() const override;

    std::int32_t mParamId;
    std::int32_t mIndex;
};

// Lists the MIDI messages a page receives on a named input port, newest last,
// each with the time of day the panel took it over.  Messages arrive on the
// MIDI worker and wait in a locked queue; the UI thread's idle pass turns them
// into entries of the monitor's parameter ("ReceivedMessages"), keeping the
// newest up to the maximum, and the list box shows that parameter.  The queue
// holds no more than the maximum either: while the UI thread is busy a flood
// of messages pushes the oldest waiting ones out (counted), as the list would.
// Made for "TestApp.MidiMonitor".
class LMidiMonitorPanel : public LPanel, public LMidiClientCallbackReceiver, public IMidiMonitor
{
public:
    // The maximum kept unless the skin or the device view says otherwise.
    static constexpr std::int32_t kDefaultMaxNumOfMessages = 250;
    static constexpr std::int32_t kFirstParamIDs[] = {40, 43, 46, 53, 68};

    LMidiMonitorPanel(const RCPtr<LControl>& parent, const Text& name);
    ~LMidiMonitorPanel() override;

    // The parent's direct child of the name as a monitor; null (after an
    // assertion) when it is missing or of another class.
    static RCPtr<IMidiMonitor> FindMidiMonitor(const RCPtr<LControl>& parent, const Text& name);

    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LPanel::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Hands the messages of the pass to the parameter.
    VxRESULT ProcessIdle() override;
    VxRESULT RemoveContainedReferences() override;

    // Refuses a first id that is not a monitor's place in the tree.
    void Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;
    // The parameter's new array: the rows follow it.
    std::int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t flags) override;
    using LControl::GetValue;
    using LControl::SetValue;

    // A new client on the port (the same name changes nothing), reopened
    // when listening.
    virtual void SetMidiInputDeviceName(const Text& name);
    // 0 on, 1 already so, or the open's failure.
    virtual VxRESULT SetListening(bool on);
    virtual void SetAutoSetListening(bool on);
    virtual bool GetAutoSetListening() { return mAutoListening; }
    // A copy is kept and set on the client whenever it opens.
    virtual void SetMidiFilter(const RCPtr<LIMidiFilter>& filter);
    // A maximum below 1 is refused (traced); the one before stays.
    virtual void SetMaxNumOfMessages(std::int32_t maximum);
    // MIDI worker: only queues under the lock, dropping the oldest waiting
    // message when the queue holds the maximum.
    void HandleMidiMessage(const MidiMessage& message, std::uint32_t timeStampMs) override;
    virtual void UpdateConnectionLabel();

    bool IsListening() const noexcept { return mListening; }
    bool IsClientOpen() const noexcept { return mClientOpen; }
    std::int32_t GetMaxNumOfMessages() const noexcept { return mMaximum.load(); }
    // Messages dropped from the queue before an idle pass took them, since
    // the panel was made.
    std::uint64_t GetDroppedMessageCount();
    const RCPtr<LMidiClient>& GetMidiClient() const noexcept { return mClient; }

    NotificationHandlerResultCode OnConnectionStatusChanged(const RCPtr<LNotificationDistributor>& from,
                                                            const ConstRCPtr<LNotification>& notification);

private:
    VxRESULT OpenMidiClient();
    VxRESULT CloseMidiClient();
    bool IsApplicationExiting() const;

    RCPtr<LNotificationHandler<LMidiMonitorPanel>> mHandler;
    bool mListening = false;
    bool mClientOpen = false;
    // The idle tick while the client is open.
    PageSupport::IdleHolder mClientIdle{*this};
    bool mAutoListening = false;
    // Read by the MIDI worker.
    std::atomic<std::int32_t> mMaximum{kDefaultMaxNumOfMessages};
    Mutex mLock;
    RCPtr<LMidiClient> mClient;
    // Under mLock.
    std::deque<MidiMessage> mPending;
    std::uint64_t mDropped = 0;
    std::uint64_t mDroppedReported = 0;
    RCPtr<LLabel> mStatusLabel;
    RCPtr<LListBox> mListBox;
    RCPtr<LIMidiFilter> mFilter;
};
} // namespace Vx
