#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/AudioDeviceClient.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/UI/TestAppCommon/TestEntry.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "VxFramework/MidiAndAudio/Midi/MidiFilter.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/Holder.h"

#include <cstdint>
#include <mutex>

namespace Vx
{
// What the MIDI worker tells the page about a configured message.
struct RemotePlaterControlMessageReceivedNotificationData
{
    bool isRemoteStopMessage = false;
    bool isRemoteStartMessage = false;
};

// The remote stop and remote start controls: the operator presses Start, then
// remote stop, then remote start, and the controller board's message for each
// passes its step; the other message fails both.  Messages arrive on the MIDI
// worker, which only posts them into the root window's queue; the steps run
// on the UI thread.  The MIDI client is open, and the audio device prepared,
// only while the page has or contains the focus.  Made for
// "TestApp.Device.RemoteStartTestView".
class LRemotePlayerControlTestView : public LTestModuleView,
                                     public IRemoteControlTest,
                                     public LMidiClientCallbackReceiver
{
public:
    struct Configuration
    {
        MidiMessage remoteStartMessage;
        MidiMessage remoteStopMessage;
        bool openAudioDevice = false;
        LAudioDevice::AudioDeviceID audioDevice;
        double sampleRate = 44100.0;
    };

    static constexpr std::uint32_t kTestStatusOffset = 0;
    static constexpr std::uint32_t kRemoteStopOffset = 1;
    static constexpr std::uint32_t kRemoteStartOffset = 2;
    static constexpr std::int32_t kAudioBufferFrames = 256;
    static constexpr std::uint32_t kListeningDelayMs = 400;

    LRemotePlayerControlTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LRemotePlayerControlTestView() override;

    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT RemoveContainedReferences() override;

    void SetConfiguration(const Configuration& configuration);

    RCPtr<IMidiMonitor> GetMidiMonitor() override;
    void Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;
    std::int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t flags) override;
    using LControl::GetValue;
    using LControl::SetValue;
    // MIDI worker: compares and posts, nothing else.
    void HandleMidiMessage(const MidiMessage& message, std::uint32_t timeStampMs) override;

    TestResult GetTestResult() override;
    void ResetTest() override;

    std::int32_t GetPhase() const noexcept { return mPhase; }
    const LAudioDevice::AudioDeviceID& GetAudioDevice() const noexcept { return mAudioDevice; }
    const RCPtr<LAudioDeviceClient>& GetAudioClient() const noexcept { return mAudioClient; }
    const RCPtr<LMidiClient>& GetMidiClient() const noexcept { return mMidiClient; }

    NotificationHandlerResultCode OnStartTestButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                           const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnRemotePlayerControlMessage(const RCPtr<LNotificationDistributor>& from,
                                                               const ConstRCPtr<LNotification>& notification);

private:
    void StartListening();
    void StopListening();
    // The root window's queue carries the worker's news; the window exists
    // only once the page is shown in one.
    void SubscribeToRootWindow();
    void SetPhase(std::int32_t phase);
    void ShowInstructions(std::int32_t phase);
    void SetStepStatus(std::uint32_t offset, std::int32_t status);
    void UpdateTestStatus();
    void ShowStepStatus(const RCPtr<LTestStatusMultiLookLabel>& label, std::int32_t status);
    void WriteStatus(std::uint32_t offset, std::int32_t status);

    RCPtr<LNotificationHandler<LRemotePlayerControlTestView>> mHandler;
    RCPtr<LLabel> mInstructionsLabel;
    RCPtr<LButton> mStartButton;
    TestEntryArrayT<TestEntry> mEntries;
    RCPtr<LMidiClient> mMidiClient;
    std::int32_t mPhase = 0;
    MidiMessage mRemoteStartMessage;
    MidiMessage mRemoteStopMessage;
    bool mOpenAudioDevice = false;
    LAudioDevice::AudioDeviceID mAudioDevice;
    double mSampleRate = 44100.0;
    RCPtr<LAudioDeviceClient> mAudioClient;
    // The window whose queue the worker posts into: written on the UI
    // thread, read by the MIDI worker.  Not held: the window owns the page
    // through its controls, and a reference back would keep both, and the
    // MIDI client's ports, alive after the application let go of the window.
    // The window's teardown releases its controls while it still exists; the
    // page's teardown then closes the client and clears this.
    mutable std::mutex mWindowLock;
    LRootWindow* mWindow = nullptr;
};
} // namespace Vx
