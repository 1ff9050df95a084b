/*
 * Keeps a list box's items as value records and shows them in a pool of row controls no longer
 * than the viewport needs; rows stay docked while scrolling changes which item each shows. The
 * setters here keep mSelectedCount, mHiddenCount, mAnchor, mCaret and mTopItem in step with the
 * records, so records should change through them. UpdateItemControl copies each record into the
 * row at its position, skipping hidden items. Rows come from a template descriptor or the skin's
 * fixed item parts and report presses, hovers and drags back here. mBulkUpdate defers width,
 * extent and height work.
 */
#include "VxFramework/Controls/Listbox.h"

#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/ControlBase/ControlHost.h"
#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/RootWindow.h"
#include "VxFramework/ControlBase/StringTable.h"
#include "VxFramework/Notification/Holder.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/ObjectBase/NoDestructor.h"
#include "VxFramework/Renderer/MeasurementRenderer.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"
#include "VxFramework/Utilities/Computation/MathUtils.h"
#include "VxFramework/Utilities/Graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace Vx
{
namespace
{
using Text = LControl::Text;
using TextItem = LWrapperStringable<Text, &StringToString>;

const RCPtr<LRefCountedObject>& NullData()
{
    // A null reference that lives for the whole program, so GetItemDataRef can return a reference
    // for an index out of range.
    static const NoDestructor<RCPtr<LRefCountedObject>> none;
    return *none;
}

Text TextOf(const RCPtr<LRefCountedObject>& data)
{
    // Null data reads as empty text.
    return data.IsNull() ? Text() : data->ToString();
}

bool TextsEqual(const Text& a, const Text& b, bool caseSensitive)
{
    // Without case sensitivity both sides are compared as lowercase copies.
    return caseSensitive ? a == b : a.ToLower() == b.ToLower();
}

bool IsSelectedValue(double value)
{
    return value >= 0.5;
}
} // namespace

LListBox::LListBox(const RCPtr<LControl>& parent, const Text& name) : LScrollView(parent, name) {}

LListBox::~LListBox()
{
    // No row may be made any more while the items go.  The records are let
    // go directly: the steps of a removal hold the list by counted
    // references, which must not be taken of an object being destroyed, and
    // its clients are no longer there to hear of the selection.
    mFillingRows = true;
    mSelectedCount = 0;
    mAnchor = mCaret = -1;
    mSelectedIndices.SetCount(0);
    mTemplateDescriptor = nullptr;
    mRowPool.clear();
    mItems.clear();
    mHandler = nullptr;
}

// ---- Records ----------------------------------------------------------------------

std::uint32_t LListBox::GetItemCount() const
{
    return static_cast<std::uint32_t>(mItems.size());
}

LListBox::ListItemState& LListBox::GetItem(std::uint32_t index)
{
    // at() throws for an index out of range; the callers here check the index first and assert
    // instead.
    return mItems.at(index);
}

void LListBox::InsertItemRecord(std::uint32_t index)
{
    // Inserts a default record: no data, value 0, no flags. Counts are not touched, which stays
    // right only because the new record is unselected and visible.
    mItems.insert(mItems.begin() + index, ListItemState());
}

VxRESULT LListBox::EraseItemRecord(std::uint32_t index)
{
    // Erases without touching mSelectedCount or mHiddenCount; RemoveItem deselects the item and
    // uncounts a hidden one before calling this.
    mItems.erase(mItems.begin() + index);
    return VXR_OK;
}

VxRESULT LListBox::SwapItems(std::uint32_t a, std::uint32_t b)
{
    // Whole records swap, so selection and hidden flags move with the data and both counts stay
    // right.
    std::swap(GetItem(a), GetItem(b));
    return VXR_OK;
}

// ---- Items ----------------------------------------------------------------------------

std::int32_t LListBox::AddString(const Text& text)
{
    // The result is the index InsertItem returns, which in a sorted list is where the item went
    // in, not where the sort left it.
    return InsertItem(GetItemCount(), RCPtr<LRefCountedObject>(new TextItem(text)));
}

std::int32_t LListBox::InsertItem(std::uint32_t index, const RCPtr<LRefCountedObject>& data)
{
    // An index equal to the count appends.
    if (index > GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // Holds a counted reference to the list while row, extent and sort updates run.
    const RCPtr<LControl> self(this);
    InsertItemRecord(index);
    GetItem(index).data = data;
    // Tops up rows to the viewport (nothing happens before the row height is known), then
    // refreshes every row from the new item down, since each later item moved one row.
    EnsureRowControls();
    UpdateItemControls(static_cast<std::int32_t>(index));
    RecalcClientExtent();
    // The maximum only grows here; e.g. widest 80 and a new item of 95 sets 95.
    const std::int32_t width = MeasureItemText(index);
    if (mMaxItemWidth < width)
        SetMaxItemWidth(width);
    if (mDropDownMode)
        SetHeightToContent(GetContentHeight());
    // Sorting runs last, after the item has its row, its width and the list its extent.
    if (mSorted)
        SortAllItems();
    return static_cast<std::int32_t>(index);
}

VxRESULT LListBox::SetItemText(std::uint32_t index, const Text& text)
{
    // Each call wraps the text in a new data object, so the old data is released.
    return SetItemData(index, RCPtr<LRefCountedObject>(new TextItem(text)));
}

VxRESULT LListBox::SetItemData(std::uint32_t index, const RCPtr<LRefCountedObject>& data)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    // If the old text was the widest, the maximum may shrink and is measured again over all items;
    // otherwise it can only grow. E.g. maximum 120 held by this item and new text of 60 runs the
    // full recalculation.
    const std::int32_t before = MeasureItemText(index);
    GetItem(index).data = data;
    RefreshItem(index);
    if (before == mMaxItemWidth)
        RecalcMaxItemWidth();
    else
    {
        const std::int32_t after = MeasureItemText(index);
        if (after > mMaxItemWidth)
            SetMaxItemWidth(after);
    }
    return VXR_OK;
}

VxRESULT LListBox::SetItem(std::uint32_t index, const RCPtr<LRefCountedObject>& data, double value, bool emphasized,
                           bool separator)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    ListItemState& item = GetItem(index);
    item.data = data;
    item.emphasized = emphasized;
    item.separator = separator;
    // Through the counting setter: a value written around it would leave the
    // selected count behind the records.
    SetItemValue(index, value);
    // RefreshItem also recalculates extent and height of a drop-down, which SetItemValue's row
    // update does not.
    RefreshItem(index);
    return VXR_OK;
}

const RCPtr<LRefCountedObject>& LListBox::GetItemDataRef(std::uint32_t index)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return NullData();
    }
    return GetItem(index).data;
}

LListBox::Text LListBox::GetItemText(std::uint32_t index)
{
    // Out of range gives empty text without asserting, unlike the other getters.
    return index < GetItemCount() ? TextOf(GetItem(index).data) : Text();
}

double LListBox::GetItemValue(std::uint32_t index)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return 0.0;
    }
    return GetItem(index).value;
}

bool LListBox::IsItemHidden(std::uint32_t index)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        // An index out of range reports hidden, so callers skip it.
        return true;
    }
    return GetItem(index).hidden;
}

bool LListBox::IsItemEmphasized(std::uint32_t index)
{
    return index < GetItemCount() && GetItem(index).emphasized;
}

bool LListBox::IsItemSeparator(std::uint32_t index)
{
    return index < GetItemCount() && GetItem(index).separator;
}

VxRESULT LListBox::SetItemEmphasized(std::uint32_t index, bool emphasized)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    // Written straight to the record: emphasis has no count to keep.
    GetItem(index).emphasized = emphasized;
    UpdateItemControl(static_cast<std::int32_t>(index));
    // Success returns VXR_NOTHING_DONE, and SetAllItemsEmphasized tests for exactly that value.
    return VXR_NOTHING_DONE;
}

VxRESULT LListBox::SetAllItemsEmphasized(bool emphasized)
{
    VxRESULT result = VXR_OK;
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        // Each item's success is VXR_NOTHING_DONE, so any other return marks the whole call as
        // failed; the loop still visits every item.
        if (SetItemEmphasized(i, emphasized) != VXR_NOTHING_DONE)
            result = VXR_E_FAIL;
    }
    return result;
}

VxRESULT LListBox::SetItemSeparator(std::uint32_t index, bool separator)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    GetItem(index).separator = separator;
    UpdateItemControl(static_cast<std::int32_t>(index));
    return VXR_NOTHING_DONE;
}

std::uint32_t LListBox::GetVisibleItemCount() const
{
    // min keeps the unsigned subtraction from wrapping below zero.
    return GetItemCount() - std::min(mHiddenCount, GetItemCount());
}

// ---- Selection ---------------------------------------------------------------------------

VxRESULT LListBox::SetItemValue(std::uint32_t index, double value)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    ListItemState& item = GetItem(index);
    const bool was = IsSelectedValue(item.value);
    const bool now = IsSelectedValue(value);
    // Only crossings of the 0.5 threshold change the count: 0.3 to 0.7 adds one, 0.7 to 1.0 adds
    // none.
    if (was != now)
        mSelectedCount += now ? 1 : -1;
    item.value = value;
    // The row showing the item, if any, takes the new value and its look.
    UpdateItemControl(static_cast<std::int32_t>(index));
    return VXR_OK;
}

void LListBox::SendSelectionChange()
{
    // The virtual hook runs for every change; the notification is sent only outside drop-down
    // mode.
    OnSelectionChanged();
    if (!mDropDownMode)
        Send(Nid::kSelectionChange, nullptr);
}

