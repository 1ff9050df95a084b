/*
 * Runs the versions test page. It fills one label per version binding through the label's "LABEL"
 * format and rereads them when the view gains focus, or is reset while visible. Its pass or fail
 * comes from the manual verification child, which ResetTest resets before posting the result.
 * Notifications pass through the handler table made in Initialize.
 */
#include "Panel/UI/TestAppCommon/VersionsTestView.h"

#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Storage/TextSubstitution.h"

namespace Vx
{
LVersionsTestView::LVersionsTestView(const RCPtr<LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}

LVersionsTestView::~LVersionsTestView() = default;

VxRESULT LVersionsTestView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    // The table is made only after the base succeeds; Receive and Unregister are chained to it by
    // the handler chain macro below, gated on IsCreated().
    mHandler = PageSupport::MakePageHandlerTable(*this, "Cannot create notification handler");
    return result;
}

VxRESULT LVersionsTestView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LTestModuleView::OnActivate(conditions);
    // Losing focus and other activation changes leave the lines as they are; a null conditions
    // object still goes to the base but triggers no read.
    if (!conditions.IsNull() && (conditions->GainedFocus() || conditions->GainedContainsFocus()))
        RefreshLines();
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LVersionsTestView, LTestModuleView, mHandler, IsCreated())

RCPtr<IManualVerificationTest> LVersionsTestView::GetManualVerificationTest()
{
    RCPtr<IManualVerificationTest> manual =
        PageSupport::OptionalChild<IManualVerificationTest>(*this, "manualVerificationTest");
    if (manual.IsNull())
        VX_ASSERT_FALSE();
    return manual;
}

void LVersionsTestView::ResetTest()
{
    if (IsVisible(false))
        RefreshLines();
    // The child is fetched as IManualVerificationTest and cast across to ITestModule to reset it;
    // a missing child, or one without that interface, asserts.
    if (auto* manual = dynamic_cast<ITestModule*>(GetManualVerificationTest().Get()))
        manual->ResetTest();
    else
        VX_ASSERT_FALSE();
    // The result is posted even when no manual verification child was found.
    static_cast<void>(PostTestResult(Variant()));
}

void LVersionsTestView::RefreshLines()
{
    const RCPtrArray<LIVersionInfoBinding> bindings = VersionInfoBindingFactory::GetInstance().GetBindings();
    for (std::uint32_t i = 0; i < bindings.GetCount(); ++i)
    {
        const RCPtr<LIVersionInfoBinding>& binding = bindings[i];
        if (binding.IsNull())
            continue;
        const RCPtr<LLabel> label = PageSupport::OptionalChild<LLabel>(*this, binding->GetLabelName().GetCString());
        if (label.IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        // A version that could not be read shows what the getter left.
        Text version;
        static_cast<void>(binding->GetVersion(version));
        static_cast<void>(label->SetText(SubstituteStrings(label->GetCreateParam("LABEL"), {version})));
    }
}
} // namespace Vx
