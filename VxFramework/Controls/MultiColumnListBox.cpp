/*
 * Implements a table whose columns are separate list boxes that are kept in step with each other.
 * Row edits go to every column. Reads, counts, caret, emphasis and row height come from the first
 * column. Initialize finds the numbered column and header parts, registers handlers for their
 * notifications and docks them vertically; OnCreated then sets scroll ranges and column size
 * limits. Column notifications mirror selection and hover across the columns and are re-sent as
 * the table's own. The first column's scrolling and extent drive the panel. mSyncingSelection and
 * mSyncingScroll stop the table from mirroring changes that it makes itself.
 */
#include "VxFramework/Controls/MultiColumnListBox.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Vx
{
namespace
{
using TextItem = LWrapperStringable<LControl::Text, &StringToString>;

// A function-local static gives GetItemDataRef a reference it can return on bad input without it
// dangling.
const RCPtr<LRefCountedObject>& NullData()
{
    static const RCPtr<LRefCountedObject> none;
    return none;
}

// Shared empty text, so that GetItemTextRef can return a reference on bad input or for non-text
// data.
const LControl::Text& EmptyText()
{
    static const LControl::Text none;
    return none;
}

// Sort keys are lowered byte by byte, so sorting ignores case; the unsigned char cast keeps
// negative chars out of std::tolower.
std::string Lowered(const LControl::Text& text)
{
    std::string lowered(text.GetCString());
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// Docks the control's vertical position, so that the table's vertical
// scrolling leaves it in place.
void DockVertically(LControl& control)
{
    // Reads the current placement on axis 1 and changes only the docked flag, keeping the rest of
    // the position and the size. If the read fails, it asserts and leaves the control untouched.
    LLayoutDescriptor::PositionSpec position;
    LLayoutDescriptor::SizeSpec size;
    if (control.GetAxisPlacement(1, position, size) < 0)
    {
        VX_ASSERT_FALSE();
        return;
    }
    position.docked = true;
    control.SetAxisPlacement(1, position, size);
}
} // namespace

// The columns and headers are not known yet; Initialize finds them by part name.
LMultiColumnListBox::LMultiColumnListBox(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

// Drops the table's references to its columns, headers and handler table.
LMultiColumnListBox::~LMultiColumnListBox()
{
    mColumns.clear();
    mHeaders.clear();
    mHandler = nullptr;
}

RCPtr<LListBox> LMultiColumnListBox::GetColumn(std::uint32_t column) const
{
    // Gives null for a column index at or past the column count.
    return IsValidColumn(column) ? mColumns[column] : nullptr;
}

bool LMultiColumnListBox::IsNextSortAscending(std::uint32_t column) const
{
    // mSortAscending is sized only in Initialize, so before that, and for any out-of-range column,
    // this is false.
    return column < mSortAscending.size() && mSortAscending[column];
}

// ---- Rows --------------------------------------------------------------------------------

std::uint32_t LMultiColumnListBox::GetItemCount()
{
    // The first column's count stands for the whole table. Without columns this asserts and
    // returns 0, so no item passes IsValidItem.
    if (mColumns.empty())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return mColumns.front()->GetItemCount();
}

std::int32_t LMultiColumnListBox::GetCaret()
{
    if (mColumns.empty())
    {
        VX_ASSERT_FALSE();
        return -1;
    }
    // The caret comes from the first column and must be a valid row; a negative caret also asserts
    // and gives -1.
    const std::int32_t caret = mColumns.front()->GetCaret();
    if (caret < 0 || static_cast<std::uint32_t>(caret) >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return -1;
    }
    return caret;
}

const Array<unsigned int>& LMultiColumnListBox::GetSelectedIndices()
{
    // A static empty array lets the failure path return a reference.
    static const Array<unsigned int> none;
    if (mColumns.empty())
    {
        VX_ASSERT_FALSE();
        return none;
    }
    return mColumns.front()->GetSelectedIndices();
}

std::int32_t LMultiColumnListBox::GetMultiSelectMode()
{
    if (mColumns.empty())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    return mColumns.front()->GetMultiSelectMode();
}

// Only the first column is asked; SetItemEmphasized keeps all columns alike.
bool LMultiColumnListBox::IsItemEmphasized(std::uint32_t item)
{
    if (mColumns.empty())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    return mColumns.front()->IsItemEmphasized(item);
}

const RCPtr<LRefCountedObject>& LMultiColumnListBox::GetItemDataRef(std::uint32_t column, std::uint32_t item)
{
    // The item is checked against this column's own count, not the first column's.
    if (!IsValidColumn(column) || item >= mColumns[column]->GetItemCount())
    {
        VX_ASSERT_FALSE();
        return NullData();
    }
    return mColumns[column]->GetItemDataRef(item);
}

LControl::Text LMultiColumnListBox::GetItemText(std::uint32_t column, std::uint32_t item)
{
    if (!IsValidColumn(column) || item >= mColumns[column]->GetItemCount())
    {
        VX_ASSERT_FALSE();
        return Text();
    }
    const RCPtr<LRefCountedObject>& data = mColumns[column]->GetItemDataRef(item);
    // Any data type yields text through ToString; null data gives empty text.
    return data.IsNull() ? Text() : data->ToString();
}

VxRESULT LMultiColumnListBox::GetItemText(std::uint32_t column, std::uint32_t item, Text& out)
{
    if (!IsValidColumn(column) || item >= mColumns[column]->GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    const RCPtr<LRefCountedObject>& data = mColumns[column]->GetItemDataRef(item);
    // Unlike the other overload, this one needs the data object itself to be a Text; any other
    // type fails with VXR_E_INVALIDARG.
    const auto* text = dynamic_cast<const Text*>(data.Get());
    if (text == nullptr)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    out = *text;
    return VXR_OK;
}

const LControl::Text& LMultiColumnListBox::GetItemTextRef(std::uint32_t column, std::uint32_t item)
{
    if (!IsValidColumn(column) || item >= mColumns[column]->GetItemCount())
    {
        VX_ASSERT_FALSE();
        return EmptyText();
    }
    const auto* text = dynamic_cast<const Text*>(mColumns[column]->GetItemDataRef(item).Get());
    // Non-text data gives the shared empty text instead of failing. The reference is valid only
    // while the item keeps that data.
    return text == nullptr ? EmptyText() : *text;
}

VxRESULT LMultiColumnListBox::SetItemData(std::uint32_t column, std::uint32_t item,
                                          const RCPtr<LRefCountedObject>& data)
{
    if (!IsValidColumn(column) || item >= mColumns[column]->GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    return mColumns[column]->SetItemData(item, data);
}

VxRESULT LMultiColumnListBox::SetItemText(std::uint32_t column, std::uint32_t item, const Text& text)
{
    if (!IsValidColumn(column) || item >= mColumns[column]->GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    return mColumns[column]->SetItemText(item, text);
}

VxRESULT LMultiColumnListBox::SetRowData(std::uint32_t item, const std::vector<RCPtr<LRefCountedObject>>& data)
{
    // There must be exactly one entry per column: entry c goes to column c.
    if (!IsValidItem(item) || data.size() != mColumns.size())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // Columns are visited from last to first; with 3 columns, c takes 2, 1, 0, and `c-- > 0` ends
    // without unsigned wrap-around. A failure returns at once, after the higher-index columns have
    // already been set.
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        const VxRESULT result = SetItemData(static_cast<std::uint32_t>(c), item, data[c]);
        if (result < 0)
            return result;
    }
    return VXR_OK;
}

VxRESULT LMultiColumnListBox::SetRowTexts(std::uint32_t item, const std::vector<Text>& texts)
{
    if (!IsValidItem(item) || texts.size() != mColumns.size())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        const VxRESULT result = SetItemText(static_cast<std::uint32_t>(c), item, texts[c]);
        if (result < 0)
            return result;
    }
    return VXR_OK;
}

VxRESULT LMultiColumnListBox::InsertRow(std::uint32_t index, const std::vector<RCPtr<LRefCountedObject>>& data)
{
    // The index may equal the item count, which appends: with 5 rows, index 5 appends and index 6
    // is rejected.
    if (mColumns.empty() || index > GetItemCount() || data.size() != mColumns.size())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        // A failing column returns at once; the higher-index columns already hold the new row.
        const std::int32_t result = mColumns[c]->InsertItem(index, data[c]);
        if (result < 0)
        {
            VX_ASSERT_FALSE();
            return result;
        }
    }
    // A new row changes the content height, so the client extent is recomputed.
    UpdateClientExtent();
    return VXR_OK;
}

VxRESULT LMultiColumnListBox::InsertRowTexts(std::uint32_t index, const std::vector<Text>& texts)
{
    // Each text is wrapped in a TextItem so InsertRow can store it as counted data; InsertRow does
    // the size checks.
    std::vector<RCPtr<LRefCountedObject>> data;
    data.reserve(texts.size());
    for (const Text& text : texts)
        data.emplace_back(new TextItem(text));
    return InsertRow(index, data);
}

VxRESULT LMultiColumnListBox::RemoveRow(std::uint32_t index)
{
    if (mColumns.empty() || index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        const VxRESULT result = mColumns[c]->RemoveItem(index);
        if (result < 0)
        {
            VX_ASSERT_FALSE();
            return result;
        }
    }
    UpdateClientExtent();
    // A positive result carries the new count: removing one of 4 rows returns 3.
    return static_cast<VxRESULT>(GetItemCount());
}

VxRESULT LMultiColumnListBox::SetItemCount(std::uint32_t count)
{
    // There is no column check: with no columns, nothing is set and VXR_OK is returned.
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        const std::int32_t result = mColumns[c]->SetItemCount(count);
        if (result < 0)
        {
            VX_ASSERT_FALSE();
            return result;
        }
    }
    UpdateClientExtent();
    return VXR_OK;
}

VxRESULT LMultiColumnListBox::RemoveAllItems()
{
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        // This returns 1 or 0 rather than the column's own error code.
        if (mColumns[c]->RemoveAllItems() < 0)
        {
            VX_ASSERT_FALSE();
            return 0;
        }
    }
    UpdateClientExtent();
    return 1;
}

VxRESULT LMultiColumnListBox::SelectRange(std::int32_t first, std::int32_t last, bool exclusive)
{
    // What is returned is the result from the last column visited, column 0; with no columns it is
    // VXR_OK.
    VxRESULT result = VXR_OK;
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        result = mColumns[c]->SelectRange(first, last, exclusive);
        if (result < 0)
            return result;
    }
    return result;
}