VxRESULT LListBox::SelectRange(std::int32_t first, std::int32_t last, bool exclusive)
{
    const std::uint32_t count = GetItemCount();
    // A negative first becomes a large unsigned value and is refused with the indices past the
    // end.
    if (static_cast<std::uint32_t>(first) >= count)
        return VXR_E_INVALIDARG;
    // A negative last means a single item.
    if (last < 0)
        last = first;
    if (static_cast<std::uint32_t>(last) >= count)
    {
        // The far end is past the list: the range stops at the last item.
        VX_ASSERT_FALSE();
        last = static_cast<std::int32_t>(count) - 1;
    }
    const RCPtr<LControl> self(this);
    // A single item already selected (and, for an exclusive select, the only one selected) changes
    // nothing: it is scrolled into view and no notification is sent.
    if (first == last && IsSelectedValue(GetItem(static_cast<std::uint32_t>(first)).value) &&
        (!exclusive || mSelectedCount == 1))
    {
        EnsureItemVisible(first);
        return first;
    }
    // The anchor is where the range starts and the caret where it ends; the additive branch moves
    // the caret again as it walks.
    mAnchor = first;
    mCaret = last;
    bool changed = false;
    if (exclusive)
    {
        const std::int32_t low = std::min(first, last);
        const std::int32_t high = std::max(first, last);
        // Every item is visited so items outside the range are cleared; e.g. exclusive 2..4 over 6
        // items with 0 and 3 selected clears 0 and sets 2 and 4.
        for (std::int32_t i = static_cast<std::int32_t>(count); i-- > 0;)
        {
            const bool inside = i >= low && i <= high;
            const bool selected = IsSelectedValue(GetItem(static_cast<std::uint32_t>(i)).value);
            if (inside && !selected)
            {
                SetItemValue(static_cast<std::uint32_t>(i), 1.0);
                changed = true;
            }
            else if (!inside && selected)
            {
                SetItemValue(static_cast<std::uint32_t>(i), 0.0);
                changed = true;
            }
        }
    }
    else
    {
        // Walks from first toward last with mCaret as the cursor, so the caret ends on last;
        // selected items stay and nothing outside the range is cleared.
        const std::int32_t step = first <= last ? 1 : -1;
        for (mCaret = first;; mCaret += step)
        {
            if (!IsSelectedValue(GetItem(static_cast<std::uint32_t>(mCaret)).value))
            {
                SetItemValue(static_cast<std::uint32_t>(mCaret), 1.0);
                changed = true;
            }
            if (mCaret == last)
                break;
        }
    }
    // Scrolled to the caret before clients hear of the change.
    EnsureItemVisible(mCaret);
    if (changed)
        SendSelectionChange();
    // Returns the first index rather than a status.
    return first;
}

VxRESULT LListBox::DeselectItem(std::int32_t index)
{
    if (!IsValidIndex(index))
    {
        VX_ASSERT_FALSE();
        return VXR_NOTHING_DONE;
    }
    const std::uint32_t count = GetItemCount();
    // An item that is not selected changes nothing and sends no notification.
    if (!IsSelectedValue(GetItem(static_cast<std::uint32_t>(index)).value))
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    SetItemValue(static_cast<std::uint32_t>(index), 0.0);
    // True only for an index inside the list whose item is selected.
    const auto selectedAt = [&](std::int32_t i) {
        return i >= 0 && static_cast<std::uint32_t>(i) < count &&
               IsSelectedValue(GetItem(static_cast<std::uint32_t>(i)).value);
    };
    // With the last selection gone, anchor and caret are cleared.
    if (mSelectedCount == 0)
    {
        mAnchor = -1;
        mCaret = -1;
    }
    else if (index == mCaret)
    {
        // The caret moves to a selected neighbour, below first and then above; e.g. caret 5 with 4
        // and 6 selected moves to 6. An anchor on the same item goes along.
        const std::int32_t neighbour = selectedAt(index + 1)                  ? index + 1
                                       : (index > 0 && selectedAt(index - 1)) ? index - 1
                                                                              : -1;
        if (neighbour >= 0)
        {
            if (mAnchor == mCaret)
                mAnchor = neighbour;
            mCaret = neighbour;
        }
        else if (mAnchor < static_cast<std::int32_t>(count) && mAnchor != index)
        {
            mCaret = mAnchor;
        }
        else
        {
            // Otherwise both go to the last selected item; if no item is selected despite a
            // nonzero count, the count is reset to zero.
            const Array<unsigned int>& selected = GetSelectedIndices();
            if (selected.GetCount() == 0)
            {
                mSelectedCount = 0;
                mAnchor = mCaret = -1;
            }
            else
            {
                mAnchor = mCaret = static_cast<std::int32_t>(*selected.GetAtConst(selected.GetCount() - 1));
            }
        }
    }
    else if (index == mAnchor)
    {
        // The anchor moves to a selected neighbour, or to -1 when it has none.
        mAnchor = selectedAt(index + 1) ? index + 1 : (index > 0 && selectedAt(index - 1)) ? index - 1 : -1;
    }
    // Any actual deselection sends one notification.
    SendSelectionChange();
    return VXR_OK;
}

void LListBox::DeselectAll()
{
    const RCPtr<LControl> self(this);
    bool any = false;
    // Cleared through SetItemValue so mSelectedCount falls to zero, which the assertion below
    // checks.
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        if (IsSelectedValue(GetItem(i).value))
        {
            SetItemValue(i, 0.0);
            any = true;
        }
    }
    mAnchor = -1;
    mCaret = -1;
    if (mSelectedCount != 0)
        VX_ASSERT_FALSE();
    // The notification goes out only if some item was selected.
    if (any)
        SendSelectionChange();
}

const Array<unsigned int>& LListBox::GetSelectedIndices()
{
    // Rebuilt on each call into one member array, so a reference kept from an earlier call sees
    // the latest result; indices come in ascending order.
    mSelectedIndices.SetCount(0);
    const std::uint32_t count = GetItemCount();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (IsSelectedValue(GetItem(i).value))
            mSelectedIndices.Insert(mSelectedIndices.GetCount(), i);
    }
    return mSelectedIndices;
}

VxRESULT LListBox::GetSelectedItemData(RCPtrArray<LRefCountedObject>& out)
{
    // Appends to out without clearing it, walking from the last item, so data arrives in
    // descending index order.
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        if (IsSelectedValue(GetItem(i).value))
            out.Add(GetItem(i).data);
    }
    return VXR_OK;
}

void LListBox::ActivateItem(std::int32_t index)
{
    if (!IsValidIndex(index))
    {
        VX_ASSERT_FALSE();
        return;
    }
    // An item that cannot be selected is ignored without an assertion.
    if (!IsItemSelectable(index))
        return;
    const RCPtr<LControl> self(this);
    // OnItemActivated may announce the activation itself by setting the flag; it is read before
    // the drop-down hides, and the generic notification goes out only when nothing announced it
    // and a parent can receive it.
    mItemActivationAnnounced = false;
    OnItemActivated();
    const bool announced = mItemActivationAnnounced;
    if (mDropDownMode)
        SetVisible(false);
    if (!announced && !m_parent.IsNull())
        Send(Nid::kItemActivated, nullptr);
}

