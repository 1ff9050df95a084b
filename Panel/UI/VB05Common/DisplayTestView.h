#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/EncoderMidiClient.h"
#include "Panel/UI/TestAppCommon/EncoderClientLink.h"
#include "Panel/UI/TestAppCommon/EncoderStepQueue.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/MidiAndAudio/Midi/MidiMessage.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
// The display page: the encoder walks the operator through the full-screen
// test pictures (the looks of the main control's "displayTest" child) and
// backlight levels, and ends on the manual verification panel, whose verdict
// is the page's result.  Leaving the pictures gives the backlight back the
// level it had when the page was made: at once when stepping back to the
// start or on a reset, 50 ms after the panel shows at the end.
//
// The encoder's steps arrive on the MIDI worker and are carried over to the
// main thread (EncoderStepQueue); everything else runs on the main thread.
class LDisplayTestView : public LTestModuleView, public IDisplayTest, public LEncoderMidiClientCallbackReceiver
{
public:
    static constexpr std::int32_t kLastStep = 5;
    static constexpr std::int64_t kRestoreDelayMs = 50;

    LDisplayTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LDisplayTestView() override;

    using LControl::GetParent;
    using LControl::GetValue;
    using LControl::SetValue;
    using LParameterizedModule::GetValue;
    using LParameterizedModule::SetValue;

    // Listens to the encoder while the page has or contains the focus.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    // The delayed backlight restore.
    VxRESULT ProcessIdle() override;
    VxRESULT RemoveContainedReferences() override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // Back to step 0 (the saved backlight at once), then the panel's reset.
    void ResetTest() override;

    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    // MIDI worker (or any thread): one step back or forward.
    void OnEncoderDecrement() override;
    void OnEncoderIncrement() override;

    // Applies the step's pictures, backlight and panel (0 ... 5); without
    // "displayTest" an assertion and nothing changes.
    void SetDisplayStep(std::int32_t step);

    std::int32_t GetStep() const { return mStep; }
    std::int32_t GetSavedBacklight() const { return mSavedBacklight; }
    bool IsRestorePending() const { return mRestorePending; }
    const RCPtr<LEncoderMidiClient>& GetEncoderClient() const { return mEncoder.GetClient(); }

private:
    static void ApplyEncoderStep(void* page, std::int32_t step);
    NotificationHandlerResultCode OnEncoderSteps(const RCPtr<LNotificationDistributor>& from,
                                                 const ConstRCPtr<LNotification>& notification);
    void ShowVerificationPanel(bool visible);
    void CancelRestore();

    RCPtr<LNotificationHandler<LDisplayTestView>> mHandler;
    MidiMessage mIncrementMessage;
    MidiMessage mDecrementMessage;
    std::int32_t mStep = 0;
    EncoderClientLink mEncoder;
    std::int32_t mSavedBacklight = 100;
    bool mRestorePending = false;
    // When the pending restore was asked for (PageSupport::NowMs).
    std::int64_t mRestoreAskedMs = 0;
    std::int32_t mRestoreLevel = 100;
    // The idle tick while a restore is pending.
    PageSupport::IdleHolder mRestoreIdle{*this};
    EncoderStepQueue mEncoderSteps;
};
} // namespace Vx
