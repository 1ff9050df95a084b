#pragma once

#include "VxFramework/Controls/ListBoxItem.h"
#include "VxFramework/Controls/ScrollView.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Storage/RCPtrArray.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstdint>
#include <vector>

namespace Vx
{
class LStringTable;

// The list control: an ordered list of items, each a reference-counted data
// object shown by its text form, with single or multiple selection, keys,
// activation and item notifications.  Items are plain records; the list
// shows them through a small pool of rows (LListBoxItem) cloned from its
// "templateItem" part (or the skin's fixed rows "item1", "item2" ...), as
// many as cover the visible area, which scrolling rewrites instead of
// moving.  A log list of thousands of lines keeps only the rows that fit.
// Created for "Framework.ListBox" and "Framework.listboxNoScroll".
class LListBox : public LScrollView
{
public:
    using ListItemState = LListBoxItem::ListItemState;

    static constexpr const char* kTemplatePart = "templateItem";
    // Create parameters "ITEM.0", "ITEM.1" ...: the items' texts.
    static constexpr const char* kItemParamPrefix = "ITEM.";
    // More items than this from create parameters are refused: the number
    // after the prefix sizes the list.
    static constexpr std::int32_t kMaxItemParamIndex = 65535;

    LListBox(const RCPtr<LControl>& parent, const Text& name);
    ~LListBox() override;

    // ---- Records (the checked list box keeps its own) -----------------------

    virtual std::uint32_t GetItemCount() const;
    // Appends empty items or removes from the end; the count, or the count
    // reached negated (after an assertion) when it fell short.
    virtual std::int32_t SetItemCount(std::uint32_t count);
    // The new count; VXR_E_INVALIDARG past the end.
    virtual VxRESULT RemoveItem(std::uint32_t index);
    // 0; 1 when already empty.
    virtual VxRESULT RemoveAllItems();
    // 1; 0 after an assertion when sorting failed.
    virtual VxRESULT SortAllItems();
    // The row height and text margin, measured on the template row.
    virtual VxRESULT RecalculateItemHeight(const RCPtr<LListBoxItem>& row);
    // Hooks: before NID_SELECTION_CHANGE, and on activation.  An activation
    // hook that announces NID_ITEM_ACTIVATED itself (a menu announces a chosen
    // item before handing it on) calls MarkItemActivationAnnounced, so that
    // the list does not announce it a second time.
    virtual void OnSelectionChanged() {}
    virtual void OnItemActivated() {}
    // The item a pooled row shows (indices past the end for rows below the
    // last item); -1 after an assertion for a row that is not pooled.
    virtual std::int32_t GetItemIndexOfControl(const RCPtr<LControl>& row);
    // 0; 1 unchanged; VXR_E_INVALIDARG past the end.
    virtual VxRESULT SetItemHidden(std::uint32_t index, bool hidden);
    virtual VxRESULT CreateItemControl();
    // 0, or 1 when no row shows the item; position receives the row's
    // position, -1 when none.
    virtual VxRESULT UpdateItemControl(std::int32_t index, std::int32_t& position);
    VxRESULT UpdateItemControl(std::int32_t index)
    {
        std::int32_t position = -1;
        return UpdateItemControl(index, position);
    }
    // The row position showing the item; -1 when none.
    virtual std::int32_t GetItemRow(std::int32_t index);
    virtual std::int32_t MeasureItemText(std::uint32_t index);
    virtual std::int32_t GetContentHeight();
    virtual bool IsItemSelectable(std::int32_t /*index*/) { return true; }
    virtual VxRESULT SwapItems(std::uint32_t a, std::uint32_t b);
    // 0; 1 for count 0; VXR_E_INVALIDARG for a range past the end.
    virtual VxRESULT SortItems(std::uint32_t start, std::uint32_t count);
    // The index must be valid.
    virtual ListItemState& GetItem(std::uint32_t index);
    virtual void InsertItemRecord(std::uint32_t index);
    // 0; a tree reports an index past its items (VXR_E_INVALIDARG).
    virtual VxRESULT EraseItemRecord(std::uint32_t index);

    // ---- Items ---------------------------------------------------------------