std::int32_t LListBox::FindItemByText(const Text& text, bool caseSensitive)
{
    // Searches from the end, so with duplicate texts the highest index wins; null data never
    // matches, not even an empty text.
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        const RCPtr<LRefCountedObject>& data = GetItem(i).data;
        if (!data.IsNull() && TextsEqual(data->ToString(), text, caseSensitive))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t LListBox::SelectItemByText(const Text& text, std::int32_t after, bool caseSensitive)
{
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    const auto matches = [&](std::int32_t i) {
        const RCPtr<LRefCountedObject>& data = GetItem(static_cast<std::uint32_t>(i)).data;
        return !data.IsNull() && TextsEqual(data->ToString(), text, caseSensitive);
    };
    std::int32_t found = -1;
    // A start point out of range searches from the top.
    if (after < -1 || after >= count)
        after = -1;
    // Searches after 'after' to the end, then wraps from 0 up to and including 'after'; e.g. 5
    // items and after 3 try 4, then 0 to 3.
    for (std::int32_t i = after + 1; i < count && found < 0; ++i)
        found = matches(i) ? i : -1;
    for (std::int32_t i = 0; i <= after && found < 0; ++i)
        found = matches(i) ? i : -1;
    // The match replaces the selection and is scrolled into view.
    if (found >= 0)
        SelectRange(found, -1, true);
    return found;
}

std::int32_t LListBox::FindItemByData(const RCPtr<LRefCountedObject>& data)
{
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
    {
        // Compares pointers, not texts; searching for null finds the last item without data.
        if (GetItem(i).data.Get() == data.Get())
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

VxRESULT LListBox::SetDropDownMode(bool dropDown)
{
    // Rows made later take the mode in AdoptRow.
    for (std::uint32_t p = 0; p < GetRowCount(); ++p)
    {
        const RCPtr<LListBoxItem> row = GetRow(p);
        if (!row.IsNull())
            row->SetForwardCapture(dropDown);
    }
    mDropDownMode = dropDown;
    return VXR_OK;
}

void LListBox::SetMultiSelect(bool multiSelect)
{
    mMultiSelect = multiSelect;
    // A remembered press is dropped so OnRowMouseUp does not act on it under the new mode.
    mPressedItem = -1;
}

// ---- Removing -------------------------------------------------------------------------

VxRESULT LListBox::RemoveItem(std::uint32_t index)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LControl> self(this);
    // Measured before the record goes, to tell whether the widest item left.
    const std::int32_t width = MeasureItemText(index);
    const std::int32_t i = static_cast<std::int32_t>(index);
    // Deselected while the index still names the item, so counts, anchor and caret settle first;
    // this may send a selection notification.
    DeselectItem(i);
    if (GetItem(index).hidden && mHiddenCount > 0)
        --mHiddenCount;
    EraseItemRecord(index);
    // Anchor and caret shift down when the removed item lay before both; when it lay between them
    // the range is dropped. E.g. anchor 3, caret 7: removing 1 gives 2 and 6, removing 5 gives -1
    // for both.
    if (i < mCaret)
    {
        if (i < mAnchor)
        {
            --mCaret;
            --mAnchor;
        }
        else
            mCaret = mAnchor = -1;
    }
    else if (i < mAnchor)
        mCaret = mAnchor = -1;
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    // A top past the end moves to the last visible item.
    if (mTopItem >= count && count > 0)
        mTopItem = GetVisibleItemFromEnd(0) < 0 ? 0 : GetVisibleItemFromEnd(0);
    EnsureRowControls();
    UpdateItemControls(i);
    // The maximum is measured again only if the removed item was the widest.
    if (width == mMaxItemWidth)
        RecalcMaxItemWidth();
    if (mDropDownMode)
        SetHeightToContent(GetContentHeight());
    RecalcClientExtent();
    // Keeps the top item shown; an empty list goes back to top 0.
    if (count > 0)
        EnsureItemVisible(std::min(mTopItem, count - 1));
    else
        mTopItem = 0;
    // Returns the remaining count; SetItemCount treats a negative result as failure.
    return count;
}

VxRESULT LListBox::RemoveAllItems()
{
    if (GetItemCount() == 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    // Deselecting first sends the selection notification while the items still exist and brings
    // the selected count to zero.
    DeselectAll();
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
        EraseItemRecord(i);
    // Hidden count and top are reset directly, since the records went without SetItemHidden.
    mHiddenCount = 0;
    mTopItem = 0;
    EnsureRowControls();
    // Every row is refreshed from the top, which blanks and disables each of them.
    UpdateItemControls(0);
    RecalcMaxItemWidth();
    RecalcClientExtent();
    if (mDropDownMode)
        SetHeightToContent(GetContentHeight());
    // Everything that tracks items must be back at its empty value.
    if (mSelectedCount != 0 || GetItemCount() != 0 || mCaret != -1 || mAnchor != -1)
        VX_ASSERT_FALSE();
    return VXR_OK;
}

std::int32_t LListBox::SetItemCount(std::uint32_t count)
{
    const std::uint32_t current = GetItemCount();
    if (count == current)
        return static_cast<std::int32_t>(count);
    const RCPtr<LControl> self(this);
    // Each insert and remove skips extent, width and height work, which is done once below.
    mBulkUpdate = true;
    if (count > current)
    {
        for (std::uint32_t i = current; i < count; ++i)
        {
            // New items have null data and so show empty text.
            if (InsertItem(i, nullptr) < 0)
                break;
        }
    }
    else
    {
        // Removes from the end, so no later item has to move.
        for (std::uint32_t i = current; i-- > count;)
        {
            if (RemoveItem(i) < 0)
                break;
        }
    }
    mBulkUpdate = false;
    RecalcClientExtent();
    RecalcMaxItemWidth();
    if (mDropDownMode)
        SetHeightToContent(GetContentHeight());
    const std::uint32_t reached = GetItemCount();
    // A count that could not be reached returns the negated count reached.
    if (reached != count)
    {
        VX_ASSERT_FALSE();
        return -static_cast<std::int32_t>(reached);
    }
    return static_cast<std::int32_t>(count);
}

// ---- Create parameters -----------------------------------------------------------------

VxRESULT LListBox::ApplyItemCreateParams(const RCPtr<LStringTable>& parameters)
{
    if (parameters.IsNull())
        return VXR_E_INVALIDARG;
    const RCPtr<LControl> self(this);
    // Existing items are dropped: the parameters describe the whole list.
    RemoveAllItems();
    std::map<std::int32_t, Text> texts;
    std::int32_t size = 0;
    // Gaps between indices become empty items; e.g. indices 0 and 3 give four items with texts at
    // 0 and 3.
    for (const auto& [index, value] : CreateParamReader(parameters).ReadIndexed(kItemParamPrefix, kMaxItemParamIndex))
    {
        // A number below 0 or beyond the limit would index before the texts
        // or size the list by a typo: refused.
        if (index < 0)
        {
            VX_ASSERT_FALSE();
            continue;
        }
        if (texts.count(index) != 0)
            VX_ASSERT_FALSE(); // the later one wins
        texts[index] = value;
        size = std::max(size, index + 1);
    }
    mBulkUpdate = true;
    SetItemCount(static_cast<std::uint32_t>(size));
    for (std::int32_t i = 0; i < size; ++i)
    {
        const auto found = texts.find(i);
        SetItemText(static_cast<std::uint32_t>(i), found == texts.end() ? Text() : found->second);
    }
    // Extent, width and height are settled once for the whole list.
    mBulkUpdate = false;
    RecalcClientExtent();
    RecalcMaxItemWidth();
    if (mDropDownMode)
        SetHeightToContent(GetContentHeight());
    return VXR_OK;
}

// ---- Keys ---------------------------------------------------------------------------------

void LListBox::SelectFromKey(std::int32_t from, std::int32_t step, bool extend)
{
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    // Walks from 'from' in the direction of step, skipping items that cannot be selected, and acts
    // on the first it finds. With extend in multi-select it adds from the anchor (or from the item
    // when there is none), else it replaces the selection. Nothing happens when none is found.
    for (std::int32_t i = from; i >= 0 && i < count; i += step)
    {
        if (!IsItemSelectable(i))
            continue;
        if (extend && mMultiSelect)
            SelectRange(mAnchor < 0 ? i : mAnchor, i, false);
        else
            SelectRange(i, -1, true);
        return;
    }
}

VxRESULT LListBox::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    const std::uint32_t code = key->key.code;
    // Matches key and modifiers exactly, so Up with Ctrl is not Up.
    const auto is = [code](int virtualKey, std::uint32_t modifiers) {
        return code == KeyCode(virtualKey, modifiers).code;
    };
    const auto toBar = [&key](const RCPtr<LScrollbar>& bar) {
        if (!bar.IsNull())
            bar->OnKey(key);
    };
    if (is(Vk::kUp, 0) || is(Vk::kUp, kModifierShift))
    {
        // With no caret (-1) or the caret on the first item, Up does nothing.
        if (mCaret > 0)
            SelectFromKey(mCaret - 1, -1, is(Vk::kUp, kModifierShift));
    }
    else if (is(Vk::kDown, 0) || is(Vk::kDown, kModifierShift))
    {
        // Down with no caret starts at item 0, since -1 + 1 is 0.
        SelectFromKey(mCaret + 1, 1, is(Vk::kDown, kModifierShift));
    }
    else if (is(Vk::kLeft, 0) || is(Vk::kRight, 0))
        toBar(GetHorizontalBar());
    else if (is(Vk::kPageUp, 0) || is(Vk::kPageDown, 0))
        toBar(GetVerticalBar());
    else if (is(Vk::kHome, 0) || is(Vk::kEnd, 0))
    {
        // Home and End reach both bars, each taking the key for its own axis.
        toBar(GetHorizontalBar());
        toBar(GetVerticalBar());
    }
    else if (is(Vk::kReturn, 0))
    {
        // Return activates the caret's item, if there is one.
        if (mCaret >= 0)
            ActivateItem(mCaret);
    }
    else
        return VXR_NOTHING_DONE;
    return VXR_OK;
}

// ---- Sorting ------------------------------------------------------------------------------

VxRESULT LListBox::SortItems(std::uint32_t start, std::uint32_t count)
{
    if (count == 0)
        return VXR_NOTHING_DONE;
    const std::uint32_t total = GetItemCount();
    // Written as count > total - start so start + count cannot overflow.
    if (start > total || count > total - start)
        return VXR_E_INVALIDARG;
    struct Entry
    {
        std::uint32_t former;
        Text key;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::uint32_t i = start; i < start + count; ++i)
        entries.push_back(Entry{i, TextOf(GetItem(i).data).ToLower()});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::strcmp(a.key.GetCString(), b.key.GetCString()) < 0;
    });
    // Maps an index from its old place to its new one; indices outside the sorted range stay as
    // they are.
    const auto follow = [&](std::int32_t& index) {
        if (index < static_cast<std::int32_t>(start) || index >= static_cast<std::int32_t>(start + count))
            return;
        for (std::uint32_t k = 0; k < count; ++k)
        {
            if (entries[k].former == static_cast<std::uint32_t>(index))
            {
                index = static_cast<std::int32_t>(start + k);
                return;
            }
        }
    };
    // Done before the swaps, while each entry still names its record's old place.
    follow(mAnchor);
    follow(mCaret);
    // Position l takes the record that was at f; the record that sat at l
    // now sits at f, which a later entry must then name.
    for (std::uint32_t l = start; l < start + count; ++l)
    {
        // E.g. formers [2,0,1] over A,B,C: l=0 swaps 0 and 2 (C,B,A) and the entry naming 0 now
        // names 2; l=1 swaps 1 and 2 (C,A,B); l=2 has nothing to do.
        const std::uint32_t f = entries[l - start].former;
        if (f != l)
        {
            if (SwapItems(l, f) < 0)
                VX_ASSERT_FALSE();
            for (std::uint32_t k = l - start + 1; k < count; ++k)
            {
                if (entries[k].former == l)
                {
                    entries[k].former = f;
                    break;
                }
            }
        }
    }
    // Any shown item may have moved, so rows refresh from the top; the selected count is unchanged
    // because flags moved with their records.
    UpdateItemControls(mTopItem);
    if (mCaret >= 0)
        EnsureItemVisible(mCaret);
    return VXR_OK;
}

