#pragma once

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Panel/UI/TestAppCommon/MultiLookLabel.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"

#include <cstdint>

namespace Vx
{
// The touch coverage check: the operator taps every target (the page's
// multi-look labels); a tapped target shows its hit look, and the tap that
// completes the set passes the test.  The result is the parameter of
// IMatchFingerTest, written through the main control; its value coming back
// redraws the targets.  Each showing starts with no target hit.  Main thread
// only.
class LMatchFingerTestView : public LTestModuleView, public IMatchFingerTest
{
public:
    LMatchFingerTestView(const RCPtr<LControl>& parent, const Text& name);
    ~LMatchFingerTestView() override;

    using LControl::GetParent;
    using LControl::GetValue;
    using LControl::SetValue;

    // Becoming visible starts a fresh test.
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // The engine's value of the result parameter; 5 (after an assertion)
    // without an engine.
    TestResult GetTestResult() override;
    // Every target back to not hit, the parameter to 0.
    void ResetTest() override;
    // The value coming back from the model.
    std::int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, std::uint32_t flags) override;

    // Redraws the targets for a change of the result parameter: hit when it
    // is 2, else not hit.
    virtual void OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value);
    // Passed when no target shows its not-hit look; written every time, and
    // posted when passed.
    virtual void UpdateResult();

    const RCPtrArray<LMultiLookLabel>& GetTargets() const { return mTargets; }

private:
    NotificationHandlerResultCode OnTargetHit(const RCPtr<LNotificationDistributor>& from,
                                              const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LMatchFingerTestView>> mHandler;
    RCPtrArray<LMultiLookLabel> mTargets;
};
} // namespace Vx