VxRESULT LMultiColumnListBox::DeselectItem(std::int32_t item)
{
    VxRESULT result = VXR_OK;
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        result = mColumns[c]->DeselectItem(item);
        if (result < 0)
            return result;
    }
    return result;
}

void LMultiColumnListBox::DeselectAll()
{
    // The columns' results are ignored here.
    for (std::size_t c = mColumns.size(); c-- > 0;)
        mColumns[c]->DeselectAll();
}

VxRESULT LMultiColumnListBox::SetItemEmphasized(std::uint32_t item, bool emphasized)
{
    VxRESULT result = VXR_OK;
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        result = mColumns[c]->SetItemEmphasized(item, emphasized);
        if (result < 0)
            return result;
    }
    return result;
}

VxRESULT LMultiColumnListBox::SetAllItemsEmphasized(bool emphasized)
{
    VxRESULT result = VXR_OK;
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        result = mColumns[c]->SetAllItemsEmphasized(emphasized);
        if (result < 0)
            return result;
    }
    return result;
}

void LMultiColumnListBox::SetMultiSelect(bool multiSelect)
{
    for (const RCPtr<LListBox>& column : mColumns)
        column->SetMultiSelect(multiSelect);
}

void LMultiColumnListBox::SetMultiSelectMode(std::int32_t mode)
{
    for (const RCPtr<LListBox>& column : mColumns)
        column->SetMultiSelectMode(mode);
}

