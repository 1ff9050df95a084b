#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/ControlBase/Control.h"
#include "VxFramework/Controls/Label.h"
#include "VxFramework/Controls/ProgressBar.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace Vx
{
// The super-capacitor page: the operator takes the external power away and
// gives it back while the page watches the capacitor's voltage every 20 ms.
// Losing the power sets the test to testing, getting it back sets it to
// passed; the page never fails the test itself.  The status is the
// parameter of ISuperCapTest, written through the main control.  Main thread
// only.
class LSuperCapTestView : public Vx::LControl, public Vx::ISuperCapTest, public Vx::ITestModule
{
public:
    LSuperCapTestView(const Vx::RCPtr<Vx::LControl>& parent, const Text& name);
    ~LSuperCapTestView() override;

    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    Vx::VxRESULT OnActivate(const Vx::RCPtr<Vx::LConditionsParam>& conditions) override;
    Vx::VxRESULT RegisterIdleHandlers() override;
    Vx::VxRESULT ProcessIdle() override;
    Vx::VxRESULT Initialize() override;
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override;
    using Vx::LControl::Unregister;
    Vx::VxRESULT Unregister(const Vx::RCPtr<Vx::LNotificationDistributor>& from, const char* id) override;

    TestResult GetTestResult() override;
    // Writes untested; the instructions and the power state stay.
    void ResetTest() override;
    // The status coming back: its text and look on the status label.
    std::int32_t SetValue(const Vx::ParamDescriptor& descriptor, const Vx::Variant& value,
                          std::uint32_t flags) override;

    // The reading that counts as external power: 70 % of full scale.
    static std::int32_t GetConnectedThreshold();

private:
    void Poll();
    void WriteStatus(TestResult status);

    Vx::RCPtr<Vx::LNotificationHandler<LSuperCapTestView>> mHandler;
    Vx::RCPtr<Vx::LTestStatusMultiLookLabel> mStatusLabel;
    Vx::RCPtr<Vx::LLabel> mInstructionsLabel;
    Vx::RCPtr<Vx::LLabel> mPowerLabel;
    Vx::RCPtr<Vx::LProgressBar> mChargeBar;
    bool mPowerWasConnected = true;
    std::int64_t mLastPoll = 0;
    Vx::PageSupport::IdleHolder mIdle{*this};
};
} // namespace Vx
