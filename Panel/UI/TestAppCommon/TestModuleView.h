#pragma once

#include "Panel/Engine/TestAppCommon/TestModule.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"

namespace Vx
{
// The base of every view that is also a test module.  Its child modules are
// the test modules among the controls below it; each reports a change of its
// result through its own distributor, and the view then reports its own
// result, computed afresh from its children, the same way to whatever lies
// above it.  The whole chain runs synchronously inside the first
// PostTestResult.  The result is never stored.
//
// The children are every module below the view, nested views and what they
// hold alike, so a change below a nested view reaches an enclosing view once
// through each of its children it lies in; each of those posts carries the
// enclosing view's combined result as it is at that moment.
//
// Main thread only.
class LTestModuleView : public LPanel, public virtual ITestModule
{
public:
    // Builds the child list and subscribes to each child; LPanel's result.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LPanel::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // Drops every subscription and child first: they refer back to the view.
    VxRESULT RemoveContainedReferences() override;

    // The children's results combined (GetModulesResult); untested without
    // children.
    TestResult GetTestResult() override;
    // Resets every child in order, then posts the view's result once.
    void ResetTest() override;
    // Resets the children that failed; their own posts carry the change.
    virtual void ResetFailedSubtests();
    // Empties out, then appends every test module below the view in the
    // order of CollectDescendants, going on below modules and nested views.
    virtual void CollectChildTestModules(RCPtrArray<ITestModule>& out);
    // Appends the module and subscribes to it: 0; 1 when it was a child
    // already (appended again, one subscription); a null module: an
    // assertion and VXR_E_INVALIDARG, nothing appended.
    virtual VxRESULT AddChildTestModule(const RCPtr<ITestModule>& module);
    // 1 when not a child.  Removes the first occurrence; the subscription
    // goes with the last one.
    virtual VxRESULT RemoveChildTestModule(const RCPtr<ITestModule>& module);
    virtual VxRESULT RemoveAllChildTestModules();
    // Called for a child's change before the view posts its own result.
    virtual void OnChildTestResult(const RCPtr<ITestModule>& /*child*/) {}

    // A copy holding its own references.
    RCPtrArray<ITestModule> GetChildTestModules() const { return mChildren; }
    // 1 when subscribed already; VXR_E_INVALIDARG for null; VXR_E_FAIL when the
    // registration fails; else 0.
    VxRESULT SubscribeToChild(const RCPtr<ITestModule>& module);
    // 1 when not subscribed; else the unregistration's result.
    VxRESULT UnsubscribeFromChild(const RCPtr<ITestModule>& module);

protected:
    LTestModuleView(const RCPtr<LControl>& parent, const Text& name);
    ~LTestModuleView() override;

private:
    NotificationHandlerResultCode OnNewChildTestResult(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& notification);
    bool IsSubscribed(const RCPtr<ITestModule>& module) const;
    std::int32_t IndexOfChild(const RCPtr<ITestModule>& module) const;

    RCPtr<LNotificationHandler<LTestModuleView>> mHandler;
    RCPtrArray<ITestModule> mChildren;
};
} // namespace Vx
