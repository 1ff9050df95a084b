/*
 * Keeps a panel's version lines current. Initialize reads every binding once and asks for idle
 * time, and OnActivate lets the idle holder follow the panel's activation. ProcessIdle rereads all
 * lines once more than kRefreshIntervalMs has passed since the last read.
 */
#include "Panel/UI/TestAppCommon/VersionInfoPanel.h"

#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/TextSubstitution.h"

namespace Vx
{
LVersionInfoPanel::LVersionInfoPanel(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LVersionInfoPanel::~LVersionInfoPanel() = default;

VxRESULT LVersionInfoPanel::Initialize()
{
    const VxRESULT result = LPanel::Initialize();
    // If the base initialisation fails, its code is returned without reading any version or asking
    // for idle time.
    if (result >= 0)
    {
        mLastRefresh = PageSupport::NowMs();
        RefreshLines();
        mIdle.Hold();
    }
    return result;
}

VxRESULT LVersionInfoPanel::ProcessIdle()
{
    const std::int64_t now = PageSupport::NowMs();
    // The difference is taken unsigned, so a clock reading earlier than mLastRefresh counts as
    // long past and refreshes at once. At exactly 1000 ms nothing happens; at 1001 ms the lines
    // are read.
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
        // A binding whose line the skin lacks is skipped quietly here, unlike in
        // LVersionsTestView::RefreshLines, which asserts.
        const RCPtr<LTestStatusMultiLookLabel> label =
            PageSupport::OptionalChild<LTestStatusMultiLookLabel>(*this, binding->GetLabelName().GetCString());
        if (label.IsNull())
            continue;
        Text version;
        const bool ok = binding->GetVersion(version);
        static_cast<void>(label->SetText(SubstituteStrings(label->GetCreateParam("LABEL"), {version})));
        // A failed read shows the failed look; a successful one shows the untested look rather
        // than passed.
        const ITestModule::TestResult status = ok ? ITestModule::kUntested : ITestModule::kFailed;
        static_cast<void>(label->SetLook(label->StatusToLookIndex(status)));
    }
}
} // namespace Vx