VxRESULT LListBox::SortAllItems()
{
    if (SortItems(0, GetItemCount()) < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    return VXR_NOTHING_DONE;
}

// ---- Hidden items --------------------------------------------------------------------------

VxRESULT LListBox::SetItemHidden(std::uint32_t index, bool hidden)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    ListItemState& item = GetItem(index);
    // No change returns VXR_NOTHING_DONE and leaves the count alone.
    if (item.hidden == hidden)
        return VXR_NOTHING_DONE;
    item.hidden = hidden;
    if (hidden)
        ++mHiddenCount;
    else if (mHiddenCount > 0)
        --mHiddenCount;
    if (!hidden)
        return VXR_OK;
    const RCPtr<LControl> self(this);
    const std::int32_t i = static_cast<std::int32_t>(index);
    // A hidden item cannot stay selected, so it is deselected, with a notification if it was
    // selected.
    DeselectItem(i);
    if (i == mTopItem)
    {
        // The first row needs an item it can show now: waiting for a scroll
        // change leaves the list empty when the offset does not move.
        std::int32_t top = GetNextVisibleItem(i);
        // The next visible item is tried first, then the previous; e.g. top 4 hidden with 5 hidden
        // and 3 visible gives 3.
        if (top < 0)
            top = GetPreviousVisibleItem(i);
        mTopItem = top < 0 ? 0 : top;
        if (top >= 0)
        {
            UpdateItemControls(mTopItem);
            EnsureItemVisible(mTopItem);
        }
    }
    return VXR_OK;
}

std::uint32_t LListBox::CountVisibleBefore(std::uint32_t index)
{
    index = std::min(index, GetItemCount());
    // Without hidden items every index before is visible; e.g. with item 1 hidden,
    // CountVisibleBefore(3) is 2.
    if (mHiddenCount == 0)
        return index;
    std::uint32_t visible = 0;
    for (std::uint32_t i = 0; i < index; ++i)
        visible += GetItem(i).hidden ? 0 : 1;
    return visible;
}

std::int32_t LListBox::GetVisibleItemFromEnd(std::uint32_t k)
{
    const std::uint32_t count = GetItemCount();
    // k counts from the end with 0 the last visible item; -1 when fewer than k + 1 items are
    // visible.
    if (mHiddenCount == 0)
        return k < count ? static_cast<std::int32_t>(count - 1 - k) : -1;
    for (std::uint32_t i = count; i-- > 0;)
    {
        if (GetItem(i).hidden)
            continue;
        if (k == 0)
            return static_cast<std::int32_t>(i);
        --k;
    }
    return -1;
}

std::int32_t LListBox::GetFirstVisibleItem()
{
    // Starting after -1 searches from item 0.
    return GetNextVisibleItem(-1);
}

std::int32_t LListBox::GetPreviousVisibleItem(std::int32_t index)
{
    // Starts just below index, clamped to the count, so an index past the end searches from the
    // last item.
    for (std::int32_t i = std::min(index, static_cast<std::int32_t>(GetItemCount())) - 1; i >= 0; --i)
    {
        if (!GetItem(static_cast<std::uint32_t>(i)).hidden)
            return i;
    }
    return -1;
}

std::int32_t LListBox::GetNextVisibleItem(std::int32_t index)
{
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    // Any index below -1 still starts at item 0.
    for (std::int32_t i = std::max(index + 1, 0); i < count; ++i)
    {
        if (!GetItem(static_cast<std::uint32_t>(i)).hidden)
            return i;
    }
    return -1;
}

std::int32_t LListBox::GetContentHeight()
{
    // Hidden items take no height; e.g. 10 items with 2 hidden and rows 20 high give 160.
    return static_cast<std::int32_t>(GetVisibleItemCount()) * mRowHeight;
}
} // namespace Vx

namespace Vx
{
// ---- Rows ------------------------------------------------------------------------------------

RCPtr<LListBoxItem> LListBox::GetRow(std::uint32_t position) const
{
    return RCPtr<LListBoxItem>(RowPointer(position));
}

LListBoxItem* LListBox::RowPointer(std::uint32_t position) const
{
    // The pool holds child indices in insertion order, not pointers; OnChildRemoved keeps them in
    // step when children leave.
    if (position >= mRowPool.size() || mRowPool[position] >= m_children.GetCount())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    return dynamic_cast<LListBoxItem*>(m_children.GetAt(mRowPool[position], ChildControlList::kInsertionOrder).Get());
}

std::int32_t LListBox::ItemAtRowPosition(std::uint32_t position)
{
    // Without hidden items row p shows item top + p. Otherwise each step skips hidden items, and a
    // result at or past the count means the row shows no item; e.g. top 2 with item 3 hidden puts
    // item 4 in row 1.
    if (mHiddenCount == 0)
        return mTopItem + static_cast<std::int32_t>(position);
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    std::int32_t index = mTopItem;
    for (std::uint32_t step = 0; step < position; ++step)
    {
        ++index;
        while (index < count && GetItem(static_cast<std::uint32_t>(index)).hidden)
            ++index;
    }
    return index;
}

std::int32_t LListBox::GetItemIndexOfControl(const RCPtr<LControl>& row)
{
    // Maps the control to its child index, that to its pool position, and the position to the item
    // it shows; a control not in the pool gives -1.
    const std::int32_t childIndex = GetChildIndex(row, ChildControlList::kInsertionOrder);
    for (std::size_t p = mRowPool.size(); childIndex >= 0 && p-- > 0;)
    {
        if (mRowPool[p] == static_cast<std::uint32_t>(childIndex))
            return ItemAtRowPosition(static_cast<std::uint32_t>(p));
    }
    VX_ASSERT_FALSE();
    return -1;
}

std::int32_t LListBox::GetItemRow(std::int32_t index)
{
    // Items above the top, hidden or out of range have no row; neither do items below the last
    // row.
    if (index < mTopItem || !IsValidIndex(index) || GetItem(static_cast<std::uint32_t>(index)).hidden)
        return -1;
    // Counts the visible items between the top and the item; e.g. top 2 and item 5 with item 3
    // hidden gives 4 - 2 = 2.
    const std::int32_t position = static_cast<std::int32_t>(CountVisibleBefore(static_cast<std::uint32_t>(index)) -
                                                            CountVisibleBefore(static_cast<std::uint32_t>(mTopItem)));
    return position < static_cast<std::int32_t>(mRowPool.size()) ? position : -1;
}

VxRESULT LListBox::UpdateItemControl(std::int32_t index, std::int32_t& position)
{
    // Reports -1 for every case in which no row is touched.
    position = -1;
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    // Items above the top and hidden items have no row to update.
    if (index < mTopItem || (index < count && GetItem(static_cast<std::uint32_t>(index)).hidden))
        return VXR_NOTHING_DONE;
    if (mTopItem < count && GetItem(static_cast<std::uint32_t>(mTopItem)).hidden)
        VX_ASSERT_FALSE();
    std::int32_t p = 0;
    if (mHiddenCount == 0 || index >= count)
    {
        // Past the end every index counts as a row of its own.
        p = index < count ? index - mTopItem
                          : static_cast<std::int32_t>(CountVisibleBefore(static_cast<std::uint32_t>(count)) -
                                                      CountVisibleBefore(static_cast<std::uint32_t>(mTopItem))) +
                                (index - count);
    }
    else
        p = static_cast<std::int32_t>(CountVisibleBefore(static_cast<std::uint32_t>(index)) -
                                      CountVisibleBefore(static_cast<std::uint32_t>(mTopItem)));
    // Indices beyond the pool have no row; e.g. 5 items, none hidden, top 3: index 6 lands on row
    // 5 - 3 + 1 = 3.
    if (p >= static_cast<std::int32_t>(mRowPool.size()))
        return VXR_NOTHING_DONE;
    const RCPtr<LListBoxItem> row = GetRow(static_cast<std::uint32_t>(p));
    if (row.IsNull())
        return VXR_NOTHING_DONE;
    position = p;
    // An index past the end blanks the row and disables it, so rows below the last item show
    // nothing to click.
    const bool present = index < count;
    double value = 0.0;
    bool emphasized = false;
    bool separator = false;
    const ListItemState* const item = present ? &GetItem(static_cast<std::uint32_t>(index)) : nullptr;
    if (item != nullptr)
    {
        value = item->value;
        emphasized = item->emphasized;
        separator = item->separator;
    }
    // The item's text is made once and handed on, not copied into a holder.
    row->SetText(item != nullptr && !separator ? TextOf(item->data) : Text());
    row->SetValue(value);
    row->SetEmphasized(emphasized);
    row->SetEnabled(present);
    row->SetSeparator(separator);
    return VXR_OK;
}

VxRESULT LListBox::UpdateItemControls(std::int32_t from)
{
    if (mRowPool.empty())
        return VXR_NOTHING_DONE;
    // The item of the last pooled row, which may lie past the end so that spare rows get blanked
    // too.
    const std::int32_t last = ItemAtRowPosition(static_cast<std::uint32_t>(mRowPool.size() - 1));
    VxRESULT result = VXR_OK;
    for (std::int32_t i = std::max(from, mTopItem); i <= last; ++i)
    {
        // One row per index from the later of 'from' and the top; the first failure stops the
        // loop.
        result = UpdateItemControl(i);
        if (result < 0)
        {
            VX_ASSERT_FALSE();
            break;
        }
    }
    return result;
}

VxRESULT LListBox::RefreshItem(std::uint32_t index)
{
    // Only an item shown in a row updates it, and the position UpdateItemControl finds must agree
    // with GetItemRow.
    const std::int32_t row = GetItemRow(static_cast<std::int32_t>(index));
    if (row >= 0)
    {
        std::int32_t position = -1;
        UpdateItemControl(static_cast<std::int32_t>(index), position);
        if (position != row)
            VX_ASSERT_FALSE();
    }
    // A drop-down recalculates its extent and height on each refresh.
    if (mDropDownMode)
    {
        RecalcClientExtent();
        SetHeightToContent(GetContentHeight());
    }
    return VXR_OK;
}

std::int32_t LListBox::MeasureItemText(std::uint32_t index)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    // Measured with the first row's font; with no rows the width is 0.
    if (mRowPool.empty())
        return 0;
    const LListBoxItem* const first = RowPointer(0);
    if (first == nullptr)
        return 0;
    const Text text = TextOf(GetItem(index).data);
    // Empty text still takes the margin.
    if (text.IsEmpty())
        return mTextMargin;
    const RCPtr<LMeasurementRenderer> renderer = GetApplicationMeasurementRenderer();
    if (renderer.IsNull())
        return mTextMargin;
    const RectT<float> extent = renderer->MeasureText(text, first->GetFont());
    // Rounded by adding 0.5 before truncating; e.g. text 71.6 wide and margin 8 give 80.
    return static_cast<std::int32_t>(extent.width + 0.5f + static_cast<float>(mTextMargin));
}

