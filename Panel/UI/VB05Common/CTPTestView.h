#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/EncoderMidiClient.h"
#include "Panel/UI/TestAppCommon/EncoderClientLink.h"
#include "Panel/UI/TestAppCommon/EncoderStepQueue.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "Panel/UI/VB05Common/FollowFingerTestView.h"
#include "Panel/UI/VB05Common/MatchFingerTestView.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
// The touch panel page: shows at most one of its two tests, the follow-finger
// and the match-finger test (full-screen controls beside the main control's
// pages), chosen with the device's encoder; a finished follow-finger test
// brings up the match-finger test, a finished match-finger test hides both.
// Its result combines the two.
//
// The encoder's steps arrive on the MIDI worker and are carried over to the
// main thread (EncoderStepQueue); everything else runs on the main thread.
class LCTPTestView : public LTestModuleView, public ICTPTest, public LEncoderMidiClientCallbackReceiver
{
public:
    LCTPTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LCTPTestView() override;

    using LControl::GetParent;
    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    // Listens to the encoder while the page has or contains the focus.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // Only binds the two tests: the page asks for no idle time.
    VxRESULT RegisterIdleHandlers() override;
    VxRESULT RemoveContainedReferences() override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // Untested while the tests are not found.
    TestResult GetTestResult() override;
    // Resets both tests; the step stays.
    void ResetTest() override;

    RCPtr<IFollowFingerTest> GetFollowFingerTest() override;
    RCPtr<IMatchFingerTest> GetMatchFingerTest() override;

    // MIDI worker (or any thread): one step back or forward.
    void OnEncoderDecrement() override;
    void OnEncoderIncrement() override;

    // 0 both hidden, 1 follow-finger test shown, 2 match-finger test shown.
    void SetStep(std::int32_t step);
    std::int32_t GetStep() const { return mStep; }
    const RCPtr<LEncoderMidiClient>& GetEncoderClient() const { return mEncoder.GetClient(); }

    // 1 bound already, 0 bound now, VXR_E_FAIL when a test is missing.
    VxRESULT BindChildren();

private:
    static void ApplyEncoderStep(void* page, std::int32_t step);
    NotificationHandlerResultCode OnChildResultNotification(const RCPtr<LNotificationDistributor>& from,
                                                            const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnEncoderSteps(const RCPtr<LNotificationDistributor>& from,
                                                 const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LCTPTestView>> mHandler;
    MidiMessage mIncrementMessage;
    MidiMessage mDecrementMessage;
    bool mChildrenBound = false;
    EncoderClientLink mEncoder;
    std::int32_t mStep = 0;
    // The encoder is still heard after the focus left the page for the test it shows.
    bool mListeningForShownTest = false;
    RCPtr<LFollowFingerTestView> mFollowFingerView;
    RCPtr<LMatchFingerTestView> mMatchFingerView;
    EncoderStepQueue mEncoderSteps;
};
} // namespace Vx
