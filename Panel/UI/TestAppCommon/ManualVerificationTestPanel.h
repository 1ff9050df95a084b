#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationHandler.h"

namespace Vx
{
// The operator's verdict on a test only a person can judge: a pass and a
// fail button.  Each click writes the verdict into the page's parameter
// (passed 2, failed 1) and posts the panel's result at once; the value that
// comes back posts it again.  Made for "TestApp.ManualVerificationTest" and
// its jog-wheel look.  Main thread only.
class LManualVerificationTestPanel : public Vx::LPanel,
                                     public Vx::IManualVerificationTest,
                                     public virtual Vx::ITestModule
{
public:
    // The places of the tree that hold such a panel.
    static constexpr std::int32_t kFirstParamIDs[] = {48, 49, 50, 80, 81, 96, 98};

    LManualVerificationTestPanel(const Vx::RCPtr<Vx::LControl>& parent, const Text& name);
    ~LManualVerificationTestPanel() override;

    // The parent's direct child of the name as a panel; null (after an
    // assertion) when it is missing or of another class.
    static Vx::RCPtr<Vx::IManualVerificationTest> FindManualVerificationTest(const Vx::RCPtr<Vx::LControl>& parent,
                                                                             const Text& name);

    // The verdict; 5 (after an assertion) without an engine.
    TestResult GetTestResult() override;
    // Back to untested, through the parameter.
    void ResetTest() override;
    // Every value that comes back posts the panel's result.
    std::int32_t SetValue(const Vx::ParamDescriptor& descriptor, const Vx::Variant& value,
                          std::uint32_t flags) override;
    using Vx::LControl::SetValue;
    // Refuses a first id that is not one of kFirstParamIDs.
    void Attach(Vx::LParameterizedModule* parent, std::int32_t firstParamID, std::uint32_t attachIndex) override;

    // Finds both buttons and subscribes to their clicks; throws when one is
    // missing or the subscription fails.
    Vx::VxRESULT Initialize() override;
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override;
    using Vx::LPanel::Unregister;
    Vx::VxRESULT Unregister(const Vx::RCPtr<Vx::LNotificationDistributor>& from, const char* id) override;

    Vx::NotificationHandlerResultCode OnButtonClicked(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                      const Vx::ConstRCPtr<Vx::LNotification>& notification);

private:
    Vx::RCPtr<Vx::LNotificationHandler<LManualVerificationTestPanel>> mHandler;
    Vx::RCPtr<Vx::LButton> mPassButton;
    Vx::RCPtr<Vx::LButton> mFailButton;
};
} // namespace Vx