    std::int32_t AddString(const Text& text);
    // The index; VXR_E_INVALIDARG (after an assertion) past the end.
    std::int32_t InsertItem(std::uint32_t index, const RCPtr<LRefCountedObject>& data);
    VxRESULT SetItemText(std::uint32_t index, const Text& text);
    VxRESULT SetItemData(std::uint32_t index, const RCPtr<LRefCountedObject>& data);
    // Data, selection value (counted like every selection), emphasis and
    // separator in one step.
    VxRESULT SetItem(std::uint32_t index, const RCPtr<LRefCountedObject>& data, double value, bool emphasized,
                     bool separator);
    // Past the end: an assertion and a static null.
    const RCPtr<LRefCountedObject>& GetItemDataRef(std::uint32_t index);
    RCPtr<LRefCountedObject> GetItemData(std::uint32_t index) { return GetItemDataRef(index); }
    // The item's text; empty without data or past the end.
    Text GetItemText(std::uint32_t index);
    // Past the end: an assertion and 0.
    double GetItemValue(std::uint32_t index);
    bool IsItemSelected(std::uint32_t index) { return GetItemValue(index) >= 0.5; }
    // Past the end: an assertion and true.
    bool IsItemHidden(std::uint32_t index);
    bool IsItemEmphasized(std::uint32_t index);
    bool IsItemSeparator(std::uint32_t index);
    // 1; 0 after an assertion past the end.
    VxRESULT SetItemEmphasized(std::uint32_t index, bool emphasized);
    VxRESULT SetAllItemsEmphasized(bool emphasized);
    VxRESULT SetItemSeparator(std::uint32_t index, bool separator);
    std::uint32_t GetVisibleItemCount() const;

    // ---- Selection -------------------------------------------------------------

    // The selection primitive: first to last (-1: first) selected, with
    // exclusive every other item deselected.  first, or VXR_E_INVALIDARG.
    VxRESULT SelectRange(std::int32_t first, std::int32_t last, bool exclusive);
    // 0; 1 when not selected.
    VxRESULT DeselectItem(std::int32_t index);
    void DeselectAll();
    // Every selected index, ascending.
    const Array<unsigned int>& GetSelectedIndices();
    // Appends the data of every selected item, last index first; 0.
    VxRESULT GetSelectedItemData(RCPtrArray<LRefCountedObject>& out);
    std::int32_t GetSelectedCount() const noexcept { return mSelectedCount; }
    std::int32_t GetCaret() const noexcept { return mCaret; }
    std::int32_t GetAnchor() const noexcept { return mAnchor; }
    void ActivateItem(std::int32_t index);

    std::int32_t FindItemByText(const Text& text, bool caseSensitive);
    std::int32_t SelectItemByText(const Text& text, std::int32_t after, bool caseSensitive);
    std::int32_t FindItemByData(const RCPtr<LRefCountedObject>& data);

    VxRESULT SetDropDownMode(bool dropDown);
    bool IsDropDownMode() const noexcept { return mDropDownMode; }
    void SetMultiSelect(bool multiSelect);
    bool IsMultiSelect() const noexcept { return mMultiSelect; }
    // 1 extended (click selects one, Ctrl toggles, Shift extends); any other
    // value: every click toggles.
    void SetMultiSelectMode(std::int32_t mode) { mMultiSelectMode = mode; }
    std::int32_t GetMultiSelectMode() const noexcept { return mMultiSelectMode; }
    void SetSorted(bool sorted) { mSorted = sorted; }
    // The "ITEM.<n>" parameters; VXR_E_INVALIDARG without a table.
    VxRESULT ApplyItemCreateParams(const RCPtr<LStringTable>& parameters);

    // ---- Rows, scrolling and size ---------------------------------------------

    // 0 shown or already visible; 1 nothing to show; VXR_E_INVALIDARG past
    // the end.
    VxRESULT EnsureItemVisible(std::int32_t index);
    VxRESULT EnsureRowControls();
    VxRESULT UpdateItemControls(std::int32_t from);
    std::uint32_t GetRowCount() const { return static_cast<std::uint32_t>(mRowPool.size()); }
    // Past the end: an assertion and null.
    RCPtr<LListBoxItem> GetRow(std::uint32_t position) const;
    std::int32_t GetItemIndexOfRow(const RCPtr<LControl>& row) { return GetItemIndexOfControl(row); }
    // The item whose row lies under the point (list box coordinates); -1 when
    // none.
    std::int32_t GetItemAtPoint(const PointT<int>& point);
    RectT<double> GetItemRect(std::int32_t index);
    double GetRowTop(std::uint32_t position) const;
    double GetRowBottom(std::uint32_t position) const;
    std::uint32_t CountFullyVisibleRows();
    bool IsLastRowClipped();
    VxRESULT SetItemRowLook(std::int32_t index, std::int32_t look);
    VxRESULT SetItemRowHoverWithin(std::int32_t index, bool within);
    // 0; VXR_E_INVALIDARG (threshold kept) for a negative one.
    VxRESULT SetRowDragThreshold(std::int32_t pixels);
    VxRESULT RecalcClientExtent();
    VxRESULT RefreshItem(std::uint32_t index);
    VxRESULT SetMaxItemWidth(std::int32_t width);
    VxRESULT RecalcMaxItemWidth();
    std::int32_t GetMaxItemWidth() const noexcept { return mMaxItemWidth; }
    VxRESULT SetWidthToContent(double width);
    VxRESULT SetHeightToContent(double height);
    void SnapHeightToRows();
    bool IsAutoWidth() const;
    std::int32_t GetRowHeight() const noexcept { return mRowHeight; }
    std::int32_t GetTextMargin() const noexcept { return mTextMargin; }
    std::int32_t GetTopItem() const noexcept { return mTopItem; }

