/*
 * Keeps the view's list of child test modules and one subscription to each child's new-result
 * notification; the view's result is recomputed from that list on every call. Initialize creates
 * the handler table first, since subscribing needs it, then collects and adds the children. A
 * child's post reaches OnNewChildTestResult, which runs the OnChildTestResult hook and then posts
 * the view's own result with an empty payload. A module may appear in the list more than once but
 * holds a single registration, dropped with its last occurrence.
 */
#include "Panel/UI/TestAppCommon/TestModuleView.h"

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
namespace
{
RCPtr<LNotificationDistributor> DistributorOf(const RCPtr<ITestModule>& module)
{
    // The module is its own distributor; registrations are keyed on the module object.
    return RCPtr<LNotificationDistributor>(static_cast<LNotificationDistributor*>(module.Get()));
}
} // namespace

LTestModuleView::LTestModuleView(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LTestModuleView::~LTestModuleView() = default;

VxRESULT LTestModuleView::Initialize()
{
    const VxRESULT result = LPanel::Initialize();
    // Returning here leaves mHandler null, so later subscriptions return VXR_E_FAIL.
    if (result < 0)
    {
        VX_ASSERT_FALSE();
        return result;
    }
    mHandler = PageSupport::MakePageHandlerTable(*this);
    RCPtrArray<ITestModule> modules;
    CollectChildTestModules(modules);
    // The results of the additions are not checked; Initialize returns the panel's result.
    for (std::uint32_t i = 0; i < modules.GetCount(); ++i)
        AddChildTestModule(*modules.GetAtConst(i));
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LTestModuleView, LPanel, mHandler, IsCreated())

VxRESULT LTestModuleView::RemoveContainedReferences()
{
    RemoveAllChildTestModules();
    return LPanel::RemoveContainedReferences();
}

ITestModule::TestResult LTestModuleView::GetTestResult()
{
    // Computed afresh each call from the current children.
    return GetModulesResult(mChildren);
}

void LTestModuleView::ResetTest()
{
    // A child's reset may change the children: work on a copy.
    const RCPtrArray<ITestModule> children(mChildren);
    for (std::uint32_t i = 0; i < children.GetCount(); ++i)
        (*children.GetAtConst(i))->ResetTest();
    // Posted even with no children; the empty payload is never read by an enclosing view.
    PostTestResult(Variant());
}

void LTestModuleView::ResetFailedSubtests()
{
    const RCPtrArray<ITestModule> children(mChildren);
    for (std::uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const RCPtr<ITestModule>& child = *children.GetAtConst(i);
        // Only kFailed children are reset; inconclusive ones stay as they are.
        if (child->GetTestResult() == kFailed)
            child->ResetTest();
    }
}

void LTestModuleView::CollectChildTestModules(RCPtrArray<ITestModule>& out)
{
    out.RemoveAll();
    // Every module below, nested views' modules included: each enclosing
    // view hears a label's change itself as well as through the views in
    // between.
    RCPtrArray<LControl> descendants;
    CollectDescendants(descendants);
    for (std::uint32_t i = 0; i < descendants.GetCount(); ++i)
    {
        const RCPtr<LControl>& control = *descendants.GetAtConst(i);
        if (auto* module = dynamic_cast<ITestModule*>(control.Get()); module != nullptr)
            out.Append(RCPtr<ITestModule>(module));
    }
}

VxRESULT LTestModuleView::AddChildTestModule(const RCPtr<ITestModule>& module)
{
    // A null child would be asked for its result later.
    if (module.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // A duplicate is appended too; SubscribeToChild then finds the registration and returns
    // VXR_NOTHING_DONE.
    if (Failed(mChildren.Append(module)))
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    return SubscribeToChild(module);
}

VxRESULT LTestModuleView::RemoveChildTestModule(const RCPtr<ITestModule>& module)
{
    // Example: children [A, B, A], removing A counts 2 occurrences, keeps the subscription and
    // leaves [B, A]; removing A again counts 1, unsubscribes and leaves [B].
    const std::int32_t index = IndexOfChild(module);
    if (index < 0)
        return VXR_NOTHING_DONE;
    std::uint32_t occurrences = 0;
    for (std::uint32_t i = 0; i < mChildren.GetCount(); ++i)
        occurrences += mChildren.GetAtConst(i)->Get() == module.Get() ? 1 : 0;
    VxRESULT result = VXR_OK;
    // A module added twice stays subscribed while it is still a child.
    if (occurrences == 1)
    {
        // On a failed unsubscribe the module stays in the list.
        result = UnsubscribeFromChild(module);
        if (result < 0)
        {
            VX_ASSERT_FALSE();
            return result;
        }
    }
    RCPtr<ITestModule> removed;
    if (Failed(mChildren.RemoveAt(static_cast<std::uint32_t>(index), removed)))
        VX_ASSERT_FALSE();
    return result;
}

VxRESULT LTestModuleView::RemoveAllChildTestModules()
{
    // For a duplicate, the first occurrence unregisters and later ones get VXR_NOTHING_DONE, which
    // is not negative, so no assertion.
    for (std::uint32_t i = 0; i < mChildren.GetCount(); ++i)
    {
        if (UnsubscribeFromChild(*mChildren.GetAtConst(i)) < 0)
            VX_ASSERT_FALSE();
    }
    return mChildren.RemoveAll();
}

VxRESULT LTestModuleView::SubscribeToChild(const RCPtr<ITestModule>& module)
{
    if (module.IsNull())
        return VXR_E_INVALIDARG;
    if (IsSubscribed(module))
        return VXR_NOTHING_DONE;
    if (mHandler.IsNull())
        return VXR_E_FAIL;
    return Failed(PageSupport::TryListen(*mHandler, &LTestModuleView::OnNewChildTestResult, DistributorOf(module),
                                         Nid::kNewTestModuleTestResult))
               ? VXR_E_FAIL
               : VXR_OK;
}

VxRESULT LTestModuleView::UnsubscribeFromChild(const RCPtr<ITestModule>& module)
{
    if (!IsSubscribed(module))
        return VXR_NOTHING_DONE;
    // IsSubscribed is false with a null handler, so mHandler is set here.
    return mHandler->Unregister(DistributorOf(module), Nid::kNewTestModuleTestResult);
}

NotificationHandlerResultCode LTestModuleView::OnNewChildTestResult(const RCPtr<LNotificationDistributor>& from,
                                                                    const ConstRCPtr<LNotification>& /*notification*/)
{
    // The payload is not read: the view asks its children again.
    const RCPtr<ITestModule> child(dynamic_cast<ITestModule*>(from.Get()));
    // A distributor that is no test module gives the hook a null child.
    OnChildTestResult(child);
    PostTestResult(Variant());
    return 1;
}

bool LTestModuleView::IsSubscribed(const RCPtr<ITestModule>& module) const
{
    if (mHandler.IsNull() || module.IsNull())
        return false;
    LNotificationHandler<LTestModuleView>::Handler handler = nullptr;
    std::uint32_t flags = 0;
    // Only whether a registration exists matters; handler and flags are discarded.
    return Succeeded(mHandler->GetRegistration(DistributorOf(module), Nid::kNewTestModuleTestResult, handler, flags));
}

std::int32_t LTestModuleView::IndexOfChild(const RCPtr<ITestModule>& module) const
{
    for (std::uint32_t i = 0; i < mChildren.GetCount(); ++i)
    {
        if (mChildren.GetAtConst(i)->Get() == module.Get())
            return static_cast<std::int32_t>(i);
    }
    // -1 when absent, compared by object identity; RemoveChildTestModule turns it into
    // VXR_NOTHING_DONE.
    return -1;
}
} // namespace Vx
