/*
 * Checks that touches land where expected. Every LMultiLookLabel below the page becomes a target,
 * and its left-click notification goes to OnTargetHit. A hit switches that target to the hit look,
 * and UpdateResult then scans all targets. The result is passed only when none still shows the
 * not-hit look, otherwise untested. The status lives in the page's first parameter, and SetValue
 * mirrors a stored status back onto all targets. Each showing resets the targets and the status.
 */
#include "Panel/UI/VB05Common/MatchFingerTestView.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
namespace
{
constexpr std::int32_t kNotHitLook = 0;
constexpr std::int32_t kHitLook = 1;
} // namespace

LMatchFingerTestView::LMatchFingerTestView(const RCPtr<LControl>& parent, const Text& name)
    : LTestModuleView(parent, name)
{
}

LMatchFingerTestView::~LMatchFingerTestView() = default;

VxRESULT LMatchFingerTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this);
    RCPtrArray<LControl> descendants;
    CollectDescendants(descendants);
    for (std::uint32_t i = 0; i < descendants.GetCount(); ++i)
    {
        auto* const target = dynamic_cast<LMultiLookLabel*>(descendants[i].Get());
        if (target == nullptr)
            continue;
        mTargets.Add(RCPtr<LMultiLookLabel>(target));
        // Each target gets its own subscription, all routed to OnTargetHit.
        PageSupport::Listen(*mHandler, &LMatchFingerTestView::OnTargetHit, target, Nid::kLeftClick);
    }
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LMatchFingerTestView, LTestModuleView, mHandler, IsCreated())

NotificationHandlerResultCode LMatchFingerTestView::OnTargetHit(const RCPtr<LNotificationDistributor>& from,
                                                                const ConstRCPtr<LNotification>& /*notification*/)
{
    // A sender that is not a label changes no look, but the result is still computed again.
    if (auto* const target = dynamic_cast<LMultiLookLabel*>(from.Get()); target != nullptr)
        target->SetLook(kHitLook);
    UpdateResult();
    return 1;
}

void LMatchFingerTestView::UpdateResult()
{
    TestResult result = kPassed;
    // One target still at look 0 is enough for untested. This method never yields failed.
    for (std::uint32_t i = 0; i < mTargets.GetCount(); ++i)
    {
        if (mTargets[i]->GetFirstVisibleLookIndex() == kNotHitLook)
        {
            result = kUntested;
            break;
        }
    }
    // Without the main control there is nowhere to keep the result: it is
    // neither written nor announced (the write reports it).
    if (!PageSupport::WriteTestStatus(*this, GetFirstParamID(), result))
        return;
    // Only passed is announced; untested is only written.
    if (result == kPassed)
        PostTestResult(Variant());
}

void LMatchFingerTestView::ResetTest()
{
    for (std::uint32_t i = 0; i < mTargets.GetCount(); ++i)
        mTargets[i]->SetLook(kNotHitLook);
    // A reset writes untested without posting a result.
    PageSupport::WriteTestStatus(*this, GetFirstParamID(), kUntested);
}

ITestModule::TestResult LMatchFingerTestView::GetTestResult()
{
    return PageSupport::ReadTestStatus(GetFirstParamID());
}

std::int32_t LMatchFingerTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value,
                                            std::uint32_t /*flags*/)
{
    OnParamValueChanged(descriptor, value);
    return 0;
}

void LMatchFingerTestView::OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value)
{
    // Other parameters leave the targets alone.
    if (descriptor.mParamID != GetFirstParamID())
        return;
    // A stored passed shows every target as hit; any other value, such as untested, shows all of
    // them as not hit.
    const std::int32_t look = value.GetInt8() == kPassed ? kHitLook : kNotHitLook;
    for (std::uint32_t i = 0; i < mTargets.GetCount(); ++i)
        mTargets[i]->SetLook(look);
}

VxRESULT LMatchFingerTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // Not before Initialize found the targets.
    if (!mHandler.IsNull() && PageSupport::BecameShown(conditions))
        ResetTest();
    return VXR_OK;
}
} // namespace Vx
