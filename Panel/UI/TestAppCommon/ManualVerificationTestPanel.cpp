/*
 * Keeps the operator's pass or fail verdict in the page's parameter tree. Initialize finds the two
 * buttons and routes their left clicks to OnButtonClicked, which writes the verdict into the
 * panel's first parameter and then posts the result. ResetTest writes untested through the same
 * parameter, and every value the engine sends back through SetValue posts the result again.
 * GetTestResult reads the verdict from that parameter, so the parameter, not a field, holds the
 * state.
 */
#include "Panel/UI/TestAppCommon/ManualVerificationTestPanel.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace Vx
{
LManualVerificationTestPanel::LManualVerificationTestPanel(const RCPtr<LControl>& parent, const Text& name)
    : LPanel(parent, name)
{
}

LManualVerificationTestPanel::~LManualVerificationTestPanel() = default;

RCPtr<IManualVerificationTest> LManualVerificationTestPanel::FindManualVerificationTest(const RCPtr<LControl>& parent,
                                                                                        const Text& name)
{
    // Only a direct child is searched; the cast to this class decides whether the result is null.
    return PageSupport::ExpectedChild<LManualVerificationTestPanel>(parent, name.GetCString());
}

VxRESULT LManualVerificationTestPanel::Initialize()
{
    // The control's own start, not the panel's: the verdict panel takes no
    // part in its parent's sibling keys.
    const VxRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    // The table must exist before the Listen calls below subscribe through it.
    mHandler = PageSupport::MakePageHandlerTable(*this);
    mPassButton = PageSupport::RequiredChild<LButton>(*this, "passButton", "Failed to find passButton");
    mFailButton = PageSupport::RequiredChild<LButton>(*this, "failButton", "Failed to find failButton");
    PageSupport::Listen(*mHandler, &LManualVerificationTestPanel::OnButtonClicked, mPassButton, Nid::kLeftClick);
    PageSupport::Listen(*mHandler, &LManualVerificationTestPanel::OnButtonClicked, mFailButton, Nid::kLeftClick);
    return VXR_OK;
}

// Past the panel to the control, where Initialize starts too: the verdict
// panel takes no part in its parent's sibling keys, and the panel's and the
// scroll view's tables are never made.
VX_NOTIFICATION_HANDLER_CHAIN_PAST(LManualVerificationTestPanel, LPanel, LControl, mHandler, IsCreated())

void LManualVerificationTestPanel::Attach(LParameterizedModule* parent, std::int32_t firstParamID,
                                          std::uint32_t attachIndex)
{
    // Checked before the base attaches, so a wrong place throws and nothing is attached.
    if (std::find(std::begin(kFirstParamIDs), std::end(kFirstParamIDs), firstParamID) == std::end(kFirstParamIDs))
        VX_THROW(std::logic_error, "Invalid FirstParamID");
    IManualVerificationTest::Attach(parent, firstParamID, attachIndex);
}

NotificationHandlerResultCode LManualVerificationTestPanel::OnButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                                            const ConstRCPtr<LNotification>&)
{
    // Keeps a reference to the panel while the parameter write and the post run.
    const RCPtr<LControl> self(this);
    const LNotificationDistributor* const sender = from.Get();
    // A click from any other sender keeps -1, so nothing is written, but the result is still
    // posted.
    std::int32_t verdict = -1;
    if (sender == static_cast<LNotificationDistributor*>(mPassButton.Get()))
        verdict = kPassed;
    else if (sender == static_cast<LNotificationDistributor*>(mFailButton.Get()))
        verdict = kFailed;
    if (verdict >= 0)
        PageSupport::WriteTestStatus(*this, PageSupport::ParameterAt(*this, 0), verdict);
    PostTestResult(Variant());
    return 1;
}

void LManualVerificationTestPanel::ResetTest()
{
    PageSupport::WriteTestStatus(*this, PageSupport::ParameterAt(*this, 0), kUntested);
}

std::int32_t LManualVerificationTestPanel::SetValue(const ParamDescriptor&, const Variant&, std::uint32_t)
{
    // The value itself is not read; only the result is posted again.
    PostTestResult(Variant());
    return 0;
}

ITestModule::TestResult LManualVerificationTestPanel::GetTestResult()
{
    // Parameter 0 of the panel's own range holds the verdict that OnButtonClicked and ResetTest
    // write.
    return PageSupport::ReadTestStatus(PageSupport::ParameterAt(*this, 0));
}
} // namespace Vx
