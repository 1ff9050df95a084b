/*
 * A pop-up menu shown as a checked list box, with one row per item of a menu descriptor, that
 * opens child pop-ups for sub-menu items. SetMenu, or the create parameters in Initialize, stores
 * the menu. ResolveHotKeyTexts fills shortcut texts from the owner's, the window's and the host's
 * key tables, and RebuildItems fills and measures the rows and sizes the list. A chain is linked
 * downward by mSubMenu and mSubMenuItem and upward by the parent control, and its close is carried
 * out from the top. Choosing a plain item announces kItemActivated and delivers the item's
 * notification name to the activation target or the owner, then closes; a sub-menu opens after a
 * hover delay counted in idle time, or at once with Right or a click.
 */
#include "VxFramework/Controls/PopupMenu.h"

#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/Controls/ComboMenu.h"
#include "VxFramework/Controls/MainMenu.h"
#include "VxFramework/Controls/MenuListBoxItem.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Renderer/MeasurementRenderer.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"
#include "VxFramework/Utilities/Graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vx
{
namespace
{
// The condition bits the pop-up follows.
constexpr std::uint32_t kFocusBits = LControl::kHasFocus | LControl::kContainsFocus;

// The application's clock.
std::uint32_t NowMs()
{
    // Without a host every reading is 0, so the hover delay never runs out.
    IControlHost* const host = GetControlHost();
    return host == nullptr ? 0u : host->GetTickCount();
}

// Sets the axis to an absolute offset in the parent's client area, docked so
// that the parent's scrolling leaves it where it is.
void PlaceAt(LControl& control, int axis, double offset)
{
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    // A control whose placement cannot be read is left where it is.
    if (control.GetAxisPlacement(axis, position, size) < 0)
        return;
    // Anchor and relative share are zeroed, so the offset alone, in the parent's client area,
    // places the control.
    position.anchor = 0.0f;
    position.reference = PositionReference::Client;
    position.controlName = LControl::Text();
    position.rel = 0.0f;
    position.abs = offset;
    position.docked = true;
    control.SetAxisPlacement(axis, position, size);
}
} // namespace

LPopupMenu::LPopupMenu(const RCPtr<LControl>& parent, const Text& name) : LCheckedListBox(parent, name) {}

LPopupMenu::~LPopupMenu()
{
    mSubMenu = nullptr;
    mSubMenuItem = nullptr;
    mMenu = nullptr;
    mActivationTarget = nullptr;
    mMenuItemUpdater = nullptr;
    mHandler = nullptr;
}

// ---- Helpers ------------------------------------------------------------------------------

LPopupMenu* LPopupMenu::ParentPopup() const
{
    // Null at the top of a chain, whose parent is no pop-up.
    return dynamic_cast<LPopupMenu*>(m_parent.Get());
}

RCPtr<LControl> LPopupMenu::FindOwner() const
{
    // The nearest ancestor that is not a pop-up, so every pop-up of a chain finds the same owner;
    // null when there is none.
    for (LControl* control = m_parent.Get(); control != nullptr; control = control->GetParent().Get())
    {
        if (dynamic_cast<LPopupMenu*>(control) == nullptr)
            return RCPtr<LControl>(control);
    }
    return nullptr;
}

bool LPopupMenu::IsInChain(const LPopupMenu* popup) const
{
    // Down through the open sub-menus from this one, then up through the parent pop-ups; pop-ups
    // beside the chain are not found.
    for (const LPopupMenu* down = this; down != nullptr; down = down->mSubMenu.Get())
    {
        if (down == popup)
            return true;
    }
    for (const LPopupMenu* up = ParentPopup(); up != nullptr; up = up->ParentPopup())
    {
        if (up == popup)
            return true;
    }
    return false;
}

RCPtr<LMenuItemDescriptor> LPopupMenu::ItemAt(std::int32_t index) const
{
    // Negative indexes are rejected before the unsigned comparison, which would turn them into
    // large numbers.
    if (mMenu.IsNull() || index < 0 || static_cast<std::uint32_t>(index) >= mMenu->GetItemCount())
        return nullptr;
    return mMenu->GetItem(static_cast<std::uint32_t>(index));
}

// ---- The menu ------------------------------------------------------------------------------

VxRESULT LPopupMenu::SetMenu(const RCPtr<LMenuDescriptor>& menu)
{
    if (menu.IsNull())
        return VXR_E_INVALIDARG;
    // An empty menu is an assertion but is still set.
    if (menu->GetItemCount() == 0)
        VX_ASSERT_FALSE();
    const RCPtr<LControl> self(this);
    // The open sub-menu shows an item of the old menu, so it closes first.
    CloseSubMenu();
    mMenu = menu->Clone();
    ResolveHotKeyTexts();
    return RebuildItems();
}

VxRESULT LPopupMenu::ShowParentItem(std::int32_t index)
{
    LPopupMenu* const parent = ParentPopup();
    if (parent == nullptr)
        return VXR_E_INVALIDARG;
    const RCPtr<LMenuItemDescriptor> item = parent->ItemAt(index);
    if (item.IsNull())
        return VXR_E_INVALIDARG;
    if (!item->IsSubMenu())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    CloseSubMenu();
    // The sub-menu shows the parent's item itself, so that an activation
    // names the list the chosen item belongs to.
    mMenu = item;
    ResolveHotKeyTexts();
    return RebuildItems();
}

VxRESULT LPopupMenu::SetActivationTarget(const RCPtr<LNotificationQueue>& queue)
{
    if (queue.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // The target can be set once; a second call asserts and fails.
    if (!mActivationTarget.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // The queue's posting receiver is kept, not the queue.
    mActivationTarget = queue->GetPostingReceiver();
    // Hot-key texts depend on the target, so an existing menu is resolved and rebuilt again.
    if (!mMenu.IsNull())
    {
        ResolveHotKeyTexts();
        RebuildItems();
    }
    return VXR_OK;
}

VxRESULT LPopupMenu::GetItemState(std::uint32_t index, LMenuItemState& state) const
{
    if (mMenu.IsNull())
    {
        // The state is reset, so a failed call leaves no stale values in it.
        state = LMenuItemState();
        return VXR_E_INVALIDARG;
    }
    return mMenu->GetItemState(index, state);
}

VxRESULT LPopupMenu::SetItemState(std::uint32_t index, const LMenuItemState& state)
{
    const RCPtr<LMenuItemDescriptor> item = ItemAt(static_cast<std::int32_t>(index));
    // The index must lie within both the menu and the list's item count.
    if (item.IsNull() || index >= GetItemCount())
        return VXR_E_INVALIDARG;
    // VXR_NOTHING_DONE when enabled, checked and text already match.
    if (item->IsEnabled() == (state.enabled != 0) && item->IsChecked() == (state.checked != 0) &&
        item->GetText() == state.text)
        return VXR_NOTHING_DONE;
    if (item->IsEnabled() != (state.enabled != 0))
        item->SetEnabled(state.enabled != 0);
    if (item->IsChecked() != (state.checked != 0))
        item->SetChecked(state.checked != 0);
    // A new text changes the row's width, so the rows are rebuilt and measured again.
    if (!(item->GetText() == state.text))
    {
        item->SetText(state.text);
        RebuildItems();
    }
    const RCPtr<LControl> self(this);
    // The list's check mark and the row's looks follow the descriptor.
    SetItemChecked(index, item->IsChecked());
    UpdateItemControl(static_cast<std::int32_t>(index));
    return VXR_OK;
}

// ---- Hot-key texts ---------------------------------------------------------------------------

VxRESULT LPopupMenu::ResolveHotKeyTexts()
{
    const RCPtr<LControl> owner = FindOwner();
    // It needs a menu and either a target or an owner to take keys from; otherwise it asserts and
    // fails.
    if (mMenu.IsNull() || (mActivationTarget.IsNull() && owner.IsNull()))
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (!mActivationTarget.IsNull() && rootWindow.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Each table is null when its source is missing, and a null table is skipped below.
    const LGlobalHotKeyManager* window = rootWindow.IsNull() ? nullptr : rootWindow->GetHotKeys().Get();
    IControlHost* const host = GetControlHost();
    const LGlobalHotKeyManager* global = host == nullptr ? nullptr : host->GetHotKeys().Get();
    const LControl* ownerTable = owner.Get();
    if (!mActivationTarget.IsNull())
    {
        // With a target, the owner's table is never consulted.
        ownerTable = nullptr;
        // Only activations posted to the window use the window's keys.
        const RCPtr<LNotificationReceiver> windowReceiver =
            rootWindow.IsNull() ? nullptr : RCPtr<LNotificationReceiver>(rootWindow->GetPostingReceiver());
        if (windowReceiver.Get() != mActivationTarget.Get())
            window = nullptr;
    }
    ResolveHotKeyTexts(*mMenu, ownerTable, window, global);
    return VXR_OK;
}

void LPopupMenu::ResolveHotKeyTexts(LMenuDescriptor& menu, const LControl* owner, const LGlobalHotKeyManager* window,
                                    const LGlobalHotKeyManager* global)
{
    // Sub-menu items are resolved recursively with the same tables.
    for (std::uint32_t i = 0; i < menu.GetItemCount(); ++i)
    {
        const RCPtr<LMenuItemDescriptor>& item = menu.GetItem(i);
        if (item.IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        if (item->IsSubMenu())
        {
            ResolveHotKeyTexts(*item, owner, window, global);
            continue;
        }
        // A text already set is kept, and an item without a notification name has nothing to look
        // up.
        if (!item->GetHotKeyText().IsEmpty() || item->GetNotificationName().IsEmpty())
            continue;
        const Text& id = item->GetNotificationName();
        KeyCode key;
        // The owner's keys win over the window's, and those over the host's; the first key of the
        // first table that knows the name is shown.
        if (owner != nullptr && owner->HasHotKey(id.GetCString()))
            key = owner->GetFirstHotKey(id.GetCString());
        else if (window != nullptr && window->HasHotKey(id))
            key = window->GetHotKeys(id)[0];
        else if (global != nullptr && global->HasHotKey(id))
            key = global->GetHotKeys(id)[0];
        // Only a found key sets the text; otherwise the item stays without one.
        if (key.code != KeyCode::kNoKey)
            item->SetHotKeyText(KeyCodeToDisplayText(key));
    }
}

// ---- Rows ------------------------------------------------------------------------------------

std::int32_t LPopupMenu::MeasureItemWidth(std::uint32_t index)
{
    // Zero when the index is outside the menu or the list, or when no row exists to measure with.
    if (mMenu.IsNull() || index >= mMenu->GetItemCount() || index >= GetItemCount())
        return 0;
    if (GetRowCount() == 0)
        return 0;
    // The last row stands in for every row: its fonts measure both the text and the hot-key text.
    const RCPtr<LMenuListBoxItem> row(dynamic_cast<LMenuListBoxItem*>(GetRow(GetRowCount() - 1).Get()));
    if (row.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(index);
    const RCPtr<LLabel> label = row->GetHotKeyLabel();
    if (item.IsNull() || label.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    const RCPtr<LMeasurementRenderer> renderer = GetApplicationMeasurementRenderer();
    // Example: margin 40, item text 52.4 wide and hot-key text 30.3 wide give 40 + round(82.7) =
    // 123. Without a renderer only the margin is returned; a negative margin counts as 0.
    const std::int32_t margin = std::max(mMenuTextMargin, 0);
    if (renderer.IsNull())
        return margin;
    // The text measured is the ToString of the object SetItem stored for the item.
    const RCPtr<LRefCountedObject>& data = GetCheckedItem(index).data;
    const Text text = data.IsNull() ? Text() : data->ToString();
    double width = 0.0;
    if (!text.IsEmpty() && !row->GetFont().IsNull())
        width += renderer->MeasureText(text, row->GetFont()).width;
    if (!item->GetHotKeyText().IsEmpty() && !label->GetFont().IsNull())
        width += renderer->MeasureText(item->GetHotKeyText(), label->GetFont()).width;
    return margin + RoundHalfAwayFromZero(width);
}

std::int32_t LPopupMenu::MeasureItemText(std::uint32_t index)
{
    return MeasureItemWidth(index);
}

VxRESULT LPopupMenu::RebuildItems()
{
    // Without a menu this asserts and still reports VXR_OK.
    if (mMenu.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    const RCPtr<LControl> self(this);
    const std::uint32_t count = mMenu->GetItemCount();
    // At least one row must exist: it is the template for the margin, the separator height and the
    // widths.
    SetItemCount(count);
    if (GetRowCount() == 0)
        CreateItemControl();
    if (GetRowCount() == 0)
    {
        VX_ASSERT_FALSE();
        return VXR_NOTHING_DONE;
    }
    const RCPtr<LMenuListBoxItem> row(dynamic_cast<LMenuListBoxItem*>(GetRow(GetRowCount() - 1).Get()));
    if (row.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_NOTHING_DONE;
    }
    // A negative margin, as ApplySizeLimits leaves it, is measured once from the row's layout: the
    // room right of the hot-key label, plus the check box's right edge, plus 20. Example: a
    // 200-wide row with the label ending at 180 and the check box at 24 gives 20 + 24 + 20 = 64.
    if (mMenuTextMargin < 0)
    {
        const RCPtr<LLabel> label = row->GetHotKeyLabel();
        const RCPtr<LButton> checkBox = row->GetCheckBox();
        if (label.IsNull() || checkBox.IsNull())
            VX_ASSERT_FALSE();
        const RectT<double>& rowBounds = row->GetBounds();
        const double labelRight = label.IsNull() ? rowBounds.width : label->GetBounds().x + label->GetBounds().width;
        const double checkRight = checkBox.IsNull() ? 0.0 : checkBox->GetBounds().x + checkBox->GetBounds().width;
        mMenuTextMargin =
            static_cast<std::int32_t>(rowBounds.width - labelRight) + static_cast<std::int32_t>(checkRight) + 20;
    }
    {
        // A separator row's height, measured on an empty separator row.
        const bool wasSeparator = row->IsSeparator();
        const Text text = row->GetText();
        // The separator flag and the text are put back after measuring, so the template row shows
        // what it showed before.
        row->SetSeparator(true);
        row->SetTextAndLayout(Text(), true);
        mSeparatorHeight = static_cast<std::int32_t>(row->GetBounds().height);
        row->SetSeparator(wasSeparator);
        row->SetTextAndLayout(text, true);
    }
    // The widest row is the list's own: a list of fixed-width rows sizes
    // its rows and its client extent by it.
    std::int32_t widest = 0;
    mSeparatorCount = 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const RCPtr<LMenuItemDescriptor> item = mMenu->GetItem(i);
        if (item.IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        // Separators are counted for GetContentHeight, which gives them their own height.
        mSeparatorCount += item->IsSeparator() ? 1 : 0;
        SetItem(i, RCPtr<LRefCountedObject>(item), 0.0, item->IsSubMenu(), item->IsSeparator());
        SetItemChecked(i, item->IsChecked());
        SetItemSeparator(i, item->IsSeparator());
        widest = std::max(widest, MeasureItemWidth(i));
    }
    SetMaxItemWidth(widest);
    // Room for the scroll bar is added to the widest row.
    SetWidthToContent(widest + GetScrollBarThickness().x);
    // The client extent is recomputed before the height is read, so the height fits the new rows.
    RecalcClientExtent();
    SetHeightToContent(GetContentHeight());
    UpdateItemControls(0);
    return VXR_OK;
}

VxRESULT LPopupMenu::CreateItemControl()
{
    // Every row the list makes gets the hover handler that shows status texts.
    const VxRESULT result = LCheckedListBox::CreateItemControl();
    if (result < 0)
        return result;
    const RCPtr<LListBoxItem> row = GetRowCount() == 0 ? nullptr : GetRow(GetRowCount() - 1);
    if (row.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    RegisterHandlerOrAssert(mHandler, &LPopupMenu::OnRowHover, RCPtr<LNotificationDistributor>(row),
                            Nid::kHoverConditionChange);
    return result;
}

VxRESULT LPopupMenu::UpdateItemControl(std::int32_t index, std::int32_t& position)
{
    // position comes back as the row showing the item; when it is negative, no row shows it and
    // there is nothing more to set.
    const VxRESULT result = LCheckedListBox::UpdateItemControl(index, position);
    if (result < 0 || position < 0)
        return result;
    const RCPtr<LMenuListBoxItem> row(
        dynamic_cast<LMenuListBoxItem*>(GetRow(static_cast<std::uint32_t>(position)).Get()));
    if (row.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    const RCPtr<LLabel> label = row->GetHotKeyLabel();
    const RCPtr<LMenuItemDescriptor> item = ItemAt(index);
    if (item.IsNull() || index >= static_cast<std::int32_t>(GetItemCount()))
    {
        // Rows below the menu show nothing.
        if (!label.IsNull())
            label->SetText(Text());
        row->SetEnabled(false);
        row->SetLookWithCheckBox(0, true);
        row->SetCheckBoxLook(0, true);
        return result;
    }
    if (!label.IsNull())
        label->SetText(item->GetHotKeyText());
    row->SetSeparator(item->IsSeparator());
    // Separators are always shown disabled.
    row->SetEnabled(item->IsEnabled() && !item->IsSeparator());
    const bool over = (row->ComputeConditions() & kHover) != 0;
    // The check-box look follows the checked state and, for a checked item, whether the row is
    // hovered.
    row->SetCheckBoxLook(item->IsChecked() ? (over ? 8 : 7) : 0, true);
    return result;
}

std::int32_t LPopupMenu::GetContentHeight()
{
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    // Example: 10 items with 2 separators, separator height 6 and row height 22 give 2*6 + 8*22 =
    // 188.
    return mSeparatorCount * mSeparatorHeight + GetRowHeight() * (count - mSeparatorCount);
}

bool LPopupMenu::IsItemSelectable(std::int32_t index)
{
    const RCPtr<LMenuItemDescriptor> item = ItemAt(index);
    // Out-of-range indexes, disabled items and separators cannot be selected.
    return !item.IsNull() && item->IsEnabled() && !item->IsSeparator();
}

VxRESULT LPopupMenu::SwapItems(std::uint32_t /*a*/, std::uint32_t /*b*/)
{
    // Menu rows keep their order: every swap is refused with VXR_E_NOTIMPL.
    return VXR_E_NOTIMPL;
}

// ---- Showing and closing ----------------------------------------------------------------------

VxRESULT LPopupMenu::Open()
{
    const RCPtr<LControl> self(this);
    if (m_parent.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // The pointer is in root-window coordinates; the origin below converts it to the parent's
    // client area, scrolling included.
    const PointT<int> pointer = rootWindow->GetPointerPosition();
    const PointT<double> content = m_parent->GetContentOriginInRoot();
    const PointT<double>& scroll = m_parent->GetScrollOffset();
    const double origin[2] = {std::round(content.x + scroll.x), std::round(content.y + scroll.y)};
    const PointT<int> client = rootWindow->GetClientSize();
    const double extent[2] = {static_cast<double>(client.x), static_cast<double>(client.y)};
    const double size[2] = {std::round(m_bounds.width), std::round(m_bounds.height)};
    const double at[2] = {static_cast<double>(pointer.x), static_cast<double>(pointer.y)};
    for (int axis = 0; axis < 2; ++axis)
    {
        double position = at[axis];
        // Each axis is pushed back inside the window, and to 0 when the menu is larger than the
        // window. Example: a window 800 wide, a menu 150 wide and the pointer at 700 give 650.
        if (position + size[axis] > extent[axis])
            position = extent[axis] - size[axis];
        if (position < 0.0)
            position = 0.0;
        PlaceAt(*this, axis, position - origin[axis]);
    }
    SetVisible(true);
    if (!CanTakeFocus())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    if (!HasOwnFocus())
        LCheckedListBox::SetFocus(true);
    return VXR_OK;
}

VxRESULT LPopupMenu::Close()
{
    // Both checks only assert; the close goes on.
    if (!mClosable)
        VX_ASSERT_FALSE();
    if (mClosing)
        VX_ASSERT_FALSE();
    const RCPtr<LControl> self(this);
    // Set first, so a focus or visibility change caused by closing does not start a second close.
    mClosing = true;
    // The whole chain closes from its top.
    LPopupMenu* const parent = ParentPopup();
    if (parent != nullptr)
    {
        const RCPtr<LControl> keep(parent);
        // A parent already closing is left to finish; otherwise the top does the work and this
        // pop-up returns.
        return parent->mClosing ? VXR_OK : parent->Close();
    }
    StopSubMenuTimer();
    // Only the top gets here, and its CloseSubMenu hides and removes the pop-ups below it.
    CloseSubMenu();
    if (m_parent.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    return m_parent->RemoveChildDeferred(self);
}

VxRESULT LPopupMenu::OpenSubMenu(std::int32_t index)
{
    const RCPtr<LMenuItemDescriptor> item = ItemAt(index);
    if (item.IsNull() || !item->IsSubMenu())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    CloseSubMenu();
    IControlHost* const host = GetControlHost();
    // The sub-menu is made by the host's control factory from a copy of this pop-up's own layout,
    // so all of these must exist.
    if (host == nullptr || host->GetControlFactory().IsNull() || m_descriptor.IsNull() ||
        m_descriptor->GetLayout().IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    RCPtr<LLayoutDescriptor> layout;
    m_descriptor->GetLayout()->Clone(layout);
    // The new descriptor is named "submenu" and has this pop-up's descriptor as its base.
    const RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(m_descriptor, Text("submenu"), layout);
    if (descriptor.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // A sub-menu closed a moment ago still holds the name until then.
    ProcessDeferredRemovals();
    // The new child may take the focus while it is made and hand it back
    // when it hides itself: that is no reason to close.
    mSuppressCloseOnFocus = true;
    const RCPtr<LControl> created = host->GetControlFactory()->CreateControl(descriptor, self);
    mSuppressCloseOnFocus = false;
    // A created control that is not a pop-up is removed again and the call fails.
    const RCPtr<LPopupMenu> sub(dynamic_cast<LPopupMenu*>(created.Get()));
    if (sub.IsNull())
    {
        VX_ASSERT_FALSE();
        if (!created.IsNull())
            RemoveChildDeferred(created);
        return VXR_E_FAIL;
    }
    mSubMenu = sub;
    mSubMenuItem = item;
    // The sub-menu shares the target, the closability and the item updater, so its activations and
    // item states behave like this pop-up's.
    sub->mActivationTarget = mActivationTarget;
    sub->mClosable = mClosable;
    sub->mMenuItemUpdater = mMenuItemUpdater;
    sub->ShowParentItem(index);

    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    const PointT<int> client = rootWindow.IsNull() ? PointT<int>{0, 0} : rootWindow->GetClientSize();
    const RectT<double> here = GetRectInRootWindow();
    const RectT<double> row = GetItemRect(index);
    const double subWidth = sub->GetBounds().width;
    const double subHeight = sub->GetBounds().height;
    // The sub-menu starts at the row's right edge, on whole pixels. Example: this pop-up at x 600,
    // the row ending at 150, a sub-menu 120 wide and a client 800 wide give 870, which exceeds
    // 800, so the sub-menu moves to this pop-up's left.
    double x = static_cast<double>(static_cast<std::int32_t>(row.x + row.width));
    if (here.x + x + subWidth > client.x)
    {
        // Its right edge at this pop-up's left edge, frame included.
        x = -subWidth - GetLookBounds(-1).x;
    }
    // If the left side does not fit either, the right side is used after all.
    if (here.x + x < 0.0)
        x = static_cast<double>(static_cast<std::int32_t>(row.x + row.width));
    double y = static_cast<double>(static_cast<std::int32_t>(row.y));
    // Example: this pop-up at y 500, the row at 200, a sub-menu 150 high and a client 600 high
    // make y = 600 - 500 - 150 = -50, which puts it at 450 in the window.
    if (here.y + y + subHeight > client.y)
        y = client.y - here.y - subHeight;
    if (here.y + y < 0.0)
        y = 0.0;
    PlaceAt(*sub, 0, x);
    PlaceAt(*sub, 1, y);
    sub->SetVisible(true);
    return VXR_OK;
}

VxRESULT LPopupMenu::CloseSubMenu()
{
    // The hover timer stops in every case, even with no sub-menu open.
    StopSubMenuTimer();
    if (!mSubMenu.IsNull())
    {
        const RCPtr<LControl> self(this);
        // mSubMenu is emptied first, so calls made while the sub-menu closes see none open.
        const RCPtr<LPopupMenu> sub = std::move(mSubMenu);
        const bool hadFocus = sub->HasFocus();
        // Keeps the focus move below from closing this pop-up.
        mSuppressCloseOnFocus = true;
        // Deeper sub-menus close first.
        sub->CloseSubMenu();
        sub->SetVisible(false);
        if (RemoveChildDeferred(RCPtr<LControl>(sub)) < 0)
            VX_ASSERT_FALSE();
        // The keys come back here when they went to the sub-menu.
        if (hadFocus && !HasOwnFocus() && IsVisible(true))
            SetFocus(true);
        mSuppressCloseOnFocus = false;
    }
    // mSubMenuItem is cleared even when nothing was open.
    mSubMenuItem = nullptr;
    return VXR_OK;
}

VxRESULT LPopupMenu::SetFocus(bool forward)
{
    // A SetFocus on a pop-up that already has the focus closes it, unless suppressed, not closable
    // or already closing. The suppression lasts one call, since it is cleared here every time.
    if (HasFocus() && !mSuppressCloseOnFocus && mClosable && !mClosing)
        Close();
    mSuppressCloseOnFocus = false;
    return LCheckedListBox::SetFocus(forward);
}

VxRESULT LPopupMenu::RequestFocus(const RCPtr<LControl>& /*requester*/)
{
    // Requests from children are accepted without moving the focus.
    return VXR_OK;
}

VxRESULT LPopupMenu::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LCheckedListBox::OnActivate(conditions);
    if (conditions.IsNull())
        return result;
    const RCPtr<LControl> self(this);
    // Only bits that changed count: a top pop-up that loses both focus bits while visible closes.
    const std::uint32_t changed = conditions->previous ^ conditions->current;
    const bool topLevel = ParentPopup() == nullptr;
    const bool visible = (conditions->current & kVisible) != 0;
    if ((changed & kFocusBits) != 0 && topLevel && (conditions->current & kFocusBits) == 0 && visible && mClosable &&
        !mClosing)
        Close();
    if ((changed & kVisible) != 0)
    {
        if (visible)
        {
            // mShown marks that the pop-up was shown once, so the hide in OnCreated never closes
            // it.
            mShown = true;
            // Item states are refreshed each time the pop-up becomes visible.
            UpdateItemStates();
        }
        else if (topLevel)
        {
            CloseSubMenu();
            // A context menu hidden by its own list (a sub-menu row chosen)
            // would stay behind as a hidden child and block the next one.
            if (mShown && mClosable && !mClosing)
                Close();
        }
    }
    return result;
}

void LPopupMenu::UpdateItemStates()
{
    if (mMenuItemUpdater.IsNull())
    {
        // The updater is taken from the owner only when none was passed on.
        const RCPtr<LControl> owner = FindOwner();
        if (!owner.IsNull())
            mMenuItemUpdater = owner->GetMenuItemUpdater();
    }
    if (mMenuItemUpdater.IsNull() || mMenu.IsNull())
        return;
    const RCPtr<LControl> self(this);
    DeselectAll();
    // Items are visited from last to first, and sub-menu and separator items are skipped; a
    // sub-menu's items are refreshed when that sub-menu itself is shown.
    for (std::uint32_t i = mMenu->GetItemCount(); i-- > 0;)
    {
        const RCPtr<LMenuItemDescriptor> item = mMenu->GetItem(i);
        if (item.IsNull())
        {
            VX_ASSERT_FALSE();
            continue;
        }
        if (item->IsSubMenu() || item->IsSeparator())
            continue;
        LMenuItemState state;
        mMenu->GetItemState(i, state);
        const RCPtr<LControl>& control = mMenuItemUpdater->GetControl();
        // The updater's control fills the state for the item's notification name, and SetItemState
        // applies it.
        if (!control.IsNull())
            control->HandleEditRequest(mMenu, static_cast<std::int32_t>(i), item->GetNotificationName(), state);
        SetItemState(i, state);
    }
}

// ---- Sub-menu timer ------------------------------------------------------------------------------

void LPopupMenu::StartSubMenuTimer()
{
    // Each call restarts the delay. Idle processing is requested only on the first call and
    // released once by StopSubMenuTimer, so the two stay paired.
    mHoverStartMs = NowMs();
    if (!mSubMenuTimerActive)
    {
        mSubMenuTimerActive = true;
        RequestIdle();
    }
}

void LPopupMenu::StopSubMenuTimer()
{
    if (mSubMenuTimerActive)
    {
        mSubMenuTimerActive = false;
        ReleaseIdle();
    }
}

VxRESULT LPopupMenu::ProcessIdle()
{
    const VxRESULT result = LCheckedListBox::ProcessIdle();
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count; the delay
    // has passed only when it exceeds kSubMenuDelayMs.
    if (!mSubMenuTimerActive || NowMs() - mHoverStartMs <= kSubMenuDelayMs)
        return result;
    const RCPtr<LControl> self(this);
    // The timer fires once, since CloseSubMenu stops it. The caret's sub-menu opens only if its
    // item is still a selected sub-menu item, so with a plain item selected the open sub-menu
    // simply closes.
    CloseSubMenu();
    const std::int32_t selected = GetCaret();
    const RCPtr<LMenuItemDescriptor> item = ItemAt(selected);
    if (!item.IsNull() && item->IsSubMenu() && IsItemSelected(static_cast<std::uint32_t>(selected)))
        OpenSubMenu(selected);
    return result;
}

void LPopupMenu::OnSelectionChanged()
{
    const std::int32_t selected = GetCaret();
    const RCPtr<LMenuItemDescriptor> item =
        selected >= 0 && IsItemSelected(static_cast<std::uint32_t>(selected)) ? ItemAt(selected) : nullptr;
    LPopupMenu* const parent = ParentPopup();
    // In a sub-menu the parent's timer stops, so moving about inside this sub-menu does not make
    // the parent close it.
    if (parent != nullptr && !parent->mSubMenuItem.IsNull() && !parent->mMenu.IsNull())
    {
        // The way into this sub-menu stays marked in the parent.
        std::int32_t index = -1;
        // The last item equal to mSubMenuItem gives the index.
        for (std::uint32_t i = 0; i < parent->mMenu->GetItemCount(); ++i)
        {
            if (parent->mMenu->GetItem(i).Get() == parent->mSubMenuItem.Get())
                index = static_cast<std::int32_t>(i);
        }
        if (index >= 0 && parent->GetCaret() != index)
            parent->SelectRange(index, -1, true);
        parent->StopSubMenuTimer();
    }
    if (item.IsNull())
        return;
    if (item->IsSubMenu())
    {
        // Selecting the item whose sub-menu is open keeps that sub-menu open.
        if (item.Get() == mSubMenuItem.Get())
        {
            StopSubMenuTimer();
            return;
        }
        const std::int32_t position = GetItemRow(selected);
        const RCPtr<LListBoxItem> row = position < 0 ? nullptr : GetRow(static_cast<std::uint32_t>(position));
        if (row.IsNull())
        {
            VX_ASSERT_FALSE();
            return;
        }
        // Only the pointer opens a sub-menu by waiting; keys use Right.  The
        // row's hover says where the pointer is while the move that brought
        // it there is still being handled.
        if ((row->ComputeConditions() & kHoverOrHighlight) != 0)
            StartSubMenuTimer();
        return;
    }
    // A plain item selected while a sub-menu is open closes that sub-menu after the delay.
    if (!mSubMenu.IsNull())
        StartSubMenuTimer();
}

// ---- Activation -----------------------------------------------------------------------------

void LPopupMenu::OnItemActivated()
{
    const std::int32_t selected = GetCaret();
    const RCPtr<LMenuItemDescriptor> item = ItemAt(selected);
    if (item.IsNull())
    {
        VX_ASSERT_FALSE();
        return;
    }
    // A sub-menu row opens its sub-menu, unless it is already open, with its first row selected;
    // it counts as no activation.
    if (item->IsSubMenu())
    {
        // The list announces the choice of a sub-menu row itself: a combo
        // menu closes its drop-down on it.
        if (item.Get() != mSubMenuItem.Get() && OpenSubMenu(selected) >= 0 && !mSubMenu.IsNull())
        {
            if (mSubMenu->SelectRange(0, -1, true) < 0)
                VX_ASSERT_FALSE();
        }
        return;
    }
    // Only an announcement that was sent is marked.
    if (ActivateMenuItem(selected))
        MarkItemActivationAnnounced();
}

bool LPopupMenu::ActivateMenuItem(std::int32_t index)
{
    const RCPtr<LControl> self(this);
    const RCPtr<LMenuItemDescriptor> item = ItemAt(index);
    if (item.IsNull())
        return false;
    // What was chosen, kept: a listener of the announcement may rebuild or
    // close the menu.
    const RCPtr<LMenuDescriptor> menu = mMenu;
    const Text name = item->GetNotificationName();
    // A menu of the menu bar gives the focus back to where it was before.
    for (LControl* control = m_parent.Get(); control != nullptr; control = control->GetParent().Get())
    {
        LMainMenu* const bar = dynamic_cast<LMainMenu*>(control);
        if (bar == nullptr)
            continue;
        const RCPtr<LControl> saved = bar->GetSavedFocusControl();
        if (!saved.IsNull() && !saved->FindRootWindow().IsNull())
            saved->SetFocus(true);
        break;
    }
    // Only a closable pop-up hides before the delivery.
    if (mClosable)
        SetVisible(false);
    RCPtr<LNotificationReceiver> target = mActivationTarget;
    if (target.IsNull())
        target = RCPtr<LNotificationReceiver>(FindOwner());
    bool announced = false;
    if (target.IsNull())
    {
        VX_ASSERT_FALSE();
    }
    else
    {
        // Announced before the owner acts on the item, so that a listener
        // closing or rebuilding on it is in time; the list does not repeat
        // it.
        announced = Send(Nid::kItemActivated);
        // The notification carries the item's name, the menu and the index; for a sub-menu the
        // menu is the parent's item it shows.
        DeliverNotification(*target, name.GetCString(),
                            RCPtr<LRefCountedObject>(new LMenuActivationParam(menu, index)));
    }
    // mClosing keeps a close already begun during the hiding or the delivery from starting again.
    if (mClosable && !mClosing)
        Close();
    // Send's result; false without a target.
    return announced;
}

// ---- Row hover, pointer and keys -----------------------------------------------------------------

NotificationHandlerResultCode LPopupMenu::OnRowHover(const RCPtr<LNotificationDistributor>& from,
                                                     const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LControl> row(dynamic_cast<LControl*>(from.Get()));
    const RCPtr<LConditionsParam> param = NotificationParam<LConditionsParam>(notification);
    if (row.IsNull() || param.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    // Only a change of hover or highlight counts.
    const bool before = (param->previous & kHoverOrHighlight) != 0;
    const bool now = (param->current & kHoverOrHighlight) != 0;
    if (before == now)
        return 0;
    IControlHost* const host = GetControlHost();
    if (host == nullptr)
        return 0;
    if (now)
    {
        // Entering a row shows its item's status text when it has one, and leaving restores the
        // previous status text; every path returns 0.
        const std::int32_t index = GetItemIndexOfControl(row);
        const RCPtr<LMenuItemDescriptor> item = ItemAt(index);
        if (index < 0)
            VX_ASSERT_FALSE();
        else if (!item.IsNull() && !item->GetStatusText().IsEmpty())
            host->SetStatusText(item->GetStatusText(), 0);
    }
    else
    {
        host->RestoreStatusText(0);
    }
    return 0;
}

VxRESULT LPopupMenu::OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param)
{
    const VxRESULT result = LCheckedListBox::OnPointerMoved(param);
    // Only while the left button is held and the pointer is outside this pop-up.
    if (param.IsNull() || m_leftPressed == 0)
        return result;
    const PointT<int>& point = param->point;
    if (point.x >= 0 && point.y >= 0 && point.x < m_bounds.width && point.y < m_bounds.height)
        return result;
    const RCPtr<LRootWindow> rootWindow = FindRootWindow();
    if (rootWindow.IsNull())
        return result;
    const RCPtr<LControl> self(this);
    const RectT<double> here = GetRectInRootWindow();
    // The point is moved into root-window coordinates, rounded half away from zero, for the hit
    // test.
    const PointT<int> rootPoint{RoundHalfAwayFromZero(here.x + point.x), RoundHalfAwayFromZero(here.y + point.y)};
    RCPtr<LControl> found;
    PointT<int> inControl{0, 0};
    rootWindow->HitTest(found, rootPoint, inControl, false);
    // The press-drag-release path goes on across the menu bar's buttons
    // and the pop-ups of this chain.
    for (LControl* control = found.Get(); control != nullptr; control = control->GetParent().Get())
    {
        // The walk up from the hit control stops at this pop-up or at the first combo menu, which
        // takes the capture. It also stops at the first pop-up, which takes the capture only when
        // it belongs to this chain.
        if (control == this)
            break;
        if (dynamic_cast<LComboMenu*>(control) != nullptr)
        {
            control->BeginCapture(1, PointT<int>{0, 0});
            break;
        }
        LPopupMenu* const popup = dynamic_cast<LPopupMenu*>(control);
        if (popup != nullptr)
        {
            if (IsInChain(popup))
                popup->BeginCapture(1, PointT<int>{0, 0});
            break;
        }
    }
    return result;
}

VxRESULT LPopupMenu::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    const std::uint32_t code = key->key.code;
    // Keys compare with no modifiers, so Shift+Left and the like go to the list.
    if (code == KeyCode(Vk::kLeft, 0).code)
    {
        // Left closes this sub-menu through its parent, whose CloseSubMenu hands the focus back; a
        // top pop-up ignores Left but still reports the key as handled.
        LPopupMenu* const parent = ParentPopup();
        if (parent != nullptr)
            parent->CloseSubMenu();
        return VXR_OK;
    }
    if (code == KeyCode(Vk::kRight, 0).code)
    {
        const std::int32_t selected = GetCaret();
        const RCPtr<LMenuItemDescriptor> item = ItemAt(selected);
        if (!item.IsNull() && item->IsSubMenu())
        {
            // Right on a sub-menu item opens it if needed, selects its first row and moves the
            // focus there; on other items it does nothing.
            if (item.Get() != mSubMenuItem.Get())
                OpenSubMenu(selected);
            if (!mSubMenu.IsNull())
            {
                if (mSubMenu->SelectRange(0, -1, true) < 0)
                    VX_ASSERT_FALSE();
                // The keys follow into the sub-menu, so that Left brings
                // them back.
                mSubMenu->LCheckedListBox::SetFocus(true);
            }
        }
        return VXR_OK;
    }
    if (code == KeyCode(Vk::kEscape, 0).code)
    {
        // Escape closes the whole chain, since Close runs from the top.
        if (mClosable && !mClosing)
            Close();
        return VXR_OK;
    }
    return LCheckedListBox::ProcessKey(key);
}

// ---- Creation ------------------------------------------------------------------------------------

void LPopupMenu::ApplySizeLimits()
{
    LLayoutDescriptor::LimitSpec minimum;
    LLayoutDescriptor::LimitSpec maximum;
    // A limit of 0 on either side of an axis triggers the update: a zero minimum becomes the
    // current width (x) or one row height (y), referenced to the pop-up itself, and the maximum is
    // kept.
    if (GetAxisSizeLimits(0, minimum, maximum) >= 0 && (minimum.abs == 0.0 || maximum.abs == 0.0))
    {
        if (minimum.abs == 0.0)
        {
            minimum.reference = LimitReference::Self;
            minimum.abs = std::round(m_bounds.width);
        }
        SetAxisSizeLimits(0, minimum, maximum);
    }
    if (GetAxisSizeLimits(1, minimum, maximum) >= 0 && (minimum.abs == 0.0 || maximum.abs == 0.0))
    {
        if (minimum.abs == 0.0)
        {
            minimum.reference = LimitReference::Self;
            minimum.abs = static_cast<double>(GetRowHeight());
        }
        SetAxisSizeLimits(1, minimum, maximum);
    }
    // The margin is measured again at the next RebuildItems.
    mMenuTextMargin = -1;
}

VxRESULT LPopupMenu::Initialize()
{
    // Rows made while the list initialises register here.
    mHandler = MakeHandlerTable(this);
    // Any failure of the base becomes VXR_E_FAIL.
    const VxRESULT base = LCheckedListBox::Initialize();
    if (base < 0)
        return VXR_E_FAIL;
    const RCPtr<LControl> self(this);
    ApplySizeLimits();
    SetFocusBoundary(true);
    SetDropDownMode(true);
    SetCheckBoxesOwnerManaged(true);
    // The create parameters describe the menu; without any, the pop-up is set up with no menu and
    // reports VXR_NOTHING_DONE.
    const RCPtr<LStringTable> parameters = CollectCreateParams(*this);
    if (parameters.IsNull() || parameters->GetEntries().empty())
        return VXR_NOTHING_DONE;
    LMenuDescriptor::ParamList pairs;
    for (const auto& [key, value] : parameters->GetEntries())
        pairs.emplace_back(key, value);
    const RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromParams(pairs);
    if (!menu.IsNull())
        SetMenu(menu);
    return VXR_OK;
}

VxRESULT LPopupMenu::OnCreated()
{
    const VxRESULT result = LCheckedListBox::OnCreated();
    // The pop-up may extend beyond its parent, and it stays hidden until Open.
    SetClipToParent(false);
    SetVisible(false);
    // The limits are applied again with the bounds the pop-up has after creation.
    ApplySizeLimits();
    return result;
}

VxRESULT LPopupMenu::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    const VxRESULT result = LCheckedListBox::ApplyDescriptor(descriptor);
    if (result >= 0 && !mMenu.IsNull())
    {
        // New looks can change row sizes, so the rows are rebuilt with nothing selected.
        DeselectAll();
        RebuildItems();
    }
    return result;
}

VX_NOTIFICATION_HANDLER_CHAIN(LPopupMenu, LCheckedListBox, mHandler, IsCreated())
} // namespace Vx
