/*
 * Runs the display test page. Encoder steps are queued by mEncoderSteps, and ApplyEncoderStep
 * applies them on the main thread, moving mStep by one through SetDisplayStep. Steps 1 to 4 show a
 * look of the "displayTest" child, dimming at step 4. Step 0 hides it and restores the saved
 * backlight at once. Step 5 shows the verification panel and schedules the restore, which
 * ProcessIdle applies after kRestoreDelayMs. Initialize must run first: it creates the handler
 * table and encoder client, and it records the level to restore. OnActivate opens and closes the
 * encoder as the focus changes.
 */
#include "Panel/UI/VB05Common/DisplayTestView.h"

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/VB05Common/Platform/VB05Peripherals.h"
#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
constexpr const char* kManualVerificationName = "manualVerificationTest";
constexpr std::int32_t kFullBacklight = 100;
constexpr std::int32_t kDimBacklight = 25;

// Negative percentages become 0 before the unsigned conversion, so -5 gives 0 rather than a huge
// value; values above 100 pass through unchanged.
void SetBacklight(std::int32_t percent)
{
    VB05::SetBacklightPercent(static_cast<std::uint32_t>(percent < 0 ? 0 : percent));
}
} // namespace

LDisplayTestView::LDisplayTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name),
      mEncoderSteps(Nid::kDisplayTestViewEncoderSteps, this, &LDisplayTestView::ApplyEncoderStep)
{
}

LDisplayTestView::~LDisplayTestView()
{
    mEncoder.Drop();
    mHandler = nullptr;
}

VxRESULT LDisplayTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    // A failed base initialization returns before mHandler exists; RemoveContainedReferences and
    // the handler chain check for that.
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this, "failed to create notification handler");
    mEncoder.Create(*this, "Failed to create encoder midi client");
    mEncoder.SetPatternsFrom(GetCreateParams(), mDecrementMessage, mIncrementMessage);
    // Encoder steps only reach OnEncoderSteps through this subscription on the page's handler
    // table; a failure throws.
    VX_THROW_IF_FAILED(mEncoderSteps.Subscribe(*mHandler, &LDisplayTestView::OnEncoderSteps));

    std::uint32_t percent = 0;
    // If the backlight cannot be read, kFullBacklight (100) becomes the level to restore.
    mSavedBacklight = VB05::GetBacklightPercent(percent) ? static_cast<std::int32_t>(percent) : kFullBacklight;
    ShowVerificationPanel(false);
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LDisplayTestView, LTestModuleView, mHandler, IsCreated())

VxRESULT LDisplayTestView::RemoveContainedReferences()
{
    mEncoder.Release(*this);
    // mHandler is null when Initialize stopped early, so the steps are only stopped when there is
    // a table to stop them on.
    if (!mHandler.IsNull())
        EncoderClientLink::StopSteps(*mHandler, mEncoderSteps);
    return LTestModuleView::RemoveContainedReferences();
}

void LDisplayTestView::SetDisplayStep(std::int32_t step)
{
    const RCPtr<LControl> top = GetTopLevelControl();
    const RCPtr<LControl> pictures = PageSupport::OptionalChildAt<LControl>(top, "displayTest");
    // Valid steps are 0 to kLastStep (5). A bad step or a missing picture control leaves mStep and
    // the screen unchanged.
    if (pictures.IsNull() || step < 0 || step > kLastStep)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // A restore still waiting belongs to the step being left: it must not
    // overwrite the level of the new one.
    if (step != kLastStep)
        CancelRestore();
    switch (step)
    {
    case 0:
        SetBacklight(mSavedBacklight);
        pictures->SetVisible(false);
        ShowVerificationPanel(false);
        break;
    case kLastStep:
        pictures->SetVisible(false);
        ShowVerificationPanel(true);
        // The level is copied now; ProcessIdle applies mRestoreLevel, not mSavedBacklight.
        mRestoreLevel = mSavedBacklight;
        mRestoreAskedMs = PageSupport::NowMs();
        mRestorePending = true;
        // Holding the idle tick keeps ProcessIdle running until the restore is applied or
        // cancelled; either path releases it once.
        mRestoreIdle.Hold();
        break;
    default:
        // For example, step 4 sets 25 % and shows look 3, and step 1 sets 100 % and shows look 0.
        SetBacklight(step == 4 ? kDimBacklight : kFullBacklight);
        pictures->SetVisible(true);
        pictures->SetLook(step - 1);
        ShowVerificationPanel(false);
        break;
    }
    mStep = step;
}

