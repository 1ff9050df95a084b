/*
 * Drives the touch panel page. Encoder steps from the MIDI client are queued in mEncoderSteps and
 * delivered on the main thread as notifications, where ApplyEncoderStep moves mStep through 0, 1
 * and 2 and SetStep shows the matching test. BindChildren finds the two test views lazily under
 * the top-level control, and each entry point calls it first. Once they are bound, their result
 * notifications advance the step and repost the page's result. The encoder opens when the page
 * gains focus and closes when it loses focus; while a test is shown, closing waits until the step
 * returns to 0.
 */
#include "Panel/UI/VB05Common/CTPTestView.h"

#include "Panel/Engine/TestAppCommon/AppNotificationIds.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx
{
namespace
{
constexpr VxRESULT kChildMissing = VXR_E_FAIL;

// The two encoder messages of the create parameters; false unless both are
// there and not empty.
} // namespace

LCTPTestView::LCTPTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name), mEncoderSteps(Nid::kCtpTestViewEncoderSteps, this, &LCTPTestView::ApplyEncoderStep)
{
}

LCTPTestView::~LCTPTestView()
{
    mFollowFingerView = nullptr;
    mMatchFingerView = nullptr;
    mEncoder.Drop();
    mHandler = nullptr;
}

VxRESULT LCTPTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    // The encoder client is created and given its increment and decrement patterns from the create
    // parameters before the step queue subscribes to the handler; a failed subscription throws.
    mEncoder.Create(*this, "Failed to create encoder midi client");
    mEncoder.SetPatternsFrom(GetCreateParams(), mDecrementMessage, mIncrementMessage);
    VX_THROW_IF_FAILED(mEncoderSteps.Subscribe(*mHandler, &LCTPTestView::OnEncoderSteps));
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LCTPTestView, LTestModuleView, mHandler, IsCreated())

VxRESULT LCTPTestView::RemoveContainedReferences()
{
    mEncoder.Release(*this);
    if (!mHandler.IsNull())
    {
        // The centre and the tests hold the page through these.
        EncoderClientLink::StopSteps(*mHandler, mEncoderSteps);
        // The two tests are unregistered only when BindChildren registered with them. The flag and
        // pointers are cleared afterwards so a later BindChildren can bind again.
        if (mChildrenBound)
        {
            mHandler->Unregister(RCPtr<LNotificationDistributor>(mFollowFingerView.Get()),
                                 Nid::kNewTestModuleTestResult);
            mHandler->Unregister(RCPtr<LNotificationDistributor>(mMatchFingerView.Get()),
                                 Nid::kNewTestModuleTestResult);
        }
    }
    mFollowFingerView = nullptr;
    mMatchFingerView = nullptr;
    mChildrenBound = false;
    return LTestModuleView::RemoveContainedReferences();
}

VxRESULT LCTPTestView::BindChildren()
{
    // Binding is retried on each call until it succeeds. After that it returns VXR_NOTHING_DONE,
    // which callers accept, since they only check Failed.
    if (mChildrenBound)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> top = GetTopLevelControl();
    if (top.IsNull() || mHandler.IsNull())
        return kChildMissing;
    // The tests are searched from the top-level control rather than from this page, because they
    // sit beside the main control's pages.
    const RCPtr<LFollowFingerTestView> follow =
        PageSupport::OptionalChild<LFollowFingerTestView>(*top, "followFingerTest");
    const RCPtr<LMatchFingerTestView> match = PageSupport::OptionalChild<LMatchFingerTestView>(*top, "matchFingerTest");
    if (follow.IsNull() || match.IsNull())
        return kChildMissing;
    mFollowFingerView = follow;
    mMatchFingerView = match;
    // Both tests start hidden, as at step 0.
    mFollowFingerView->SetVisible(false);
    mMatchFingerView->SetVisible(false);
    PageSupport::Listen(*mHandler, &LCTPTestView::OnChildResultNotification, mFollowFingerView,
                        Nid::kNewTestModuleTestResult);
    PageSupport::Listen(*mHandler, &LCTPTestView::OnChildResultNotification, mMatchFingerView,
                        Nid::kNewTestModuleTestResult);
    mChildrenBound = true;
    return VXR_OK;
}

VxRESULT LCTPTestView::RegisterIdleHandlers()
{
    BindChildren();
    return VXR_OK;
}

RCPtr<IFollowFingerTest> LCTPTestView::GetFollowFingerTest()
{
    BindChildren();
    return RCPtr<IFollowFingerTest>(mFollowFingerView.Get());
}

