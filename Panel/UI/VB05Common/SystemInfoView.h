#pragma once

#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Notification/NotificationHandler.h"

namespace Vx::VB05
{
// A diagnostic page with the network interfaces as "ip addr" lists them,
// run again each time the page takes the focus and when its optional
// "refreshButton" is clicked.  It is no test: its result is always untested.
// Main thread only; the command runs synchronously.
class LSystemInfoView : public LTestModuleView
{
public:
    LSystemInfoView(const RCPtr<LControl>& parent, const Text& name);
    ~LSystemInfoView() override;

    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    TestResult GetTestResult() override;

    NotificationHandlerResultCode OnRefreshClicked(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);
    void Refresh();

private:
    RCPtr<LNotificationHandler<LSystemInfoView>> mHandler;
    RCPtr<LLabel> mInfoLabel;
};
} // namespace Vx::VB05
