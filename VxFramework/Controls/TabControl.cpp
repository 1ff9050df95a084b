/*
 * Keeps exactly one page of pageHolder visible, pairing pages with the tab buttons of buttonHolder
 * by insertion position and by name. Initialize finds both holders, selects the first tab in tab
 * order and subscribes OnTabButtonClick to each button's left click. A click selects the clicked
 * tab by name and then focuses its page. The selection is stored only as mSelectedTabName, so
 * every selected index or page is recomputed by looking that name up. ApplyDescriptor selects the
 * stored name again after a reskin so that page visibility matches the new parts.
 */
#include "VxFramework/Controls/TabControl.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

namespace Vx
{
LTabControl::LTabControl(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LTabControl::~LTabControl()
{
    mButtonHolder = nullptr;
    mPageHolder = nullptr;
    mHandler = nullptr;
}

VxRESULT LTabControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Read before the base call: only a control that was already created is reselected, because
    // the first selection belongs to Initialize.
    const bool reskinning = IsCreated();
    const VxRESULT result = LPanel::ApplyDescriptor(descriptor);
    if (reskinning)
        SelectTab(mSelectedTabName);
    return result;
}

VxRESULT LTabControl::Initialize()
{
    // Any negative base result is turned into VXR_E_FAIL.
    if (LPanel::Initialize() < 0)
        return VXR_E_FAIL;
    // A missing part leaves a null pointer, and SelectTab(0) then fails because GetTabCount
    // returns 0.
    mButtonHolder = FindRequiredPart(*this, kButtonHolderPart);
    mPageHolder = FindRequiredPart(*this, kPageHolderPart);
    // Without tab buttons there is nothing to show.
    const VxRESULT selected = SelectTab(0);
    // Returning here skips creating mHandler, so no button gets a click handler.
    if (selected < 0)
    {
        VX_ASSERT_FALSE();
        return selected;
    }
    mHandler = MakeHandlerTable(this);
    const ChildControlList& buttons = mButtonHolder->GetChildren();
    // Children that are not buttons are asserted and skipped, so they never select a tab when
    // clicked.
    for (std::uint32_t i = 0; i < buttons.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = buttons.GetAt(i, ChildControlList::kInsertionOrder);
        if (dynamic_cast<LButton*>(child.Get()) == nullptr)
        {
            VX_ASSERT_FALSE();
            continue;
        }
        RegisterHandlerOrAssert(mHandler, &LTabControl::OnTabButtonClick, RCPtr<LNotificationDistributor>(child),
                                Nid::kLeftClick);
    }
    return selected;
}

// ---- Tabs and pages -------------------------------------------------------------------

std::int32_t LTabControl::GetTabCount()
{
    if (mButtonHolder.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return static_cast<std::int32_t>(mButtonHolder->GetChildren().GetCount());
}

std::int32_t LTabControl::GetTabIndex(const Text& name)
{
    if (mButtonHolder.IsNull())
    {
        VX_ASSERT_FALSE();
        return -1;
    }
    const ChildControlList& buttons = mButtonHolder->GetChildren();
    // Searches from the last button to the first, so a duplicate name resolves to the later one:
    // with buttons "a", "b", "a", the name "a" gives 2.
    for (std::uint32_t i = buttons.GetCount(); i-- > 0;)
    {
        if (buttons.GetAt(i, ChildControlList::kInsertionOrder)->GetName() == name)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t LTabControl::GetSelectedIndex()
{
    // Recomputed from the stored name every time; -1 when no button has that name.
    return GetTabIndex(mSelectedTabName);
}

RCPtr<LControl> LTabControl::GetSelectedPage()
{
    if (mPageHolder.IsNull())
        return nullptr;
    // Unsigned: no selected tab (-1) is past every page.
    const std::uint32_t index = static_cast<std::uint32_t>(GetSelectedIndex());
    const ChildControlList& pages = mPageHolder->GetChildren();
    if (index >= pages.GetCount())
        return nullptr;
    RCPtr<LControl> page = pages.GetAt(index, ChildControlList::kInsertionOrder);
    // A page whose name differs from the tab's is asserted, yet still returned.
    if (page->GetName() != mSelectedTabName)
        VX_ASSERT_FALSE();
    return page;
}

LControl::Text LTabControl::GetSelectedTabName()
{
    return mSelectedTabName;
}

RCPtr<LControl> LTabControl::GetPage(std::int32_t index)
{
    // The page list is checked too: a skin with fewer pages than buttons
    // must not index past it.
    const std::uint32_t at = static_cast<std::uint32_t>(index);
    // Cast to unsigned, a negative index such as -1 becomes larger than any count and fails the
    // same check.
    if (mPageHolder.IsNull() || at >= static_cast<std::uint32_t>(GetTabCount()) ||
        at >= mPageHolder->GetChildren().GetCount())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return mPageHolder->GetChildren().GetAt(at, ChildControlList::kInsertionOrder);
}

RCPtr<LControl> LTabControl::GetPage(const Text& name)
{
    const std::int32_t index = GetTabIndex(name);
    if (index < 0)
        return nullptr;
    return GetPage(index);
}

RCPtr<LControl> LTabControl::GetTabButton(std::int32_t index)
{
    const std::uint32_t at = static_cast<std::uint32_t>(index);
    // Without buttonHolder the count is 0, so every index fails here before mButtonHolder is
    // dereferenced.
    if (at >= static_cast<std::uint32_t>(GetTabCount()))
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return mButtonHolder->GetChildren().GetAt(at, ChildControlList::kInsertionOrder);
}

RCPtr<LControl> LTabControl::GetTabButton(const Text& name)
{
    const std::int32_t index = GetTabIndex(name);
    if (index < 0)
        return nullptr;
    return GetTabButton(index);
}

// ---- Selection ------------------------------------------------------------------------

VxRESULT LTabControl::SelectTab(std::int32_t index)
{
    const std::uint32_t at = static_cast<std::uint32_t>(index);
    // An index out of range fails quietly; only a missing buttonHolder asserts, inside
    // GetTabCount.
    if (at >= static_cast<std::uint32_t>(GetTabCount()))
        return VXR_E_FAIL;
    // The index counts in tab order, which the skin may set apart from the
    // order the buttons were added in.
    const RCPtr<LControl> child = mButtonHolder->GetChildren().GetAt(at, ChildControlList::kTabOrder);
    if (dynamic_cast<LButton*>(child.Get()) == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Goes through the name, which maps back to an insertion index: if the skin puts the
    // third-added button first in tab order, SelectTab(0) shows page 2.
    return SelectTab(child->GetName());
}

VxRESULT LTabControl::SelectTab(const Text& name)
{
    if (mButtonHolder.IsNull() || mPageHolder.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Keeps the control alive while receivers of Send run.
    const RCPtr<LControl> self(this);
    // Taken before mSelectedTabName changes, so it is still the old tab.
    const std::int32_t previous = GetSelectedIndex();
    const std::int32_t next = GetTabIndex(name);
    // An unknown name asserts but continues: every page is hidden and the name is stored anyway.
    if (next < 0)
        VX_ASSERT_FALSE();
    // Not sent when the same tab is selected again, or when no tab was selected before.
    if (previous >= 0 && previous != next)
        Send(Nid::kTabBecomingUnselected, GetSelectedPage());
    for (std::int32_t i = GetTabCount(); i-- > 0;)
    {
        // Pages beyond the page count are skipped, since a skin may have fewer pages than buttons.
        if (i == next || static_cast<std::uint32_t>(i) >= mPageHolder->GetChildren().GetCount())
            continue;
        mPageHolder->GetChildren()
            .GetAt(static_cast<std::uint32_t>(i), ChildControlList::kInsertionOrder)
            ->SetVisible(false);
    }
    // Stored before OnTabSelecting, so overrides and the notification below already see the new
    // tab.
    mSelectedTabName = name;
    OnTabSelecting(next);
    if (next >= 0)
    {
        // GetPage asserts and returns null when this tab has no page.
        const RCPtr<LControl> page = GetPage(next);
        if (!page.IsNull())
            page->SetVisible(true);
    }
    // Sent even for an unknown name, with a null page.
    Send(Nid::kTabSelected, GetSelectedPage());
    return VXR_OK;
}

// ---- Notifications --------------------------------------------------------------------

NotificationHandlerResultCode LTabControl::OnTabButtonClick(const RCPtr<LNotificationDistributor>& from,
                                                            const ConstRCPtr<LNotification>& /*notification*/)
{
    // The distributor registered in Initialize is the tab button itself.
    const RCPtr<LControl> button(dynamic_cast<LControl*>(from.Get()));
    if (button.IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const RCPtr<LControl> self(this);
    const Text name = button->GetName();
    const std::int32_t index = GetTabIndex(name);
    // kTabButtonClicked goes out only for a known tab, but the selection below is attempted either
    // way.
    if (index >= 0)
        Send(Nid::kTabButtonClicked, button);
    else
        VX_ASSERT_FALSE();
    SelectTab(name);
    if (index >= 0)
    {
        // Focus is given after the selection, so the page is already visible when it receives it.
        const RCPtr<LControl> page = GetPage(index);
        if (!page.IsNull())
            page->SetFocus(true);
    }
    return 1;
}

VX_NOTIFICATION_HANDLER_CHAIN(LTabControl, LPanel, mHandler, IsCreated())
} // namespace Vx