RCPtr<IMatchFingerTest> LCTPTestView::GetMatchFingerTest()
{
    BindChildren();
    return RCPtr<IMatchFingerTest>(mMatchFingerView.Get());
}

ITestModule::TestResult LCTPTestView::GetTestResult()
{
    // Until both tests are found the page reports untested rather than combining results.
    if (Failed(BindChildren()))
        return kUntested;
    RCPtrArray<ITestModule> modules;
    modules.Add(RCPtr<ITestModule>(mFollowFingerView.Get()));
    modules.Add(RCPtr<ITestModule>(mMatchFingerView.Get()));
    return GetModulesResult(modules);
}

void LCTPTestView::ResetTest()
{
    if (Failed(BindChildren()))
        return;
    mFollowFingerView->ResetTest();
    mMatchFingerView->ResetTest();
}

void LCTPTestView::SetStep(std::int32_t step)
{
    // Without its tests the page has nothing to show; the step stays.
    if (mFollowFingerView.IsNull() || mMatchFingerView.IsNull())
        return;
    mFollowFingerView->SetVisible(step == 1);
    mMatchFingerView->SetVisible(step == 2);
    mStep = step;
    // Returning to step 0 closes the encoder only if it was kept open for a shown test and the
    // focus has not come back to the page; with the focus back, the page keeps listening.
    if (step == 0 && mListeningForShownTest && !HasFocus())
    {
        mListeningForShownTest = false;
        DebugTracer::Get().Trace(-1, "LCTPTestView stops listening to encoder");
        mEncoder.Close();
    }
}

void LCTPTestView::OnEncoderIncrement()
{
    mEncoderSteps.Push(1);
}

void LCTPTestView::OnEncoderDecrement()
{
    mEncoderSteps.Push(-1);
}

void LCTPTestView::ApplyEncoderStep(void* page, std::int32_t step)
{
    auto& view = *static_cast<LCTPTestView*>(page);
    if (Failed(view.BindChildren()))
        return;
    if (step > 0)
        view.SetStep(view.mStep == 0 ? 1 : view.mStep == 1 ? 2 : 0);
    else if (view.mStep > 0)
        view.SetStep(view.mStep - 1);
}

NotificationHandlerResultCode LCTPTestView::OnEncoderSteps(const RCPtr<LNotificationDistributor>& /*from*/,
                                                           const ConstRCPtr<LNotification>& notification)
{
    // Another page's steps are left to it.
    return mEncoderSteps.Deliver(notification) ? 1 : 0;
}

NotificationHandlerResultCode LCTPTestView::OnChildResultNotification(const RCPtr<LNotificationDistributor>& from,
                                                                      const ConstRCPtr<LNotification>& /*notification*/)
{
    // Only while the page is visible does a finished follow-finger test bring up the match-finger
    // test, and a finished match-finger test hide both; the result is posted in every case.
    if (IsVisible(true))
    {
        auto* const child = dynamic_cast<ITestModule*>(from.Get());
        const TestResult result = child == nullptr ? kUntested : child->GetTestResult();
        if (result == kFailed || result == kPassed)
        {
            // The sender is matched by identity, after each view is converted to its distributor
            // base.
            if (static_cast<LNotificationDistributor*>(mMatchFingerView.Get()) == from.Get())
                SetStep(0);
            else if (static_cast<LNotificationDistributor*>(mFollowFingerView.Get()) == from.Get())
                SetStep(2);
        }
    }
    PostTestResult(Variant());
    return 1;
}

VxRESULT LCTPTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Without conditions or an encoder client, only the base runs.
    if (!conditions.IsNull() && mEncoder.HasClient())
    {
        if (conditions->GainedFocus() || conditions->GainedContainsFocus())
        {
            // Gaining focus clears mListeningForShownTest, because the page now hears the encoder
            // in its own right again.
            mListeningForShownTest = false;
            DebugTracer::Get().Trace(-1, "LCTPTestView starts listening to encoder");
            mEncoder.Open();
        }
        else if ((conditions->LostFocus() || conditions->LostContainsFocus()) && mStep != 0)
        {
            // The shown test lies outside the page and takes the focus at the
            // operator's first touch; a test that cannot finish (a dead part of
            // the panel) is then left only with the encoder.
            mListeningForShownTest = true;
        }
        else if (conditions->LostFocus() || conditions->LostContainsFocus())
        {
            DebugTracer::Get().Trace(-1, "LCTPTestView stops listening to encoder");
            mEncoder.Close();
        }
    }
    return LTestModuleView::OnActivate(conditions);
}
} // namespace Vx
