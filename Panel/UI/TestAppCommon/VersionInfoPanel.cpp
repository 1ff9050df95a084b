#include "Panel/UI/TestAppCommon/VersionInfoPanel.h"

#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/TextSubstitution.h"
#include "VxFramework/Utilities/Threading/Thread.h"

namespace Vx
{
LVersionInfoPanel::LVersionInfoPanel(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LVersionInfoPanel::~LVersionInfoPanel() = default;

std::int64_t LVersionInfoPanel::Now() const
{
    // The application's tick count is the millisecond counter; a 32-bit
    // count that wraps reads as a jump backwards, which refreshes.
    IControlHost* const host = GetControlHost();
    const std::uint32_t ticks = host != nullptr ? host->GetTickCount() : GetMilliseconds();
    return static_cast<std::int64_t>(static_cast<std::int32_t>(ticks));
}

VxRESULT LVersionInfoPanel::Initialize()
{
    const VxRESULT result = LPanel::Initialize();
    if (result >= 0)
    {
        mLastRefresh = Now();
        RefreshLines();
        mIdle.Hold();
    }
    return result;
}

VxRESULT LVersionInfoPanel::ProcessIdle()
{
    const std::int64_t now = Now();
    if (static_cast<std::uint64_t>(now - mLastRefresh) > kRefreshIntervalMs)
    {
        RefreshLines();
        mLastRefresh = now;
    }
    return VXR_OK;
}

VxRESULT LVersionInfoPanel::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    mIdle.Follow(conditions);
    return VXR_OK;
}

void LVersionInfoPanel::RefreshLines()
{
    const RCPtrArray<LIVersionInfoBinding> bindings = VersionInfoBindingFactory::GetInstance().GetBindings();
    for (std::uint32_t i = 0; i < bindings.GetCount(); ++i)
    {
        const RCPtr<LIVersionInfoBinding>& binding = bindings[i];
        if (binding.IsNull())
            continue;
        const RCPtr<LTestStatusMultiLookLabel> label =
            PageSupport::OptionalChild<LTestStatusMultiLookLabel>(*this, binding->GetLabelName().GetCString());
        if (label.IsNull())
            continue;
        Text version;
        const bool ok = binding->GetVersion(version);
        static_cast<void>(label->SetText(SubstituteStrings(label->GetCreateParam("LABEL"), {version})));
        const ITestModule::TestResult status = ok ? ITestModule::kUntested : ITestModule::kFailed;
        static_cast<void>(label->SetLook(label->StatusToLookIndex(status)));
    }
}
} // namespace Vx