VxRESULT LMultiColumnListBox::UpdateClientExtent()
{
    // With no columns there is no width to take, so VXR_NOTHING_DONE is returned.
    if (mColumns.empty())
        return VXR_NOTHING_DONE;
    const RectT<double>& last = mColumns.back()->GetBounds();
    // The width reaches the right edge of the last column, and the height is the first column's
    // content height; a last column at x 200 with width 120 gives width 320.
    return SetClientExtent(PointT<double>{last.x + last.width, mColumns.front()->GetClientExtent().y});
}

// ---- Sorting ------------------------------------------------------------------------------

VxRESULT LMultiColumnListBox::SortByColumn(std::uint32_t column)
{
    if (!IsValidColumn(column))
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    // Holds a counted reference to the table for the whole method, while the column calls below
    // raise notifications.
    const RCPtr<LControl> self(this);
    const std::uint32_t count = GetItemCount();
    struct Entry
    {
        std::uint32_t original;
        std::string key;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    std::vector<bool> emphasized(count);
    std::vector<bool> selected(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        entries.push_back(Entry{i, Lowered(GetItemText(column, i))});
        // Keys come from the sorted column, and emphasis comes from the first column, all indexed
        // by the original row.
        emphasized[i] = mColumns.front()->IsItemEmphasized(i);
    }
    // Selection is read from the sorted column; indices at or past the count are ignored.
    const Array<unsigned int>& indices = mColumns[column]->GetSelectedIndices();
    for (std::uint32_t i = 0; i < indices.GetCount(); ++i)
    {
        if (indices[i] < count)
            selected[indices[i]] = true;
    }

    // The rows are rewritten below; the columns' selection changes are the
    // table's own and are not mirrored.
    const bool wasSyncing = mSyncingSelection;
    // wasSyncing is restored at the end, so a sort started inside another sync leaves the outer
    // flag as it was.
    mSyncingSelection = true;
    // Clears the old selection before the rows move, so it does not stay at the old positions.
    DeselectAll();
    const bool ascending = mSortAscending[column];
    // stable_sort keeps equal keys in their current order in both directions. For keys "b", "A",
    // "a", the lowered keys are b, a, a, and ascending gives original rows 1, 2, 0.
    std::stable_sort(entries.begin(), entries.end(),
                     [ascending](const Entry& a, const Entry& b) { return ascending ? a.key < b.key : b.key < a.key; });
    // Flips the direction, so the next click on this header sorts the other way.
    mSortAscending[column] = !ascending;

    for (const RCPtr<LListBox>& list : mColumns)
    {
        // Each column's data pointers are saved before any are written, because in-place writes
        // would overwrite rows not yet read. Position j gets the saved row entries[j].original; a
        // column shorter than count keeps its slots whose source row it lacks.
        const std::uint32_t rows = std::min(count, list->GetItemCount());
        std::vector<RCPtr<LRefCountedObject>> before(rows);
        for (std::uint32_t i = 0; i < rows; ++i)
            before[i] = list->GetItemDataRef(i);
        for (std::uint32_t j = 0; j < rows; ++j)
        {
            if (entries[j].original < rows)
                list->SetItemData(j, before[entries[j].original]);
        }
    }
    // Emphasis and selection go back through the table-wide methods, so every column gets them at
    // the new positions. Non-exclusive SelectRange adds each row to the selection.
    for (std::uint32_t j = count; j-- > 0;)
    {
        SetItemEmphasized(j, emphasized[entries[j].original]);
        if (selected[entries[j].original])
            SelectRange(static_cast<std::int32_t>(j), -1, false);
    }
    mSyncingSelection = wasSyncing;
    return VXR_OK;
}

// ---- Notifications ------------------------------------------------------------------------

std::int32_t LMultiColumnListBox::ColumnIndexOf(const RCPtr<LNotificationDistributor>& from) const
{
    for (std::size_t c = 0; c < mColumns.size(); ++c)
    {
        // Compares the sender with each column as a distributor pointer; the first match wins.
        if (static_cast<LNotificationDistributor*>(mColumns[c].Get()) == from.Get())
            return static_cast<std::int32_t>(c);
    }
    return -1;
}

NotificationHandlerResultCode LMultiColumnListBox::OnColumnSelection(const RCPtr<LNotificationDistributor>& from,
                                                                     const ConstRCPtr<LNotification>& /*notification*/)
{
    // The selection changes made below, or by SortByColumn, raise their own kSelectionChange; this
    // guard stops them from being mirrored again.
    if (mSyncingSelection)
        return 1;
    const RCPtr<LControl> self(this);
    const std::int32_t sender = ColumnIndexOf(from);
    if (sender < 0)
        VX_ASSERT_FALSE();
    else
    {
        // In single-select mode, SelectRange is exclusive, so a newly selected row replaces the
        // other column's selection.
        const bool multi = mColumns.front()->IsMultiSelect();
        const RCPtr<LListBox> source = mColumns[static_cast<std::size_t>(sender)];
        mSyncingSelection = true;
        // Copies the selected state of each of the sender's rows, last to first, into every other
        // column where it differs. Rows past a column's count are skipped.
        for (std::uint32_t n = source->GetItemCount(); n-- > 0;)
        {
            const bool on = source->IsItemSelected(n);
            for (std::size_t c = mColumns.size(); c-- > 0;)
            {
                if (static_cast<std::int32_t>(c) == sender || n >= mColumns[c]->GetItemCount() ||
                    mColumns[c]->IsItemSelected(n) == on)
                    continue;
                if (on)
                    mColumns[c]->SelectRange(static_cast<std::int32_t>(n), -1, !multi);
                else
                    mColumns[c]->DeselectItem(static_cast<std::int32_t>(n));
            }
        }
        // Only reached when the flag was false on entry, so false is its previous value.
        mSyncingSelection = false;
    }
    // One table-level kSelectionChange goes out after mirroring, and also when the sender is
    // unknown.
    Send(Nid::kSelectionChange);
    return 1;
}

NotificationHandlerResultCode LMultiColumnListBox::OnColumnHover(const RCPtr<LNotificationDistributor>& from,
                                                                 const ConstRCPtr<LNotification>& notification)
{
    const std::int32_t sender = ColumnIndexOf(from);
    if (sender < 0)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const RCPtr<LItemConditionsParam> param = NotificationParam<LItemConditionsParam>(notification);
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const RCPtr<LControl> self(this);
    // The XOR keeps the condition bits that changed: previous 0b01 and current 0b11 give 0b10.
    const std::uint32_t changed = param->previous ^ param->current;
    const bool within = (param->current & kHoverOrHighlight) != 0;
    // There are three cases for the other columns. Hover or highlight turned on: the row hover is
    // set, but only when the pointer is over it. Turned off: the row hover is cleared. Otherwise
    // the sender's look index is copied to the row.
    for (std::size_t c = mColumns.size(); c-- > 0;)
    {
        if (static_cast<std::int32_t>(c) == sender)
            continue;
        if ((changed & kHoverOrHighlight) != 0 && within)
        {
            if (param->pointerOver)
                mColumns[c]->SetItemRowHoverWithin(param->itemIndex, true);
        }
        else if ((changed & kHoverOrHighlight) != 0)
            mColumns[c]->SetItemRowHoverWithin(param->itemIndex, false);
        else
            mColumns[c]->SetItemRowLook(param->itemIndex, param->lookIndex);
    }
    // mHoverItem follows only changes of the hover or highlight bits: -1 on leaving, and the item
    // on entering with the pointer over it.
    if ((changed & kHoverOrHighlight) != 0)
    {
        if (!within)
            mHoverItem = -1;
        else if (param->pointerOver)
            mHoverItem = param->itemIndex;
    }
    return 1;
}

NotificationHandlerResultCode
LMultiColumnListBox::OnColumnItemNotification(const RCPtr<LNotificationDistributor>& /*from*/,
                                              const ConstRCPtr<LNotification>& notification)
{
    // Only the id is re-sent, from the table, so listeners of the table hear item activation,
    // double clicks and right clicks from any column.
    Send(notification->GetId());
    return 1;
}

NotificationHandlerResultCode
LMultiColumnListBox::OnFirstColumnScrolled(const RCPtr<LNotificationDistributor>& /*from*/,
                                           const ConstRCPtr<LNotification>& /*notification*/)
{
    // mSyncingScroll is set while OnScrollOffsetChanged pushes offsets to the columns; skipping
    // here breaks the panel-to-column-to-panel loop.
    if (mSyncingScroll || mColumns.empty())
        return 1;
    const RCPtr<LControl> self(this);
    // The panel takes the first column's offset; OnScrollOffsetChanged then passes its y to every
    // column.
    SetScrollOffset(mColumns.front()->GetScrollOffset());
    return 1;
}

NotificationHandlerResultCode
LMultiColumnListBox::OnFirstColumnExtent(const RCPtr<LNotificationDistributor>& /*from*/,
                                         const ConstRCPtr<LNotification>& /*notification*/)
{
    if (mColumns.empty())
        return 1;
    const RCPtr<LControl> self(this);
    // The row height must be current before the scroll bar ranges are recomputed.
    mItemHeight = mColumns.front()->GetRowHeight();
    UpdateScrollBarRanges();
    UpdateClientExtent();
    return 1;
}

NotificationHandlerResultCode LMultiColumnListBox::OnHeaderClick(const RCPtr<LNotificationDistributor>& from,
                                                                 const ConstRCPtr<LNotification>& /*notification*/)
{
    // Header b sorts column b; the loop stops at the first matching header.
    for (std::size_t b = 0; b < mHeaders.size(); ++b)
    {
        if (static_cast<LNotificationDistributor*>(mHeaders[b].Get()) != from.Get())
            continue;
        // A header without a column of its own sorts nothing.
        if (IsValidColumn(static_cast<std::uint32_t>(b)))
            SortByColumn(static_cast<std::uint32_t>(b));
        break;
    }
    return 1;
}

// ---- Overrides ----------------------------------------------------------------------------

VxRESULT LMultiColumnListBox::OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset)
{
    const RCPtr<LControl> self(this);
    const bool wasSyncing = mSyncingScroll;
    mSyncingScroll = true;
    for (const RCPtr<LListBox>& column : mColumns)
        column->SetScrollOffset(PointT<double>{column->GetScrollOffset().x, newOffset.y});
    mSyncingScroll = wasSyncing;
    return LPanel::OnScrollOffsetChanged(oldOffset, newOffset);
}

