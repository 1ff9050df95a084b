/*
 * Shows the output of "ip addr" on a label. Initialize finds the label and, when there is a
 * refresh button, routes its left clicks to OnRefreshClicked. Both that handler and OnActivate, on
 * gaining the focus, call Refresh, which runs the command and replaces the label's text.
 */
#include "Panel/UI/VB05Common/SystemInfoView.h"

#include "Panel/Engine/VB05Common/ExternalCommand.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/DebugTracer.h"

namespace Vx::VB05
{
namespace
{
constexpr char kCommand[] = "ip addr";
}

LSystemInfoView::LSystemInfoView(const RCPtr<LControl>& parent, const Text& name) : LTestModuleView(parent, name) {}

LSystemInfoView::~LSystemInfoView() = default;

VxRESULT LSystemInfoView::Initialize()
{
    const VxRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = PageSupport::MakePageHandlerTable(*this, "Cannot create notification handler");
    mInfoLabel = PageSupport::RequiredChild<LLabel>(*this, "systemInfoLabel");
    const RCPtr<LButton> refresh = PageSupport::OptionalChild<LButton>(*this, "refreshButton");
    // Without a refresh button the list changes only when the page gains the focus.
    if (!refresh.IsNull())
        PageSupport::Listen(*mHandler, &LSystemInfoView::OnRefreshClicked, refresh, Nid::kLeftClick);
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LSystemInfoView, LTestModuleView, mHandler, IsCreated())

ITestModule::TestResult LSystemInfoView::GetTestResult()
{
    return kUntested;
}

void LSystemInfoView::Refresh()
{
    ExternalCommand command(Text(kCommand), true);
    // Whatever the command gave, even nothing, is what the operator sees.
    static_cast<void>(command.Execute());
    // The label shows the command, a colon and a blank line, then the output; an empty output
    // leaves only that heading.
    mInfoLabel->SetText(command.GetCommand() + Text(":\n\n") + command.GetOutput());
}

NotificationHandlerResultCode LSystemInfoView::OnRefreshClicked(const RCPtr<LNotificationDistributor>&,
                                                                const ConstRCPtr<LNotification>&)
{
    Refresh();
    return 1;
}

VxRESULT LSystemInfoView::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions.IsNull())
    {
        // Gaining the focus, either directly or through a contained control, refreshes the list;
        // losing it is only traced.
        if (conditions->GainedFocus() || conditions->GainedContainsFocus())
        {
            DebugTracer::Get().Trace(-1, "System Info Page activates");
            Refresh();
        }
        else if (conditions->LostFocus() || conditions->LostContainsFocus())
        {
            DebugTracer::Get().Trace(-1, "System Info Page deactivates");
        }
    }
    // The base is called in every case, including null conditions.
    return LTestModuleView::OnActivate(conditions);
}
} // namespace Vx::VB05