VxRESULT LListBox::RecalculateItemHeight(const RCPtr<LListBoxItem>& row)
{
    if (row.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    const RCPtr<LControl> self(this);
    const double width = m_bounds.width;
    // mTextMargin is the row's width laid out with no text; the height is then taken with a fixed
    // sample text in place, and the saved text goes back after.
    const Text saved = row->GetText();
    row->SetTextAndLayout(Text(), true);
    mTextMargin = RoundHalfAwayFromZero(row->GetBounds().width);
    row->SetTextAndLayout(Text("{WXyg|}"), true);
    mRowHeight = RoundHalfAwayFromZero(row->GetBounds().height);
    if (mRowHeight < 1)
    {
        // Rows of no height would make every row count endless.
        VX_ASSERT_FALSE();
        mRowHeight = 14;
    }
    row->SetTextAndLayout(saved, true);
    // A list that sizes itself to its items never becomes narrower than the
    // skin made it, unless the skin gave it a minimum of its own.
    LLayoutDescriptor::LimitSpec minimum;
    LLayoutDescriptor::LimitSpec maximum;
    if (IsAutoWidth() && GetAxisSizeLimits(0, minimum, maximum) >= 0 && minimum.abs == 0.0)
    {
        minimum.abs = std::trunc(width);
        SetAxisSizeLimits(0, minimum, maximum);
    }
    if (mDropDownMode)
        SetHeightToContent(static_cast<double>(mRowHeight) * std::max<std::uint32_t>(GetItemCount(), 1u));
    // EnsureRowControls makes no rows until this is set.
    mRowHeightMeasured = true;
    return VXR_OK;
}

double LListBox::GetRowTop(std::uint32_t position) const
{
    // Zero for a position outside the pool or a missing row.
    if (position >= mRowPool.size())
        return 0.0;
    const LListBoxItem* const row = RowPointer(position);
    return row == nullptr ? 0.0 : row->GetBounds().y;
}

double LListBox::GetRowBottom(std::uint32_t position) const
{
    // Zero for a position outside the pool or a missing row.
    if (position >= mRowPool.size())
        return 0.0;
    const LListBoxItem* const row = RowPointer(position);
    return row == nullptr ? 0.0 : row->GetBounds().y + row->GetBounds().height;
}

VxRESULT LListBox::EnsureRowControls()
{
    // The flag stops reentry while rows are made and during teardown, and applying a descriptor
    // makes no rows until it ends.
    if (mFillingRows || mApplyingDescriptor)
        return VXR_OK;
    // No rows before the row height is measured or without a template to clone.
    if (!mRowHeightMeasured || mTemplateDescriptor.IsNull())
        return VXR_NOTHING_DONE;
    const RCPtr<LControl> self(this);
    mFillingRows = true;
    const RectT<double> look = GetLookBounds(-1);
    // Rows are added until the last one's bottom reaches the viewport's bottom in content
    // coordinates; e.g. a viewport at 0 that is 100 high with offset 40 needs rows down to 140.
    const double bottom = look.y + look.height + m_scrollOffset.y;
    while (true)
    {
        // An empty pool counts as a bottom of 0.
        const double last = mRowPool.empty() ? 0.0 : GetRowBottom(static_cast<std::uint32_t>(mRowPool.size() - 1));
        if (last >= bottom)
            break;
        const std::size_t before = mRowPool.size();
        CreateItemControl();
        // A row that could not be made, or one of no height, would loop.
        if (mRowPool.size() == before || GetRowBottom(static_cast<std::uint32_t>(mRowPool.size() - 1)) <= last)
            break;
    }
    mFillingRows = false;
    return VXR_OK;
}

void LListBox::AdoptRow(const RCPtr<LListBoxItem>& row)
{
    // Every pooled row, made here or taken from the skin, reports presses, releases, left-drag and
    // hover changes to this list, and takes the current drop-down mode and drag threshold.
    const RCPtr<LNotificationDistributor> source(row);
    RegisterHandlerOrAssert(mHandler, &LListBox::OnRowMouseDown, source, Nid::kMouseDown);
    RegisterHandlerOrAssert(mHandler, &LListBox::OnRowMouseUp, source, Nid::kMouseUp);
    RegisterHandlerOrAssert(mHandler, &LListBox::OnRowLeftDragConditionChange, source, Nid::kLeftDragConditionChange);
    RegisterHandlerOrAssert(mHandler, &LListBox::OnRowHoverConditionChange, source, Nid::kHoverConditionChange);
    row->SetForwardCapture(mDropDownMode);
    row->SetDragThreshold(mRowDragThreshold);
}

VxRESULT LListBox::CreateItemControl()
{
    IControlHost* const host = GetControlHost();
    if (host == nullptr || host->GetControlFactory().IsNull() || mTemplateDescriptor.IsNull() ||
        mTemplateDescriptor->GetLayout().IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LControl> self(this);
    RCPtr<LLayoutDescriptor> layout;
    // Each row gets its own clone of the template's layout. Rows are docked on Y and stacked: the
    // first under the client top, each later one under the row before it, named.
    mTemplateDescriptor->GetLayout()->Clone(layout);
    layout->YPlacementAnchor = 0.0f;
    layout->YIsDocked = true;
    layout->YPositionAbs = 0.0;
    // Rows clip their text whatever the template says, which the row's tool tip tests for.
    layout->TextOverflowXType = TextOverflowType::Clip;
    if (!mRowPool.empty())
    {
        const RCPtr<LListBoxItem> last = GetRow(static_cast<std::uint32_t>(mRowPool.size() - 1));
        layout->YPositionReference = PositionReference::NamedControl;
        layout->YPositionControlName = last.IsNull() ? Text() : last->GetName();
        layout->YPositionRel = 1.0f;
    }
    else
    {
        layout->YPositionReference = PositionReference::Client;
        layout->YPositionControlName = Text();
        layout->YPositionRel = 0.0f;
    }
    // Names run ItemControl1, ItemControl2 and so on; the next row is placed under the last one by
    // this name.
    const Text name = Text::Format("ItemControl%d", static_cast<int>(mRowPool.size() + 1));
    const RCPtr<LControlDescriptor> descriptor = LControlDescriptor::Create(mTemplateDescriptor, name, layout);
    const RCPtr<LControl> created = host->GetControlFactory()->CreateControl(descriptor, self);
    const RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(created.Get()));
    // A control that is not a row of this list is detached and the pool is left as it was, so
    // EnsureRowControls stops adding.
    if (row.IsNull() || row->GetParent().Get() != this)
    {
        VX_ASSERT_FALSE();
        if (!created.IsNull())
            created->Detach();
        return VXR_E_FAIL;
    }
    AdoptRow(row);
    row->SetUseParentToolTip(true);
    mRowPool.push_back(static_cast<std::uint32_t>(GetChildIndex(created, ChildControlList::kInsertionOrder)));
    // A row added to a list that already places its rows takes their width
    // and place, not the template's.
    PlaceFixedWidthRow(static_cast<std::uint32_t>(mRowPool.size() - 1));
    // The new row is filled with the item at its position, or blanked past the end.
    if (UpdateItemControl(ItemAtRowPosition(static_cast<std::uint32_t>(mRowPool.size() - 1))) < 0)
        VX_ASSERT_FALSE();
    return VXR_OK;
}

VxRESULT LListBox::SetRowDragThreshold(std::int32_t pixels)
{
    // A negative threshold is refused and nothing changes.
    if (pixels < 0)
        return VXR_E_INVALIDARG;
    // Stored for rows made later; existing rows take it below.
    mRowDragThreshold = pixels;
    for (std::uint32_t p = 0; p < GetRowCount(); ++p)
    {
        const RCPtr<LListBoxItem> row = GetRow(p);
        if (!row.IsNull())
            row->SetDragThreshold(pixels);
    }
    return VXR_OK;
}

VxRESULT LListBox::SetItemRowLook(std::int32_t index, std::int32_t look)
{
    // Only for a shown item and a look its row's skin has; the row's next UpdateLook replaces it.
    const std::int32_t position = GetItemRow(index);
    if (position < 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LListBoxItem> row = GetRow(static_cast<std::uint32_t>(position));
    if (row.IsNull() || !row->HasLook(look))
        return VXR_NOTHING_DONE;
    return row->SetLook(look);
}

VxRESULT LListBox::SetItemRowHoverWithin(std::int32_t index, bool within)
{
    // An item without a row does nothing.
    const std::int32_t position = GetItemRow(index);
    if (position < 0)
        return VXR_NOTHING_DONE;
    const RCPtr<LListBoxItem> row = GetRow(static_cast<std::uint32_t>(position));
    if (row.IsNull())
        return VXR_NOTHING_DONE;
    row->SetHoverHighlight(within);
    return VXR_OK;
}

RectT<double> LListBox::GetItemRect(std::int32_t index)
{
    if (!IsValidIndex(index))
        return RectT<double>{0.0, 0.0, 0.0, 0.0};
    const std::int32_t position = GetItemRow(index);
    // A valid item scrolled away or hidden has no row and gives an empty rectangle.
    if (position < 0)
    {
        VX_ASSERT_FALSE();
        return RectT<double>{0.0, 0.0, 0.0, 0.0};
    }
    const RCPtr<LListBoxItem> row = GetRow(static_cast<std::uint32_t>(position));
    return row.IsNull() ? RectT<double>{0.0, 0.0, 0.0, 0.0} : row->GetBounds();
}

std::uint32_t LListBox::CountFullyVisibleRows()
{
    const RectT<double> look = GetLookBounds(-1);
    const double bottom = m_scrollOffset.y + look.y + look.height;
    std::uint32_t n = 0;
    // Counts rows from the top whose bottom lies within the viewport bottom, stopping at the first
    // that sticks out.
    while (n < mRowPool.size() && GetRowBottom(n) <= bottom)
        ++n;
    return n;
}

bool LListBox::IsLastRowClipped()
{
    const std::uint32_t n = CountFullyVisibleRows();
    if (n >= mRowPool.size())
        return false;
    const RectT<double> look = GetLookBounds(-1);
    const double bottom = m_scrollOffset.y + look.y + look.height;
    // The first row not fully shown is clipped when it starts more than half a pixel above the
    // viewport bottom.
    return bottom - GetRowTop(n) > 0.5;
}

std::int32_t LListBox::GetItemAtPoint(const PointT<int>& point)
{
    const RectT<double> look = GetLookBounds(-1);
    const double x = point.x - look.x;
    const double y = point.y - look.y;
    // The point is in this list's coordinates; outside the look bounds there is no item.
    if (x < 0.0 || y < 0.0 || x >= look.width || y >= look.height)
        return -1;
    // Converted to content coordinates, the frame in which row bounds are compared.
    const double contentX = point.x - look.x + m_scrollOffset.x;
    const double contentY = point.y - look.y + m_scrollOffset.y;
    for (std::size_t p = mRowPool.size(); p-- > 0;)
    {
        const RCPtr<LListBoxItem> row = GetRow(static_cast<std::uint32_t>(p));
        if (row.IsNull())
            continue;
        const RectT<double>& b = row->GetBounds();
        if (contentX >= b.x && contentX < b.x + b.width && contentY >= b.y && contentY < b.y + b.height)
        {
            // The row's own item: hidden items have no row, so they are
            // skipped here as they are on the screen.
            const std::int32_t item = ItemAtRowPosition(static_cast<std::uint32_t>(p));
            // A spare row past the last item gives -1.
            return item < static_cast<std::int32_t>(GetItemCount()) ? item : -1;
        }
    }
    return -1;
}

// ---- Scrolling --------------------------------------------------------------------------

VxRESULT LListBox::OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset)
{
    if (oldOffset.y != newOffset.y)
    {
        const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
        std::int32_t v = 0;
        if (count > 0)
        {
            // Visible rows scrolled past, turned into an index by adding one per hidden item met;
            // e.g. offset 45 and rows 20 give 2, and with item 1 hidden, 3.
            v = static_cast<std::int32_t>(std::max(0.0, newOffset.y) / mRowHeight);
            if (mHiddenCount != 0)
            {
                for (std::int32_t i = 0; i < count && v >= i; ++i)
                {
                    if (GetItem(static_cast<std::uint32_t>(i)).hidden)
                        ++v;
                }
            }
            // A top past the end or on a hidden item goes to the last visible one.
            if (v >= count || GetItem(static_cast<std::uint32_t>(v)).hidden)
                v = GetVisibleItemFromEnd(0);
            if (v < 0)
                v = 0;
        }
        if (v != mTopItem)
        {
            mTopItem = v;
            // Every row is refilled, since each now shows a different item.
            UpdateItemControls(v);
            // The row under the pointer shows another item now: its hover
            // state belongs to the old one.
            const RCPtr<LRootWindow> rootWindow = FindRootWindow();
            const RCPtr<LControl> hovered = rootWindow.IsNull() ? nullptr : rootWindow->GetHoverControl();
            // (Not a row a finger drags: hiding it would end the drag.)
            if (!hovered.IsNull() && hovered->GetParent().Get() == this &&
                dynamic_cast<LListBoxItem*>(hovered.Get()) != nullptr && hovered->IsVisible(false) &&
                !hovered->HoldsCapture())
            {
                hovered->SetVisible(false);
                hovered->SetVisible(true);
            }
        }
    }
    // The base runs after the rows are refilled.
    return LScrollView::OnScrollOffsetChanged(oldOffset, newOffset);
}

VxRESULT LListBox::EnsureItemVisible(std::int32_t index)
{
    const std::int32_t count = static_cast<std::int32_t>(GetItemCount());
    // A negative index becomes a large unsigned value and is refused.
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(count))
        return VXR_E_INVALIDARG;
    // A hidden item gives way to the nearest visible one above, or failing that below.
    while (GetItem(static_cast<std::uint32_t>(index)).hidden && index > 0)
        --index;
    while (GetItem(static_cast<std::uint32_t>(index)).hidden && index < count - 1)
        ++index;
    if (GetItem(static_cast<std::uint32_t>(index)).hidden || mRowPool.empty())
        return VXR_NOTHING_DONE;
    // n is the count of fully shown rows, at least one.
    std::uint32_t n = std::max<std::uint32_t>(CountFullyVisibleRows(), 1u);
    if (n > mRowPool.size())
        VX_ASSERT_FALSE();
    // The top at which the last n visible items fill the rows; e.g. 10 visible items and 4 rows
    // give item 6.
    const std::int32_t maxTop = std::max(GetVisibleItemFromEnd(n - 1), GetFirstVisibleItem());
    std::int32_t top = mTopItem;
    if (index > maxTop)
        top = maxTop;
    else if (index < mTopItem)
        top = index;
    else if (index <= ItemAtRowPosition(n - 1))
        return VXR_OK;
    else
    {
        // An item below the rows: count back n - 1 visible items so it lands on the last full row;
        // e.g. n 4 and index 9, none hidden, give top 6.
        top = index;
        std::uint32_t steps = 0;
        while (steps < n - 1)
        {
            const std::int32_t previous = GetPreviousVisibleItem(top);
            if (previous < 0)
                break;
            top = previous;
            ++steps;
        }
        if (steps < n - 1)
            top = GetFirstVisibleItem();
    }
    if (top == mTopItem)
        return VXR_OK;
    const RCPtr<LControl> self(this);
    const bool dropDown = mDropDownMode;
    mDropDownMode = false;
    // The offset is the visible items above the top times the row height, the inverse of
    // OnScrollOffsetChanged, which then moves the top.
    SetScrollOffset(PointT<double>{
        m_scrollOffset.x, static_cast<double>(CountVisibleBefore(static_cast<std::uint32_t>(top))) * mRowHeight});
    mDropDownMode = dropDown;
    return VXR_OK;
}

