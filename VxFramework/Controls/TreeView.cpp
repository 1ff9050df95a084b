/*
 * Keeps a tree as a flat list of records in pre-order on top of the checked list box: each
 * record's parent index is smaller than its own, and a subtree is the contiguous run after its
 * root. A record's checked state means expanded, and UpdateSubtreeVisibility turns that state into
 * hidden flags on descendants. Rows indent by depth times the check box's width. The list base
 * drives records through InsertItemRecord, EraseItemRecord and the item getters, while
 * SetItemParent reorders the vector and remaps every parent link. Expander changes reach
 * OnExpander through handlers that CreateItemControl registers on each row's check box, and
 * mUpdating makes OnExpander ignore changes made while a row is being refreshed.
 */
#include "VxFramework/Controls/TreeView.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vx
{
// ---- LTreeViewItem --------------------------------------------------------------------------

LTreeViewItem::LTreeViewItem(const RCPtr<LControl>& parent, const Text& name) : LCheckedListBoxItem(parent, name) {}

LTreeViewItem::~LTreeViewItem() = default;

double LTreeViewItem::GetIndentStep() const
{
    // The check box part doubles as the expander, so one indent level is its width, and a row
    // without that part does not indent.
    const LControl* const checkBox = FindChildUnreferenced(kCheckBoxPart);
    return checkBox == nullptr ? 0.0 : checkBox->GetBounds().width;
}

VxRESULT LTreeViewItem::SetIndentLevel(std::int32_t level)
{
    const double step = GetIndentStep();
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    // A failed read returns its negative result and leaves the placement untouched.
    const VxRESULT read = GetAxisPlacement(0, position, size);
    if (read < 0)
        return read;
    // Example: level 3 with a 16-wide check box gives an X offset of 48.
    const double offset = static_cast<double>(level) * step;
    // An unchanged offset returns before SetAxisPlacement, so refreshing rows does not re-place
    // rows already in position.
    if (position.abs == offset)
        return VXR_OK;
    position.abs = offset;
    return SetAxisPlacement(0, position, size);
}

// ---- LTreeView: records ------------------------------------------------------------------------

LTreeView::LTreeView(const RCPtr<LControl>& parent, const Text& name) : LCheckedListBox(parent, name) {}

LTreeView::~LTreeView()
{
    mItems.clear();
    mTreeHandler = nullptr;
}

std::uint32_t LTreeView::GetItemCount() const
{
    return static_cast<std::uint32_t>(mItems.size());
}

LListBox::ListItemState& LTreeView::GetItem(std::uint32_t index)
{
    // at() throws std::out_of_range for an index past the records rather than reading outside the
    // vector.
    return mItems.at(index);
}

LCheckedListBox::CheckedListItemState& LTreeView::GetCheckedItem(std::uint32_t index)
{
    return mItems.at(index);
}

LTreeView::TreeViewItemState& LTreeView::GetTreeItem(std::uint32_t index)
{
    return mItems.at(index);
}

void LTreeView::InsertItemRecord(std::uint32_t index)
{
    // Items after the new one move down: their parent links follow.
    for (TreeViewItemState& item : mItems)
    {
        // Example: inserting at 2 turns parent links of 2 and 3 into 3 and 4, while links of 0, 1
        // and -1 stay.
        if (item.parent >= static_cast<std::int32_t>(index))
            ++item.parent;
    }
    // The new record starts as a root, with parent -1.
    mItems.insert(mItems.begin() + index, TreeViewItemState());
}

VxRESULT LTreeView::EraseItemRecord(std::uint32_t index)
{
    if (index >= mItems.size())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const std::int32_t removed = static_cast<std::int32_t>(index);
    mItems.erase(mItems.begin() + index);
    // Walks backwards from the end down to the removed slot. Recursion on a child shrinks the
    // vector, and the size check below skips slots that no longer exist.
    for (std::size_t i = mItems.size(); i-- > index;)
    {
        if (i >= mItems.size())
            continue;
        TreeViewItemState& item = mItems[i];
        // A direct child of the removed record is erased with its own subtree by recursion, so
        // deeper descendants go through their parent's call.
        if (item.parent == removed)
        {
            EraseItemRecord(static_cast<std::uint32_t>(i));
            continue;
        }
        // Links to records after the removed one move down by one with them.
        if (item.parent > removed)
        {
            if (item.parent == static_cast<std::int32_t>(i) + 1)
                VX_ASSERT_FALSE();
            --item.parent;
        }
    }
    // The checked count is rebuilt because the erased records may have been checked.
    RecountChecked();
    return VXR_OK;
}

VxRESULT LTreeView::RemoveItem(std::uint32_t index)
{
    if (index >= mItems.size())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // Keeps this control referenced until every removal below has returned.
    const RCPtr<LControl> self(this);
    // Last descendant first: each removal leaves a consistent tree and list.
    for (std::int32_t n = GetDescendantCount(static_cast<std::int32_t>(index)); n > 0; --n)
    {
        // Example: an item at 4 with three descendants removes 7, 6 and 5, then 4. In pre-order
        // the last descendant has no children of its own.
        const VxRESULT removed = LCheckedListBox::RemoveItem(index + static_cast<std::uint32_t>(n));
        if (removed < 0)
            return removed;
    }
    return LCheckedListBox::RemoveItem(index);
}

VxRESULT LTreeView::SwapItems(std::uint32_t a, std::uint32_t b)
{
    // at() throws for either index past the records, and no other record's link is remapped.
    std::swap(mItems.at(a), mItems.at(b));
    return VXR_OK;
}

VxRESULT LTreeView::SortAllItems()
{
    return VXR_E_NOTIMPL;
}

// ---- Structure ------------------------------------------------------------------------------------

std::int32_t LTreeView::GetParentIndex(std::int32_t index)
{
    return IsValid(index) ? mItems[static_cast<std::size_t>(index)].parent : -1;
}

std::int32_t LTreeView::GetItemLevel(std::int32_t index)
{
    if (!IsValid(index))
        return 0;
    // Example: links 0 → -1, 1 → 0 and 2 → 1 give item 2 a level of 2. The p < index guard ends
    // the walk at any link that does not point backwards.
    std::int32_t level = 0;
    // Parents always come first, so the walk ends.
    for (std::int32_t p = mItems[static_cast<std::size_t>(index)].parent; IsValid(p) && p < index;
         p = mItems[static_cast<std::size_t>(p)].parent)
    {
        ++level;
        index = p;
    }
    return level;
}

std::int32_t LTreeView::GetDescendantCount(std::int32_t index)
{
    if (!IsValid(index))
        return 0;
    const std::int32_t level = GetItemLevel(index);
    std::int32_t count = 0;
    // Descendants are the contiguous run after the item with a greater level. Example: levels 0,
    // 1, 2, 1, 0 give item 0 three descendants, stopping at the last root.
    for (std::int32_t i = index + 1; IsValid(i) && GetItemLevel(i) > level; ++i)
        ++count;
    return count;
}

bool LTreeView::IsAncestor(std::int32_t ancestor, std::int32_t index)
{
    if (!IsValid(ancestor) || !IsValid(index))
        return false;
    // Walks the parent chain as GetItemLevel does, stopping at the first link that does not point
    // backwards.
    for (std::int32_t p = mItems[static_cast<std::size_t>(index)].parent; IsValid(p) && p < index;
         p = mItems[static_cast<std::size_t>(p)].parent)
    {
        if (p == ancestor)
            return true;
        index = p;
    }
    return false;
}

VxRESULT LTreeView::UpdateSubtreeVisibility(std::int32_t index)
{
    const RCPtr<LControl> self(this);
    const std::int32_t count = static_cast<std::int32_t>(mItems.size());
    // Pre-order makes the subtree the run right after index, so the first non-descendant ends the
    // pass; an invalid index returns at once.
    for (std::int32_t i = index + 1; i < count; ++i)
    {
        if (!IsAncestor(index, i))
            return VXR_OK;
        bool shown = true;
        // A descendant is shown only if every ancestor up to and including index is checked.
        // Ancestors above index are not consulted.
        for (std::int32_t p = mItems[static_cast<std::size_t>(i)].parent; IsValid(p);
             p = mItems[static_cast<std::size_t>(p)].parent)
        {
            if (!IsItemChecked(static_cast<std::uint32_t>(p)))
            {
                shown = false;
                break;
            }
            if (p == index)
                break;
        }
        SetItemHidden(static_cast<std::uint32_t>(i), !shown);
    }
    // Reached only when the subtree runs to the end of the list.
    return count;
}

void LTreeView::ExpandItem(std::int32_t index)
{
    if (!IsValid(index))
        return;
    const RCPtr<LControl> self(this);
    const std::int32_t position = GetItemRow(index);
    const RCPtr<LCheckedListBoxItem> row = position < 0 ? nullptr : GetCheckedRow(static_cast<std::uint32_t>(position));
    // When the item has no row, its record is checked directly and the visibility of its subtree
    // is updated.
    if (row.IsNull())
    {
        SetItemChecked(static_cast<std::uint32_t>(index), true);
        UpdateSubtreeVisibility(index);
        return;
    }
    // The row's check box is set first, and the check after it covers the case where that did not
    // reach the record.
    row->SetCheckBoxValue(true);
    if (!IsItemChecked(static_cast<std::uint32_t>(index)))
    {
        // In report-only mode the check box's value reaches no handler.
        SetItemChecked(static_cast<std::uint32_t>(index), true);
        UpdateSubtreeVisibility(index);
    }
}

std::int32_t LTreeView::SetItemParent(std::int32_t index, std::int32_t parent)
{
    // Item 0 can only be a root, since nothing comes before it. Index 0 and an item made its own
    // parent return unchanged.
    if (!IsValid(index) || index == 0 || parent == index)
        return index;
    // Any negative parent becomes -1, which then reaches the assertion below unless the item is
    // already a root.
    if (parent < 0)
        parent = -1;
    if (parent == mItems[static_cast<std::size_t>(index)].parent)
        return index;
    if (parent < 0 || parent > index)
    {
        // Only attaching to an earlier item keeps every parent before its
        // children.
        VX_ASSERT_FALSE();
        return index;
    }
    const RCPtr<LControl> self(this);
    // The old level decides below whether row widths can only grow.
    const std::int32_t oldLevel = GetItemLevel(index);
    // The target place: right after the parent's subtree, not counting
    // the moving item's own.
    std::int32_t target = index;
    // Example: records A, B, B1 (parent B) and C, with C attached to A. The target moves up from 3
    // past B1 and B, neither in A's subtree, and stops at 1, just below A.
    while (target > 0)
    {
        const std::int32_t above = target - 1;
        if (above == parent || IsAncestor(parent, above))
            break;
        --target;
    }
    // The moving block is the item plus its contiguous descendants.
    const std::int32_t block = 1 + GetDescendantCount(index);
    if (target != index)
    {
        // The item moves with its subtree; every parent link is mapped to
        // the new places, so that no other subtree changes parent.
        const std::size_t count = mItems.size();
        // order lists old indices in their new sequence: the prefix, the block, the items skipped
        // over, then the rest. In the example that is 0, 3, 1, 2.
        std::vector<std::int32_t> order;
        order.reserve(count);
        for (std::int32_t i = 0; i < target; ++i)
            order.push_back(i);
        for (std::int32_t i = index; i < index + block; ++i)
            order.push_back(i);
        for (std::int32_t i = target; i < index; ++i)
            order.push_back(i);
        for (std::int32_t i = index + block; i < static_cast<std::int32_t>(count); ++i)
            order.push_back(i);
        // newIndex inverts order, so an old parent index maps to where that parent now sits. In
        // the example B moves from 1 to 2, and B1's link follows it.
        std::vector<std::int32_t> newIndex(count, -1);
        for (std::size_t k = 0; k < count; ++k)
            newIndex[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
        std::vector<TreeViewItemState> moved;
        moved.reserve(count);
        for (std::size_t k = 0; k < count; ++k)
        {
            TreeViewItemState item = std::move(mItems[static_cast<std::size_t>(order[k])]);
            if (item.parent >= 0)
                item.parent = newIndex[static_cast<std::size_t>(item.parent)];
            moved.push_back(std::move(item));
        }
        mItems = std::move(moved);
        index = target;
    }
    // The remap kept the block's inner links, so only the item's own link changes.
    mItems[static_cast<std::size_t>(index)].parent = parent;
    // The parent is expanded so the attached item shows. UpdateSubtreeVisibility then sets the
    // hidden flags of the parent's whole subtree.
    if (GetDescendantCount(parent) > 0)
        ExpandItem(parent);
    UpdateSubtreeVisibility(parent);
    // The item and its subtree changed depth, and with it the width their
    // rows need: measuring only them keeps building a tree linear.
    if (GetItemLevel(index) < oldLevel)
        RecalcMaxItemWidth();
    else
    {
        // At an equal or deeper level the block's rows can only widen, so the current maximum
        // grows by measuring the block alone.
        std::int32_t widest = GetMaxItemWidth();
        for (std::int32_t i = index; i < index + block && IsValid(i); ++i)
            widest = std::max(widest, MeasureItemText(static_cast<std::uint32_t>(i)));
        SetMaxItemWidth(widest);
    }
    UpdateItemControls(std::max(index - 1, 0));
    return index;
}

LTreeView::Text LTreeView::GetItemPath(std::int32_t index, const Text& separator)
{
    if (!IsValid(index))
        return Text();
    // Ancestor texts are prepended one at a time. Example: C under B under A with "/" gives "C",
    // then "B/C", then "A/B/C".
    Text path = GetItemText(static_cast<std::uint32_t>(index));
    for (std::int32_t p = mItems[static_cast<std::size_t>(index)].parent; IsValid(p) && p < index;
         p = mItems[static_cast<std::size_t>(p)].parent)
    {
        Text step = GetItemText(static_cast<std::uint32_t>(p));
        step.Append(separator);
        step.Append(path);
        path = step;
        index = p;
    }
    return path;
}

// ---- Rows ---------------------------------------------------------------------------------------

VxRESULT LTreeView::CreateItemControl()
{
    const VxRESULT result = LCheckedListBox::CreateItemControl();
    if (result < 0)
        return result;
    // The base has just created the newest row, the last one, so that row's check box is the one
    // wired here.
    const RCPtr<LCheckedListBoxItem> row = GetRowCount() == 0 ? nullptr : GetCheckedRow(GetRowCount() - 1);
    if (row.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    const RCPtr<LButton> checkBox = row->GetCheckBox();
    if (checkBox.IsNull())
        return result;
    const RCPtr<LNotificationDistributor> source(checkBox);
    // An auto-toggling check box is followed through its value change; otherwise its left click is
    // handled.
    if (IsCheckBoxAutoToggle())
        RegisterHandlerOrAssert(mTreeHandler, &LTreeView::OnExpanderValueChange, source, Nid::kValueChange);
    else
        RegisterHandlerOrAssert(mTreeHandler, &LTreeView::OnExpanderClicked, source, Nid::kLeftClick);
    return result;
}

VxRESULT LTreeView::UpdateItemControl(std::int32_t index, std::int32_t& position)
{
    // Saving and restoring mUpdating, rather than clearing it, keeps nested refreshes covered.
    // While it is set, OnExpander ignores check box changes the base makes.
    const bool updating = std::exchange(mUpdating, true);
    const VxRESULT result = LCheckedListBox::UpdateItemControl(index, position);
    if (result >= 0 && position >= 0)
    {
        const RCPtr<LTreeViewItem> row(
            dynamic_cast<LTreeViewItem*>(GetRow(static_cast<std::uint32_t>(position)).Get()));
        if (row.IsNull())
        {
            VX_ASSERT_FALSE();
        }
        else
        {
            const RCPtr<LButton> checkBox = FindPart<LButton>(*row, LCheckedListBoxItem::kCheckBoxPart);
            if (!checkBox.IsNull())
                checkBox->SetEnabled(IsValid(index) && GetDescendantCount(index) > 0);
            // Rows of the widest item's width are placed by the list, which
            // keeps their indent (GetRowIndent); the others indent here.
            if (!PlaceFixedWidthRow(static_cast<std::uint32_t>(position)))
                row->SetIndentLevel(GetItemLevel(index));
        }
    }
    mUpdating = updating;
    return result;
}

double LTreeView::GetRowIndent(std::uint32_t position)
{
    const std::int32_t index = ItemAtRowPosition(position);
    const LTreeViewItem* const row = dynamic_cast<const LTreeViewItem*>(RowPointer(position));
    if (!IsValid(index) || row == nullptr)
        return 0.0;
    // Example: level 2 with a 16-wide check box indents 32.
    return static_cast<double>(GetItemLevel(index)) * row->GetIndentStep();
}

std::int32_t LTreeView::MeasureItemText(std::uint32_t index)
{
    const std::int32_t width = LCheckedListBox::MeasureItemText(index);
    // The first row's check box width serves as the step for every item, because the measured item
    // may have no row.
    const LTreeViewItem* const first = GetRowCount() == 0 ? nullptr : dynamic_cast<const LTreeViewItem*>(RowPointer(0));
    if (!IsValid(static_cast<std::int32_t>(index)) || first == nullptr)
        return width;
    const double indent = static_cast<double>(GetItemLevel(static_cast<std::int32_t>(index))) * first->GetIndentStep();
    // The indent is rounded up, so level 3 with a 12.5 step adds 38.
    return width + static_cast<std::int32_t>(std::ceil(indent));
}

// ---- Expanders ----------------------------------------------------------------------------------

NotificationHandlerResultCode LTreeView::OnExpanderValueChange(const RCPtr<LNotificationDistributor>& from,
                                                               const ConstRCPtr<LNotification>& /*notification*/)
{
    if (!IsCheckBoxAutoToggle())
        VX_ASSERT_FALSE();
    return OnExpander(from, true);
}

NotificationHandlerResultCode LTreeView::OnExpanderClicked(const RCPtr<LNotificationDistributor>& from,
                                                           const ConstRCPtr<LNotification>& /*notification*/)
{
    if (IsCheckBoxAutoToggle())
        VX_ASSERT_FALSE();
    return OnExpander(from, false);
}

NotificationHandlerResultCode LTreeView::OnExpander(const RCPtr<LNotificationDistributor>& from, bool toggle)
{
    // The distributor is the check box, whose parent is the row that maps to the item index.
    LControl* const checkBox = dynamic_cast<LControl*>(from.Get());
    if (checkBox == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    // Changes made while a row is refreshed are not user input and are ignored.
    if (mUpdating)
        return 1;
    const RCPtr<LControl> self(this);
    const std::int32_t index = GetItemIndexOfControl(checkBox->GetParent());
    if (index < 0)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    if (!IsValid(index))
        return 1;
    // A value of 0.5 or more counts as expanded.
    const double value = checkBox->GetValue();
    // The parameter carries the item index and the raw value, taken before any state changes.
    const RCPtr<LRefCountedObject> param(new LIndexedDataWithValueParam(nullptr, index, value));
    SetItemChecked(static_cast<std::uint32_t>(index), value >= 0.5);
    UpdateSubtreeVisibility(index);
    // Rows are refreshed from the item on, because its descendants may have appeared or vanished.
    // The client extent then follows the new visible rows.
    UpdateItemControls(index);
    RecalcClientExtent();
    // The toggled item becomes the selection, replacing any other selection unless multi-select is
    // on.
    SelectRange(index, index, !IsMultiSelect());
    // Auto-toggling check boxes report a check change, and click-handled ones report a check box
    // click.
    Send(toggle ? Nid::kItemCheckChange : Nid::kItemCheckboxClicked, param);
    return 1;
}

// ---- Creation and dispatch ------------------------------------------------------------------------

VxRESULT LTreeView::ProcessIdle()
{
    const VxRESULT result = LCheckedListBox::ProcessIdle();
    // Idle requests still counted after the base pass are released here.
    if (GetIdleRequestCount() > 0)
        ReleaseIdle();
    return result;
}

VxRESULT LTreeView::Initialize()
{
    // Rows made while the list initialises register here.
    mTreeHandler = MakeHandlerTable(this);
    return LCheckedListBox::Initialize();
}

VX_NOTIFICATION_HANDLER_CHAIN(LTreeView, LCheckedListBox, mTreeHandler, IsCreated())
} // namespace Vx
