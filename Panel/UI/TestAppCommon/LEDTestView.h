#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/EncoderMidiClient.h"
#include "Panel/Engine/TestAppCommon/LEDTestConfiguration.h"
#include "Panel/Engine/TestAppCommon/MidiClient.h"
#include "Panel/UI/TestAppCommon/EncoderClientLink.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>
#include <mutex>

namespace Vx
{
// The LED test page: the operator turns the control surface's encoder through
// all off, all on, all off, every LED in each of its test looks, and finally
// the manual verdict.  Each step sends the messages that put the board's LEDs
// into that state and shows the same looks on the page's LED controls.  The
// encoder's steps arrive on the MIDI worker, which only posts them to the root
// window; everything else runs on the UI thread.  The ports are open only
// while the page has or contains the focus.  Made for "TestApp.UI.LEDTest".
class LLEDTestView : public LTestModuleView, public ILEDTest, public LEncoderMidiClientCallbackReceiver
{
public:
    enum LEDSubtest : std::int32_t
    {
        Idle = 0,
        AllOn = 1,
        AllOff = 2,
        SingleLED = 3,
        ManualVerification = 4,
    };

    LLEDTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LLEDTestView() override;

    using LControl::GetParent;
    using LControl::GetValue;
    using LControl::SetValue;

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT RemoveContainedReferences() override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    TestResult GetTestResult() override;
    void ResetTest() override;
    // Only the manual verification panel; out is not emptied.
    void CollectChildTestModules(RCPtrArray<ITestModule>& out) override;

    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;
    void Attach(LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;

    // MIDI worker: post a step to the root window, nothing else.
    void OnEncoderDecrement() override;
    void OnEncoderIncrement() override;

    NotificationHandlerResultCode GotoNextSubtest(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode GotoPreviousSubtest(const RCPtr<LNotificationDistributor>& from,
                                                      const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnMidiDeviceConnectionStatusChanged(const RCPtr<LNotificationDistributor>& from,
                                                                      const ConstRCPtr<LNotification>& notification);

    LEDSubtest GetSubtest() const noexcept { return mSubtest; }
    std::int32_t GetCurrentLED() const noexcept { return mCurrentLED; }
    std::int32_t GetCurrentLook() const noexcept { return mCurrentLook; }
    const Array<LEDBinding>& GetBindings() const noexcept { return mBindings; }
    const RCPtr<LMidiClient>& GetLEDClient() const noexcept { return mLEDClient; }
    const RCPtr<LEncoderMidiClient>& GetEncoderClient() const noexcept { return mEncoder.GetClient(); }

private:
    // The root window carries the worker's steps; it exists only once the
    // page is shown in one.
    void SubscribeToRootWindow();
    void PostStep(const char* id);

    void OpenMidiDevices();
    void CloseMidiDevices();
    void ApplyLook(const LEDBinding& binding, const LEDBinding::Look& look);
    void ApplyAllOn();
    void ApplyAllOff();
    void ApplyAll(const Array<MidiMessage>& common, bool on);

    void EnterIdle();
    void EnterAllOn();
    void EnterAllOff();
    void EnterSingleLED(std::int32_t led, std::int32_t look);
    void LeaveSingleLED();
    void EnterManualVerification();
    void ShowManualVerification(bool show);
    void StopSubtest();
    void RefreshSubtest();

    // The single-LED steps in order: LEDs without test looks are skipped.
    bool FirstStep(std::int32_t& led, std::int32_t& look) const;
    bool LastStep(std::int32_t& led, std::int32_t& look) const;
    bool NextStep(std::int32_t& led, std::int32_t& look) const;
    bool PreviousStep(std::int32_t& led, std::int32_t& look) const;

    RCPtr<LNotificationHandler<LLEDTestView>> mHandler;
    EncoderClientLink mEncoder;
    RCPtr<LMidiClient> mLEDClient;
    RCPtr<LLabel> mStatusLabel;
    RCPtr<LControl> mManualPanel;
    Array<LEDBinding> mBindings;
    Array<MidiMessage> mNoteOnMessages;
    Array<MidiMessage> mNoteOffMessages;
    Array<MidiMessage> mInitializationMessages;
    Array<MidiMessage> mTerminationMessages;
    LEDSubtest mSubtest = Idle;
    std::int32_t mCurrentLED = 0;
    std::int32_t mCurrentLook = 0;
    // The window the worker posts into: written on the UI thread, read on
    // the MIDI worker.
    std::mutex mWindowLock;
    // Not held: the window owns the page through its controls, and a
    // reference back would keep both, and the MIDI client's ports, alive
    // after the application let go of the window.  The window's teardown
    // releases its controls while it still exists; the page's teardown then
    // clears this.
    LRootWindow* mWindow = nullptr;
};
} // namespace Vx