    // Hidden items: the number not hidden before the index; the k-th not
    // hidden from the end; the nearest not hidden (-1 when none).
    std::uint32_t CountVisibleBefore(std::uint32_t index);
    std::int32_t GetVisibleItemFromEnd(std::uint32_t k);
    std::int32_t GetFirstVisibleItem();
    std::int32_t GetPreviousVisibleItem(std::int32_t index);
    std::int32_t GetNextVisibleItem(std::int32_t index);

    // ---- Overrides ---------------------------------------------------------------

    VxRESULT OnBoundsChanged() override;
    VxRESULT OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset) override;
    VxRESULT InvalidateChild(const RCPtr<LControl>& child) override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT OnChildRemoved(const RCPtr<LControl>& child, std::int32_t formerIndex) override;
    VxRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    VxRESULT OnLeftButtonUp(const RCPtr<LMouseButtonParam>& param) override;
    VxRESULT OnPointerMoved(const RCPtr<LPointWithModifiersParam>& param) override;
    VxRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT Initialize() override;
    VxRESULT AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;
    VxRESULT OnScrollBarVisibilityChanged(int axis) override;
    VxRESULT OnClientAreaChanged() override;

protected:
    // The selection value, counted; past the end an assertion.
    VxRESULT SetItemValue(std::uint32_t index, double value);
    void SendSelectionChange();
    // Registers the four row handlers and gives the row the list's settings;
    // every row made or found passes here once.
    virtual void AdoptRow(const RCPtr<LListBoxItem>& row);
    bool IsValidIndex(std::int32_t index) const
    {
        return index >= 0 && static_cast<std::uint32_t>(index) < GetItemCount();
    }
    // The item p rows after the top item (past the end for rows below the
    // last item).
    std::int32_t ItemAtRowPosition(std::uint32_t position);
    // GetRow without taking a reference, for reading a row's geometry or font.
    LListBoxItem* RowPointer(std::uint32_t position) const;
    // Rows of one width, the widest item's: no template, or a template whose
    // width is its own.
    bool HasFixedWidthRows() const;
    // Places the fixed-width row at the position: centred while the whole
    // row fits the viewport, else moved left as far as needed but never
    // left of the client area, so that scrolling reaches all of it.  The
    // row's indent moves its left edge right and keeps its right edge.
    // False while the list does not place its rows (nothing done).
    bool PlaceFixedWidthRow(std::uint32_t position);
    // How far the row at the position is indented; none here.
    virtual double GetRowIndent(std::uint32_t /*position*/) { return 0.0; }
    // Called by OnItemActivated when it has sent NID_ITEM_ACTIVATED itself.
    void MarkItemActivationAnnounced() { mItemActivationAnnounced = true; }

    RCPtr<LNotificationHandler<LListBox>> mHandler;

private:
    bool mItemActivationAnnounced = false;

    NotificationHandlerResultCode OnRowMouseDown(const RCPtr<LNotificationDistributor>& from,
                                                 const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnRowMouseUp(const RCPtr<LNotificationDistributor>& from,
                                               const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnRowLeftDragConditionChange(const RCPtr<LNotificationDistributor>& from,
                                                               const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnRowHoverConditionChange(const RCPtr<LNotificationDistributor>& from,
                                                            const ConstRCPtr<LNotification>& notification);
    void OnItemClicked(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& param);
    void OnItemRightClicked(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& param);
    void SendItemConditions(const char* id, const RCPtr<LListBoxItem>& row, const RCPtr<LConditionsParam>& param);
    // Selects the first selectable item from the index in the direction.
    void SelectFromKey(std::int32_t from, std::int32_t step, bool extend);
    void PlaceFixedWidthRows();

    std::int32_t mTextMargin = 0;
    std::int32_t mMaxItemWidth = 0;
    std::vector<ListItemState> mItems;
    // Per row, first row first: its index among the list's children.
    std::vector<std::uint32_t> mRowPool;
    RCPtr<LControlDescriptor> mTemplateDescriptor;
    std::int32_t mAnchor = -1;
    std::int32_t mCaret = -1;
    bool mMultiSelect = false;
    std::int32_t mMultiSelectMode = 1;
    std::int32_t mPressedItem = -1;
    bool mDropDownMode = false;
    bool mSorted = false;
    std::int32_t mRowHeight = 14;
    Array<unsigned int> mSelectedIndices;
    std::int32_t mSelectedCount = 0;
    std::int32_t mRowDragThreshold = 1;
    std::int32_t mTopItem = 0;
    bool mFillingRows = false;
    bool mApplyingDescriptor = false;
    bool mRowHeightMeasured = false;
    bool mBulkUpdate = false;
    // Set once fixed-width rows took the widest item's width; from then on
    // every row, new ones too, is placed by the list.
    bool mPlacingRows = false;
    // Hidden items counted, so that a list without any maps rows, offsets
    // and heights without walking its items.
    std::uint32_t mHiddenCount = 0;
};
} // namespace Vx