void LDisplayTestView::CancelRestore()
{
    if (!mRestorePending)
        return;
    mRestorePending = false;
    mRestoreIdle.Release();
}

VxRESULT LDisplayTestView::ProcessIdle()
{
    // For example, a restore asked for at 1000 ms is applied at the first idle tick at or after
    // 1050 ms.
    if (mRestorePending && PageSupport::NowMs() - mRestoreAskedMs >= kRestoreDelayMs)
    {
        mRestorePending = false;
        SetBacklight(mRestoreLevel);
        mRestoreIdle.Release();
    }
    return VXR_OK;
}

void LDisplayTestView::ResetTest()
{
    // Step 0 cancels a pending restore and sets the saved level at once, before the base resets
    // the panel.
    SetDisplayStep(0);
    LTestModuleView::ResetTest();
}

RCPtr<IManualVerificationTest> LDisplayTestView::GetManualVerificationTest()
{
    return LManualVerificationTestPanel::FindManualVerificationTest(RCPtr<LControl>(this),
                                                                    Text(kManualVerificationName));
}

void LDisplayTestView::ShowVerificationPanel(bool visible)
{
    const RCPtr<IManualVerificationTest> test = GetManualVerificationTest();
    auto* const panel = dynamic_cast<LManualVerificationTestPanel*>(test.Get());
    // A missing control, or one that is not an LManualVerificationTestPanel, only asserts.
    if (panel == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    panel->SetVisible(visible);
}

void LDisplayTestView::OnEncoderIncrement()
{
    // This may run on the MIDI worker: the step is only queued here and applied later on the main
    // thread.
    mEncoderSteps.Push(1);
}

void LDisplayTestView::OnEncoderDecrement()
{
    mEncoderSteps.Push(-1);
}

void LDisplayTestView::ApplyEncoderStep(void* page, std::int32_t step)
{
    auto& view = *static_cast<LDisplayTestView*>(page);
    // Only the sign counts, and each delivery moves one step. An increment at step 5 or a
    // decrement at step 0 is dropped.
    if (step > 0 && view.mStep < kLastStep)
        view.SetDisplayStep(view.mStep + 1);
    else if (step < 0 && view.mStep > 0)
        view.SetDisplayStep(view.mStep - 1);
}

NotificationHandlerResultCode LDisplayTestView::OnEncoderSteps(const RCPtr<LNotificationDistributor>& /*from*/,
                                                               const ConstRCPtr<LNotification>& notification)
{
    // Returns 1 when the queue took the notification, otherwise 0.
    return mEncoderSteps.Deliver(notification) ? 1 : 0;
}

VxRESULT LDisplayTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Without an encoder client nothing is opened or closed, but the base still sees every
    // activation.
    if (!conditions.IsNull() && mEncoder.HasClient())
    {
        if (conditions->GainedFocus() || conditions->GainedContainsFocus())
        {
            DebugTracer::Get().Trace(-1, "LDisplayTestView starts listening to encoder");
            mEncoder.Open();
        }
        else if (conditions->LostFocus() || conditions->LostContainsFocus())
        {
            DebugTracer::Get().Trace(-1, "LDisplayTestView stops listening to encoder");
            mEncoder.Close();
        }
    }
    return LTestModuleView::OnActivate(conditions);
}
} // namespace Vx
