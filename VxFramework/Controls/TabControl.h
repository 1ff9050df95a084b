#pragma once

#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"

#include <cstdint>

namespace Vx
{
// Tabbed pages: the children of the part "buttonHolder" are the tab buttons,
// those of "pageHolder" the pages, tab i being the i-th of each in insertion
// order.  A tab is named by its button's name (its page carries the same
// name), and exactly the selected page is visible.  A click on a tab button
// selects its tab and gives its page the focus; program code selects by index
// (in tab order) or by name.  The tab control announces a selection through
// its own distributor, synchronously and without a veto:
// NID_TAB_BUTTON_CLICKED (the clicked button, clicks only),
// NID_TAB_BECOMING_UNSELECTED (the page left, when another tab was selected)
// and NID_TAB_SELECTED (the page now selected, null for a name of no tab).
// Created for "Framework.TabControl" and the application's own tab-control
// type names.  Buttons and pages added after creation are not subscribed.
class LTabControl : public LPanel
{
public:
    static constexpr const char* kButtonHolderPart = "buttonHolder";
    static constexpr const char* kPageHolderPart = "pageHolder";

    LTabControl(const RCPtr<LControl>& parent, const Text& name);
    ~LTabControl() override;

    // The scroll view's; on a created control (a new skin) the stored tab is
    // selected again, which puts the page visibility right.
    VxRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // Finds the holders (an assertion for each missing), selects tab 0 and
    // subscribes to the clicks of every tab button.  VXR_E_FAIL when the
    // panel fails or tab 0 cannot be selected (no tab buttons, no holders).
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // The buttonHolder's children; 0 (after an assertion) without it.
    virtual std::int32_t GetTabCount();
    // The insertion index of the tab button of the name; -1 when none (and
    // an assertion without buttonHolder).
    virtual std::int32_t GetTabIndex(const Text& name);
    virtual std::int32_t GetSelectedIndex();
    // The page of the selected tab; null when no tab is selected.  A page
    // whose name is not the tab's is an assertion (and still returned).
    virtual RCPtr<LControl> GetSelectedPage();
    virtual Text GetSelectedTabName();
    // Null (after an assertion) for an index outside the tabs or the pages,
    // or without pageHolder.
    virtual RCPtr<LControl> GetPage(std::int32_t index);
    // Null for a name of no tab.
    virtual RCPtr<LControl> GetPage(const Text& name);
    // Null (after an assertion) for an index outside the tabs.
    virtual RCPtr<LControl> GetTabButton(std::int32_t index);
    // Null for a name of no tab.
    virtual RCPtr<LControl> GetTabButton(const Text& name);
    // The tab of the index-th button in tab order.  VXR_E_FAIL for an index
    // outside the buttons, or (after an assertion) a child that is no button.
    virtual VxRESULT SelectTab(std::int32_t index);
    // Hides every other page, stores the name, shows the tab's page and
    // sends the notifications.  0; VXR_E_FAIL (after an assertion) without
    // buttonHolder or pageHolder.  A name of no tab hides every page and is
    // still stored.
    virtual VxRESULT SelectTab(const Text& name);
    // Called with the new index before its page is shown.
    virtual void OnTabSelecting(std::int32_t /*index*/) {}

    const RCPtr<LControl>& GetButtonHolder() const noexcept { return mButtonHolder; }
    const RCPtr<LControl>& GetPageHolder() const noexcept { return mPageHolder; }

private:
    // NID_LEFT_CLICK of a tab button.
    NotificationHandlerResultCode OnTabButtonClick(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LTabControl>> mHandler;
    RCPtr<LControl> mButtonHolder;
    RCPtr<LControl> mPageHolder;
    Text mSelectedTabName;
};
} // namespace Vx