VxRESULT LListBox::OnBoundsChanged()
{
    const VxRESULT result = LScrollView::OnBoundsChanged();
    // The centre moved with the width, even where the viewport did not.
    if (mPlacingRows)
        PlaceFixedWidthRows();
    // A taller view may need more rows, and the top is kept in reach.
    EnsureRowControls();
    if (GetItemCount() > 0)
        EnsureItemVisible(mTopItem);
    return result;
}

VxRESULT LListBox::InvalidateChild(const RCPtr<LControl>& child)
{
    const VxRESULT result = LScrollView::InvalidateChild(child);
    // Every child's invalidation tops up the rows.
    EnsureRowControls();
    return result;
}

// ---- Width and extent -----------------------------------------------------------------

bool LListBox::IsAutoWidth() const
{
    // The list widens to its items when the template lets row text expand across.
    return !mTemplateDescriptor.IsNull() && !mTemplateDescriptor->GetLayout().IsNull() &&
           mTemplateDescriptor->GetLayout()->TextOverflowXType == TextOverflowType::Expand;
}

VxRESULT LListBox::RecalcMaxItemWidth()
{
    // Skipped in bulk updates; every item is measured once the update ends.
    if (mBulkUpdate)
        return VXR_NOTHING_DONE;
    std::int32_t widest = 0;
    for (std::uint32_t i = 0; i < GetItemCount(); ++i)
        widest = std::max(widest, MeasureItemText(i));
    return SetMaxItemWidth(widest);
}

VxRESULT LListBox::SetMaxItemWidth(std::int32_t width)
{
    if (mBulkUpdate || width == mMaxItemWidth)
        return VXR_NOTHING_DONE;
    mMaxItemWidth = width;
    RecalcClientExtent();
    if (IsAutoWidth())
        SetWidthToContent(width + GetScrollBarThickness().x);
    return VXR_OK;
}

bool LListBox::HasFixedWidthRows() const
{
    // True without a template layout or when rows size themselves; such rows are placed by this
    // list at the widest item's width.
    return mTemplateDescriptor.IsNull() || mTemplateDescriptor->GetLayout().IsNull() ||
           mTemplateDescriptor->GetLayout()->XSizeReference == SizeReference::Self;
}

VxRESULT LListBox::RecalcClientExtent()
{
    if (mBulkUpdate)
        return VXR_NOTHING_DONE;
    const bool fixedWidth = HasFixedWidthRows();
    // Fixed-width rows give the content the widest item's width; otherwise width 0.
    const double width = fixedWidth ? static_cast<double>(mMaxItemWidth) : 0.0;
    const VxRESULT result = SetClientExtent(PointT<double>{width, static_cast<double>(GetContentHeight())});
    // mPlacingRows turns on after the first successful extent change and stays on.
    if (fixedWidth && result == VXR_OK)
        mPlacingRows = true;
    if (fixedWidth && mPlacingRows)
        PlaceFixedWidthRows();
    return result;
}

void LListBox::PlaceFixedWidthRows()
{
    const RCPtr<LControl> self(this);
    for (std::uint32_t p = 0; p < GetRowCount(); ++p)
    {
        // A missing row is skipped so the others are still placed.
        if (RowPointer(p) == nullptr)
        {
            VX_ASSERT_FALSE();
            continue;
        }
        PlaceFixedWidthRow(p);
    }
}