VxRESULT LMultiColumnListBox::InvalidateChild(const RCPtr<LControl>& child)
{
    // The last column's bounds set the table's width, so a change to it recomputes the extent.
    if (!mColumns.empty() && child.Get() == mColumns.back().Get())
        UpdateClientExtent();
    // The table keeps its own extent: only the painting of the child.
    return LControl::InvalidateChild(child);
}

RectT<double> LMultiColumnListBox::GetDragBounds(const RCPtr<LControl>& /*child*/)
{
    if (mColumns.empty())
        return RectT<double>{0.0, 0.0, 0.0, 0.0};
    const RectT<double>& first = mColumns.front()->GetBounds();
    // Starts at the first column's top left corner. The width is the panel's look width minus the
    // x component of the scroll bar thickness; the height is the first column's look height.
    return RectT<double>{first.x, first.y, GetLookBounds(-1).width - GetScrollBarThickness().x,
                         mColumns.front()->GetLookBounds(-1).height};
}

VxRESULT LMultiColumnListBox::Initialize()
{
    // The other parts are still searched for after a panel failure. With headers present, the
    // returned value replaces the panel's result.
    const VxRESULT panelResult = LPanel::Initialize();
    mHandler = MakeHandlerTable(this);
    // Names are numbered from 1, and the search stops at the first missing number: parts 1, 2 and
    // 4 give two columns.
    for (int i = 1;; ++i)
    {
        const RCPtr<LListBox> column = FindPart<LListBox>(*this, Text::Format(kColumnFormat, i).GetCString());
        if (column.IsNull())
            break;
        mColumns.push_back(column);
        const RCPtr<LNotificationDistributor> source(column);
        RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnColumnHover, source, Nid::kItemHoverConditionChange);
        RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnColumnSelection, source, Nid::kSelectionChange);
        RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnColumnItemNotification, source, Nid::kItemActivated);
        RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnColumnItemNotification, source,
                                Nid::kItemDoubleClicked);
        RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnColumnItemNotification, source, Nid::kItemRightClick);
        // Only the first column's scrolling and extent are watched; the other columns follow the
        // panel.
        if (i == 1)
        {
            RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnFirstColumnScrolled, source,
                                    Nid::kScrollOffsetChange);
            RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnFirstColumnExtent, source,
                                    Nid::kClientExtentChange);
        }
        DockVertically(*column);
    }
    // Headers use the same numbering, so header b pairs with column b.
    for (int b = 1;; ++b)
    {
        const RCPtr<LButton> header = FindPart<LButton>(*this, Text::Format(kHeaderFormat, b).GetCString());
        if (header.IsNull())
            break;
        mHeaders.push_back(header);
        RegisterHandlerOrAssert(mHandler, &LMultiColumnListBox::OnHeaderClick, RCPtr<LNotificationDistributor>(header),
                                Nid::kLeftClick);
        DockVertically(*header);
    }
    VxRESULT result = panelResult;
    if (!mHeaders.empty())
    {
        // A skin with more or fewer headers than columns still gets a whole
        // table; clicks on headers past the columns are ignored.
        if (mHeaders.size() != mColumns.size())
        {
            VX_ASSERT_FALSE();
            result = VXR_OK;
        }
        else
            result = 1;
    }
    if (mColumns.empty())
        VX_ASSERT_FALSE();
    // This must follow the column search: every column starts ascending.
    mSortAscending.assign(mColumns.size(), true);
    SetAutoClientExtent(0, 0, 0);
    mVerticalItemMode = 1;
    return result;
}

