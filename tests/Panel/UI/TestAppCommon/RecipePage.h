#pragma once

// The page of the recipe in docs/pages.md, written from the recipe alone: a
// button, "runButton", runs one test through the test-run link, and a status
// label, "statusLabel", shows the test's status as the parameter model
// reports it back.  Its module is the backup-power page's, ISuperCapTest: one
// parameter, the status.  Created for "Test.RecipePage" (the page tests'
// registrations).  Main thread only.

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "Panel/UI/TestAppCommon/TestRunLink.h"
#include "Panel/UI/TestAppCommon/TestStatusMultiLookLabel.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace VxTest
{
class LRecipePage : public Vx::LTestModuleView, public Vx::ISuperCapTest
{
public:
    using Vx::LControl::GetParent;
    using Vx::LControl::GetValue;
    using Vx::LControl::SetValue;

    // The test the button runs.
    static constexpr const char* kTestId = Vx::TID_DUMMY;

    LRecipePage(const Vx::RCPtr<Vx::LControl>& parent, const Text& name);
    ~LRecipePage() override;

    // Throws, naming the child, when "runButton" or "statusLabel" is missing.
    Vx::VxRESULT Initialize() override;
    Vx::NotificationHandlerResultCode Receive(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override;
    using Vx::LTestModuleView::Unregister;
    Vx::VxRESULT Unregister(const Vx::RCPtr<Vx::LNotificationDistributor>& from, const char* id) override;
    // Aborts a test still running.
    Vx::VxRESULT RemoveContainedReferences() override;

    // The status parameter as the model holds it.
    TestResult GetTestResult() override;
    // Writes untested.
    void ResetTest() override;
    // The status coming back: its text and look on the label.
    std::int32_t SetValue(const Vx::ParamDescriptor& descriptor, const Vx::Variant& value,
                          std::uint32_t flags) override;

private:
    Vx::NotificationHandlerResultCode OnRunClicked(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                   const Vx::ConstRCPtr<Vx::LNotification>& notification);
    Vx::NotificationHandlerResultCode OnTestRun(const Vx::RCPtr<Vx::LNotificationDistributor>& from,
                                                const Vx::ConstRCPtr<Vx::LNotification>& notification);
    void ShowStatus(TestResult status);

    Vx::RCPtr<Vx::LNotificationHandler<LRecipePage>> mHandler;
    Vx::RCPtr<Vx::LButton> mRunButton;
    Vx::RCPtr<Vx::LTestStatusMultiLookLabel> mStatusLabel;
    Vx::TestRunLink mRun;
};
} // namespace VxTest
