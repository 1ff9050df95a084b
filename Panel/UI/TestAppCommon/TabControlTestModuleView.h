#pragma once

#include "Panel/UI/TestAppCommon/PageSupport.h"
#include "Panel/UI/TestAppCommon/TestModuleView.h"
#include "VxFramework/Controls/TabControl.h"

namespace Vx
{
class LKeyParam;

// A test-module view over its child "tabControl": the pages that are test
// modules are its children, each tab button (a multi-state button) shows its
// page's result, plus 4 while the page content holds the focus.  When a page
// passes, the next page after it that still needs testing (untested, failed
// or inconclusive) is selected, without wrapping round.  Escape and Enter
// from a page move the focus to the tab strip; Ctrl+Tab does the same from
// the pages and, on the outermost view's strip, moves on to the next tab
// stop.
//
// Main thread only.
class LTabControlTestModuleView : public LTestModuleView
{
public:
    LTabControlTestModuleView(const RCPtr<LControl>& parent, const Text& name);
    ~LTabControlTestModuleView() override;

    // Throws "Null Pointer : " errors without a handler or a tab control and
    // failed-result exceptions for refused registrations.
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    using LTestModuleView::Unregister;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    // Selects tab 0 and shows the results before the tree's idle handlers.
    VxRESULT RegisterIdleHandlers() override;
    VxRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT OnTabKey(const RCPtr<LKeyParam>& key) override;

    // The pages that are test modules, in tab order.
    void CollectChildTestModules(RCPtrArray<ITestModule>& out) override;
    void OnChildTestResult(const RCPtr<ITestModule>& child) override;

    virtual void UpdateTabButtons();
    virtual void SelectFirstOpenTab();
    // The first open page after the child's (every page with a null child).
    virtual void SelectNextTab(const RCPtr<ITestModule>& child);

    // Holds the direct child "tabControl" once found; null when missing.
    void FindTabControl();
    const RCPtr<LTabControl>& GetTabControl() const noexcept { return mTabControl; }
    // The page of the name as T; null after an assertion when there is no
    // tab control, no such page or the page is no T.
    template <class T>
    RCPtr<T> GetChild(const Text& name);
    // The same for the page of the index.
    template <class T>
    RCPtr<T> GetChild(std::int32_t index);

    // Disables the selected page's holder and focuses its tab button.
    void FocusTabStrip();
    bool IsAutoAdvanceSuppressed() const noexcept { return mSuppressAutoAdvance; }

private:
    NotificationHandlerResultCode OnTabBecomingUnselected(const RCPtr<LNotificationDistributor>& from,
                                                          const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTabButtonClicked(const RCPtr<LNotificationDistributor>& from,
                                                     const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnImportStarted(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnImportFinished(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTabButtonFocusChanged(const RCPtr<LNotificationDistributor>& from,
                                                          const ConstRCPtr<LNotification>& notification);
    // Page i as a module whose result is untested, failed or inconclusive.
    bool IsOpenPage(std::int32_t index);
    void SelectPage(std::int32_t index);
    static void EnablePageHolder(const RCPtr<LControl>& page, bool enable);

    RCPtr<LNotificationHandler<LTabControlTestModuleView>> mHandler;
    RCPtr<LTabControl> mTabControl;
    bool mSuppressAutoAdvance = false;
};

template <class T>
RCPtr<T> LTabControlTestModuleView::GetChild(const Text& name)
{
    FindTabControl();
    return PageSupport::ExpectedAs<T>(mTabControl.IsNull() ? nullptr : mTabControl->GetPage(name));
}

template <class T>
RCPtr<T> LTabControlTestModuleView::GetChild(std::int32_t index)
{
    FindTabControl();
    return PageSupport::ExpectedAs<T>(mTabControl.IsNull() ? nullptr : mTabControl->GetPage(index));
}
} // namespace Vx