bool LListBox::PlaceFixedWidthRow(std::uint32_t position)
{
    if (!mPlacingRows || !HasFixedWidthRows())
        return false;
    // The end of a bulk update places every row at the final width.
    if (mBulkUpdate)
        return true;
    const RCPtr<LListBoxItem> row = GetRow(position);
    if (row.IsNull())
        return false;
    // Where the layout would centre the row in the client area.  A row
    // wider than the viewport starts at the client area's left edge: the
    // extent is as wide as the row, so the horizontal scroll then reaches
    // its end; centring it would put its start left of any scroll offset.
    const double rowWidth = static_cast<double>(mMaxItemWidth);
    const double centred = RoundHalfAwayFromZero<double>(0.5 * GetLookBounds(-1).width) - 0.5 * rowWidth;
    const double viewport = GetDragBounds(nullptr).width;
    // E.g. look and viewport 300 wide: rows 200 wide give centred 50 and left 50; rows 400 wide
    // give centred -50, capped at -100, and left 0.
    const double left = std::max(0.0, std::min(centred, viewport - rowWidth));
    // The indent is clamped into the row and shortens it by as much, so its right edge stays.
    const double indent = std::clamp(GetRowIndent(position), 0.0, rowWidth);

    LLayoutDescriptor::PositionSpec placed;
    LLayoutDescriptor::SizeSpec size;
    // A failed read leaves the row where it is.
    if (row->GetAxisPlacement(0, placed, size) < 0)
        return false;
    LLayoutDescriptor::PositionSpec wanted = placed;
    wanted.anchor = 0.0f;
    wanted.reference = PositionReference::Client;
    wanted.controlName = Text();
    wanted.rel = 0.0f;
    wanted.abs = left + indent;
    LLayoutDescriptor::SizeSpec sized;
    sized.reference = SizeReference::Self;
    sized.rel = 0.0f;
    sized.abs = rowWidth - indent;
    // Laying a row out again costs a layout run: only changes are written.
    if (wanted != placed || sized != size)
        row->SetAxisPlacement(0, wanted, sized);
    return true;
}

VxRESULT LListBox::OnClientAreaChanged()
{
    const VxRESULT result = LScrollView::OnClientAreaChanged();
    // The client area moved or resized, so rows are centred again.
    if (mPlacingRows)
        PlaceFixedWidthRows();
    return result;
}

VxRESULT LListBox::SetWidthToContent(double width)
{
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    const VxRESULT read = GetAxisPlacement(0, position, size);
    if (read < 0)
        return read;
    size.reference = SizeReference::Self;
    size.controlName = Text();
    size.rel = 0.0f;
    // Outer width is the frame around the look plus the content; e.g. bounds 210, look 200 and
    // content 136 give 146.
    size.abs = RoundHalfAwayFromZero<double>(m_bounds.width - GetLookBounds(-1).width + width);
    return SetAxisPlacement(0, position, size);
}

VxRESULT LListBox::SetHeightToContent(double height)
{
    if (mBulkUpdate)
        return VXR_NOTHING_DONE;
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    const VxRESULT read = GetAxisPlacement(1, position, size);
    if (read < 0)
        return read;
    size.reference = SizeReference::Self;
    size.controlName = Text();
    size.rel = 0.0f;
    // Outer height is the frame around the look plus the content, as for the width.
    size.abs = RoundHalfAwayFromZero<double>(m_bounds.height - GetLookBounds(-1).height + height);
    return SetAxisPlacement(1, position, size);
}

void LListBox::SnapHeightToRows()
{
    const double frame = std::trunc(m_bounds.height - GetLookBounds(-1).height);
    const auto snap = [this, frame](double value) {
        // Rounds a height down to whole rows above the frame, but never below one row; e.g. frame
        // 4, rows 20 and 95 give 4 + 20 * 4 = 84.
        return std::max(frame + mRowHeight, frame + mRowHeight * std::trunc((value - frame) / mRowHeight));
    };
    LLayoutDescriptor::LimitSpec minimum;
    LLayoutDescriptor::LimitSpec maximum;
    if (GetAxisSizeLimits(1, minimum, maximum) >= 0)
    {
        if (maximum.abs > frame)
            maximum.abs = snap(maximum.abs);
        if (minimum.abs > frame)
            minimum.abs = snap(minimum.abs);
        // Limits are written only when at least one was set.
        if (maximum.abs > 0.0 || minimum.abs > 0.0)
            SetAxisSizeLimits(1, minimum, maximum);
    }
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    // An explicit height is snapped too, but only when one is set.
    if (GetAxisPlacement(1, position, size) >= 0 && size.abs > 0.0)
    {
        size.abs = std::max(frame + mRowHeight, frame + mRowHeight * std::trunc(size.abs / mRowHeight));
        SetAxisPlacement(1, position, size);
    }
}

VxRESULT LListBox::OnScrollBarVisibilityChanged(int axis)
{
    // When the vertical bar shows or hides, an auto-width list resizes for it.
    if (axis == 1 && IsAutoWidth())
        SetWidthToContent(mMaxItemWidth + GetScrollBarThickness().x);
    return VXR_OK;
}

// ---- Creation and the skin ---------------------------------------------------------------

VxRESULT LListBox::Initialize()
{
    const VxRESULT result = LScrollView::Initialize();
    const RCPtr<LControl> self(this);
    // The handler table must exist before any row registers with it in AdoptRow.
    mHandler = MakeHandlerTable(this);
    if (result >= 0)
        SetAutoClientExtent(0, 0, 0);
    // The template's descriptor is kept for making rows; the template itself is measured and
    // detached, so it never becomes a row, and items come from the create parameters.
    const RCPtr<LListBoxItem> templateRow = FindPart<LListBoxItem>(*this, kTemplatePart);
    if (!templateRow.IsNull())
    {
        mTemplateDescriptor = templateRow->GetDescriptor();
        RecalculateItemHeight(templateRow);
        templateRow->Detach();
        mVerticalItemMode = 1;
        mItemHeight = mRowHeight;
        UpdateScrollBarRanges();
        ApplyItemCreateParams(GetCreateParams());
        return result;
    }
    // Without a template: the skin's fixed rows, one item each.
    std::uint32_t found = 0;
    // Fixed rows named item1, item2 and so on until the first missing number; each becomes the row
    // and item of that number, with its skin text as the item text.
    for (int n = 1;; ++n)
    {
        const RCPtr<LListBoxItem> row = FindPart<LListBoxItem>(*this, Text::Format("item%d", n).GetCString());
        if (row.IsNull())
            break;
        // Only the first fixed row is measured, and its height stands for all.
        if (n == 1)
            RecalculateItemHeight(row);
        mRowPool.push_back(static_cast<std::uint32_t>(GetChildIndex(row, ChildControlList::kInsertionOrder)));
        InsertItemRecord(static_cast<std::uint32_t>(n - 1));
        SetItemText(static_cast<std::uint32_t>(n - 1), row->GetText());
        AdoptRow(row);
        ++found;
    }
    if (found > 0)
    {
        UpdateItemControls(0);
        if (mDropDownMode)
            SetHeightToContent(GetContentHeight());
        RecalcClientExtent();
        if (mSorted)
            SortAllItems();
    }
    return result;
}

VxRESULT LListBox::AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    // A null child with the template's descriptor stores the descriptor and makes a row only to
    // measure it, then detaches it.
    if (child.IsNull())
    {
        if (descriptor.IsNull() || descriptor->GetName() != kTemplatePart)
        {
            VX_ASSERT_FALSE();
            return VXR_E_FAIL;
        }
        mTemplateDescriptor = descriptor;
        IControlHost* const host = GetControlHost();
        if (host != nullptr && !host->GetControlFactory().IsNull())
        {
            const RCPtr<LControl> made = host->GetControlFactory()->CreateControl(descriptor, RCPtr<LControl>(this));
            const RCPtr<LListBoxItem> templateRow(dynamic_cast<LListBoxItem*>(made.Get()));
            if (!templateRow.IsNull())
                RecalculateItemHeight(templateRow);
            if (!made.IsNull())
                made->Detach();
        }
        return VXR_OK;
    }
    if (dynamic_cast<LListBoxItem*>(child.Get()) != nullptr)
    {
        const char* name = child->GetName().GetCString();
        // A row named other than itemN asserts and is attached as a plain child below.
        if (std::strncmp(name, "item", 4) != 0)
            VX_ASSERT_FALSE();
        else
        {
            const long n = std::strtol(name + 4, nullptr, 10);
            const VxRESULT attached = LControl::AttachChild(child, descriptor);
            // Row N takes pool entry N, keeping the pool in name order.
            if (n >= 1 && static_cast<std::size_t>(n - 1) < mRowPool.size())
                mRowPool[static_cast<std::size_t>(n - 1)] =
                    static_cast<std::uint32_t>(GetChildIndex(child, ChildControlList::kInsertionOrder));
            else
                VX_ASSERT_FALSE();
            return attached;
        }
    }
    return LControl::AttachChild(child, descriptor);
}

VxRESULT LListBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // The template is cleared and row making held off while the descriptor applies, since
    // AttachChild may store a new template meanwhile.
    mApplyingDescriptor = true;
    mTemplateDescriptor = nullptr;
    const VxRESULT result = LScrollView::ApplyDescriptor(descriptor);
    mApplyingDescriptor = false;
    // Rows are topped up and refreshed once the new template is in place.
    EnsureRowControls();
    UpdateItemControls(mTopItem);
    if (IsCreated())
        RecalcMaxItemWidth();
    return result;
}

