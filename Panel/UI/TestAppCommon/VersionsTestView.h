#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Notification/NotificationHandler.h"

namespace Vx
{
// The versions test of the system page: a line per version (a label named
// after its binding's label name, filled through its "LABEL" format) and a
// manual verification panel, "manualVerificationTest", on which the operator
// passes or fails what the lines show.  Its result is the panel's.  The lines
// are read when the view gains or comes to contain the focus and on a reset
// while it is visible; nothing is compared automatically.
//
// Main thread only; the version getters block it while they run.
class LVersionsTestView : public Vx::LTestModuleView, public Vx::IVersionTest
{
public:
    using Text = Vx::StringT<char, unsigned short>;
    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    LVersionsTestView(const Vx::RCPtr<Vx::LControl>& parent, const Text& name);
    ~LVersionsTestView() override;

    // Throws a runtime error when its handler table cannot be made.
    Vx::VxRESULT Initialize() override;
    Vx::VxRESULT OnActivate(const Vx::RCPtr<Vx::LConditionsParam>& conditions) override;
    Vx::VxRESULT ProcessIdle() override { return Vx::VXR_OK; }
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override;
    using Vx::LTestModuleView::Unregister;
    Vx::VxRESULT Unregister(const Vx::RCPtr<Vx::LNotificationDistributor>& from, const char* id) override;

    // Re-reads the lines when visible, resets the manual verification and
    // posts the view's result.
    void ResetTest() override;

    // The child "manualVerificationTest"; null (after an assertion) when the
    // skin has none of that kind.
    Vx::RCPtr<Vx::IManualVerificationTest> GetManualVerificationTest() override;

    // One read of every version; a binding without its line is asserted.
    void RefreshLines();

private:
    Vx::RCPtr<Vx::LNotificationHandler<LVersionsTestView>> mHandler;
};
} // namespace Vx