VxRESULT LMultiColumnListBox::OnCreated()
{
    // Without columns there is nothing to size, and the panel's result is returned.
    const VxRESULT result = LPanel::OnCreated();
    if (mColumns.empty())
        return result;
    const RCPtr<LControl> self(this);
    for (std::size_t c = 1; c < mColumns.size(); ++c)
        mColumns[c]->SetNotFocusable(true);
    mItemHeight = mColumns.front()->GetRowHeight();
    UpdateScrollBarRanges();
    for (const RCPtr<LListBox>& column : mColumns)
    {
        const RCPtr<LControlDescriptor>& descriptor = column->GetDescriptor();
        const RCPtr<LLayoutDescriptor> skin =
            descriptor.IsNull() ? RCPtr<LLayoutDescriptor>() : descriptor->GetLayout();
        LLayoutDescriptor::LimitSpec minimum;
        LLayoutDescriptor::LimitSpec maximum;
        // A column whose skin sets no absolute maximum width loses its width maximum. A missing
        // descriptor or layout counts as no skin.
        if (column->GetAxisSizeLimits(0, minimum, maximum) >= 0 && (skin.IsNull() || skin->XMaxSizeAbs == 0.0))
        {
            maximum = LLayoutDescriptor::LimitSpec();
            column->SetAxisSizeLimits(0, minimum, maximum);
        }
        if (column->GetAxisSizeLimits(1, minimum, maximum) >= 0)
        {
            // With no skin minimum height, the minimum becomes one row, so a row height of 18
            // gives a minimum of 18. With no skin maximum, the maximum height is cleared.
            if (skin.IsNull() || skin->YMinSizeAbs == 0.0)
            {
                minimum = LLayoutDescriptor::LimitSpec();
                minimum.abs = column->GetRowHeight();
            }
            if (skin.IsNull() || skin->YMaxSizeAbs == 0.0)
                maximum = LLayoutDescriptor::LimitSpec();
            column->SetAxisSizeLimits(1, minimum, maximum);
        }
    }
    // Recomputed after the limits, because they can change the last column's bounds.
    UpdateClientExtent();
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LMultiColumnListBox, LPanel, mHandler, IsCreated())
} // namespace Vx