VxRESULT LListBox::OnChildRemoved(const RCPtr<LControl>& child, std::int32_t formerIndex)
{
    if (dynamic_cast<LListBoxItem*>(child.Get()) != nullptr && !mRowPool.empty() && formerIndex >= 0)
    {
        // Only rows of the pool leave it; a template or another item does
        // not shorten the pool.
        const auto found = std::find(mRowPool.begin(), mRowPool.end(), static_cast<std::uint32_t>(formerIndex));
        if (found != mRowPool.end())
            mRowPool.erase(found);
        // Indices above the removed child shift down by one, so entries keep naming the same rows.
        for (std::uint32_t& entry : mRowPool)
        {
            if (entry > static_cast<std::uint32_t>(formerIndex))
                --entry;
        }
    }
    else if (!mRowPool.empty() && formerIndex >= 0)
    {
        // Another child leaving still shifts the indices above it.
        for (std::uint32_t& entry : mRowPool)
        {
            if (entry > static_cast<std::uint32_t>(formerIndex))
                --entry;
        }
    }
    return LScrollView::OnChildRemoved(child, formerIndex);
}

VX_NOTIFICATION_HANDLER_CHAIN(LListBox, LScrollView, mHandler, IsCreated())

// ---- Pointer ----------------------------------------------------------------------------------

NotificationHandlerResultCode LListBox::OnRowMouseDown(const RCPtr<LNotificationDistributor>& from,
                                                       const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(from.Get()));
    const RCPtr<LMouseButtonParam> param = NotificationParam<LMouseButtonParam>(notification);
    if (row.IsNull() || param.IsNull())
        return 0;
    const RCPtr<LControl> self(this);
    if (param->button == 1)
    {
        if (!mDropDownMode)
        {
            const std::int32_t item = GetItemIndexOfControl(RCPtr<LControl>(row));
            // In multi-select a press on an unselected item selects it at once and is remembered
            // in mPressedItem; a press on a selected one is handled at the release.
            if (mMultiSelect)
            {
                if (IsValidIndex(item) && !IsSelectedValue(GetItem(static_cast<std::uint32_t>(item)).value))
                {
                    OnItemClicked(row, param);
                    mPressedItem = item;
                }
            }
            else
                OnItemClicked(row, param);
        }
        else if (row->IsEnabled(true))
        {
            const RectT<double> clipped = row->GetClippedBoundsInParent();
            // Moved into this list's coordinates by the row's clipped bounds.
            const PointT<int> point{RoundHalfAwayFromZero(param->point.x + clipped.x),
                                    RoundHalfAwayFromZero(param->point.y + clipped.y)};
            const std::int32_t item = GetItemAtPoint(point);
            if (item >= 0 && !IsSelectedValue(GetItem(static_cast<std::uint32_t>(item)).value))
                VX_ASSERT_FALSE();
        }
    }
    else if (param->button == 4 && !mDropDownMode)
        OnItemRightClicked(row, param);
    return 0;
}

NotificationHandlerResultCode LListBox::OnRowMouseUp(const RCPtr<LNotificationDistributor>& from,
                                                     const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(from.Get()));
    const RCPtr<LMouseButtonParam> param = NotificationParam<LMouseButtonParam>(notification);
    if (row.IsNull() || param.IsNull())
        return 0;
    if (param->button == 1 && !mDropDownMode && mMultiSelect)
    {
        const RCPtr<LControl> self(this);
        const std::int32_t item = GetItemIndexOfControl(RCPtr<LControl>(row));
        // Clicks an item that was already selected when pressed; the item selected by this press
        // was handled at the press.
        if (IsValidIndex(item) && IsSelectedValue(GetItem(static_cast<std::uint32_t>(item)).value) &&
            item != mPressedItem)
            OnItemClicked(row, param);
        mPressedItem = -1;
    }
    return 0;
}

void LListBox::OnItemClicked(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& param)
{
    if (mDropDownMode)
        VX_ASSERT_FALSE();
    const std::int32_t i = row.IsNull() ? -1 : GetItemIndexOfControl(RCPtr<LControl>(row));
    if (row.IsNull() || param.IsNull() || !IsValidIndex(i))
    {
        // Rows below the last item show nothing to click.
        if (row.IsNull() || param.IsNull() || i < 0)
            VX_ASSERT_FALSE();
        return;
    }
    const auto toggle = [&]() {
        // Reads the row's value, which mirrors its item's record.
        if (row->GetValue() >= 0.5)
            DeselectItem(i);
        else
            SelectRange(i, i, false);
    };
    // Single select replaces. Multi-select mode 1 reads modifiers: none replaces, Ctrl toggles,
    // Shift selects anchor to item exclusively, both start an additive range at the item. Other
    // modes toggle.
    if (!mMultiSelect)
        SelectRange(i, i, true);
    else if (mMultiSelectMode != 1)
        toggle();
    else
    {
        const bool ctrl = (param->modifiers & kModifierCtrl) != 0;
        const bool shift = (param->modifiers & kModifierShift) != 0;
        if (!ctrl && !shift)
            SelectRange(i, i, true);
        else if (ctrl && !shift)
            toggle();
        else if (shift && !ctrl)
        {
            mCaret = i;
            SelectRange(mAnchor, i, true);
        }
        else
        {
            mAnchor = mCaret = i;
            SelectRange(i, i, false);
        }
    }
    // The double-click notification follows the selection change.
    if (param->doubleClick)
        Send(Nid::kItemDoubleClicked, nullptr);
}

void LListBox::OnItemRightClicked(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& param)
{
    if (mDropDownMode)
        VX_ASSERT_FALSE();
    const std::int32_t i = row.IsNull() ? -1 : GetItemIndexOfControl(RCPtr<LControl>(row));
    if (!IsValidIndex(i) || param.IsNull() || param->doubleClick)
        return;
    // Sends the item index in a holder; a double right click sends nothing.
    Send(Nid::kItemRightClick, RCPtr<LRefCountedObject>(new LHolder<int>(i)));
}

void LListBox::SendItemConditions(const char* id, const RCPtr<LListBoxItem>& row, const RCPtr<LConditionsParam>& param)
{
    // Passes on the row's conditions with its item index, current look and whether it is hovered.
    const std::int32_t item = GetItemIndexOfControl(RCPtr<LControl>(row));
    const bool over = (row->ComputeConditions() & kHover) != 0;
    Send(id, RCPtr<LRefCountedObject>(new LItemConditionsParam(param->previous, param->current, param->point, item,
                                                               row->GetFirstVisibleLookIndex(), over)));
}

NotificationHandlerResultCode LListBox::OnRowHoverConditionChange(const RCPtr<LNotificationDistributor>& from,
                                                                  const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(from.Get()));
    const RCPtr<LConditionsParam> param = NotificationParam<LConditionsParam>(notification);
    if (row.IsNull() || param.IsNull() || !row->IsEnabled(true))
        return 0;
    const RCPtr<LControl> self(this);
    // In drop-down mode the selection follows the pointer: entering a row selects its item
    // exclusively, while spare rows past the end do nothing.
    if (mDropDownMode && (param->current & kHoverOrHighlight) != 0 && (param->previous & kHoverOrHighlight) == 0)
    {
        const std::int32_t i = GetItemIndexOfControl(RCPtr<LControl>(row));
        if (i < 0)
            VX_ASSERT_FALSE();
        else if (IsValidIndex(i))
            SelectRange(i, -1, true);
    }
    SendItemConditions(Nid::kItemHoverConditionChange, row, param);
    return 0;
}

NotificationHandlerResultCode LListBox::OnRowLeftDragConditionChange(const RCPtr<LNotificationDistributor>& from,
                                                                     const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(from.Get()));
    const RCPtr<LConditionsParam> param = NotificationParam<LConditionsParam>(notification);
    if (row.IsNull() || param.IsNull() || !row->IsEnabled(true))
        return 0;
    const RCPtr<LControl> self(this);
    // A press on a row may become a finger's drag: the content follows it
    // (without a fling, whose inertia would run on the row).  The base
    // starts the drag after this notification.  Sideways too while the
    // content has a width, which bounds that scroll.
    if (!mDropDownMode && (param->current & kLeftPressed) != 0 && (param->previous & kLeftPressed) == 0)
        row->SetDragMode(7, GetClientExtent().x > 0.0 ? 3u : 2u);
    SendItemConditions(Nid::kItemLeftDragConditionChange, row, param);
    return 0;
}

VxRESULT LListBox::OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param)
{
    // Only while a drop-down holds the capture with a left drag.
    if (!mDropDownMode || m_capture == 0 || m_leftDragging == 0 || param.IsNull())
        return VXR_OK;
    const RCPtr<LControl> self(this);
    const std::int32_t item = GetItemAtPoint(param->point);
    if (item >= 0)
    {
        // The item under the pointer is selected if it can be; off every item the selection is
        // cleared.
        if (IsItemSelectable(item))
            SelectRange(item, -1, true);
    }
    else
        DeselectAll();
    return VXR_OK;
}

VxRESULT LListBox::OnLeftButtonUp(const RCPtr<LMouseButtonParam>& param)
{
    if (!mDropDownMode || param.IsNull())
        return VXR_OK;
    const RCPtr<LControl> self(this);
    const std::int32_t item = GetItemAtPoint(param->point);
    // A release over an item activates it, which also hides the drop-down.
    if (item >= 0)
    {
        if (m_parent.IsNull())
            VX_ASSERT_FALSE();
        else
            ActivateItem(item);
    }
    return VXR_OK;
}

VxRESULT LListBox::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    const VxRESULT result = LScrollView::OnActivate(conditions);
    if (conditions.IsNull())
        return result;
    const std::uint32_t changed = conditions->previous ^ conditions->current;
    if ((changed & (kHasFocus | kEnabled)) != 0)
    {
        // Own look 1 when disabled, 2 when focused, else 0; a look the skin lacks falls back to 0.
        std::int32_t look = !IsEnabled(true) ? 1 : HasOwnFocus() ? 2 : 0;
        if (look >= static_cast<std::int32_t>(GetLookCount()))
            look = 0;
        if (GetLookCount() > 0 && GetFirstVisibleLookIndex() != look)
            SetLook(look);
    }
    return result;
}
} // namespace Vx
