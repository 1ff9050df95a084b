#pragma once

#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Utilities/Storage/VxArray.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vx
{
// A table: one list box per column side by side ("listboxNoScroll1",
// "listboxNoScroll2" ...), optional header buttons ("buttonColumnHeader1" ...)
// that sort the table by their column, and the panel's own scroll bars.  The
// columns keep one selection, one hovered row, one vertical position and one
// item count; the first column is the reference for counts, caret,
// selection, emphasis and row height.  Headers past the columns are ignored.
// Created for "Framework.listbox2ColumnSortable".
class LMultiColumnListBox : public LPanel
{
public:
    static constexpr const char* kColumnFormat = "listboxNoScroll%d";
    static constexpr const char* kHeaderFormat = "buttonColumnHeader%d";

    LMultiColumnListBox(const RCPtr<LControl>& parent, const Text& name);
    ~LMultiColumnListBox() override;

    // ---- Rows ------------------------------------------------------------------

    std::uint32_t GetItemCount();
    std::int32_t GetCaret();
    const Array<unsigned int>& GetSelectedIndices();
    std::int32_t GetMultiSelectMode();
    bool IsItemEmphasized(std::uint32_t item);
    const RCPtr<LRefCountedObject>& GetItemDataRef(std::uint32_t column, std::uint32_t item);
    Text GetItemText(std::uint32_t column, std::uint32_t item);
    VxRESULT GetItemText(std::uint32_t column, std::uint32_t item, Text& out);
    const Text& GetItemTextRef(std::uint32_t column, std::uint32_t item);
    VxRESULT SetItemData(std::uint32_t column, std::uint32_t item, const RCPtr<LRefCountedObject>& data);
    VxRESULT SetItemText(std::uint32_t column, std::uint32_t item, const Text& text);
    VxRESULT SetRowData(std::uint32_t item, const std::vector<RCPtr<LRefCountedObject>>& data);
    VxRESULT SetRowTexts(std::uint32_t item, const std::vector<Text>& texts);
    VxRESULT InsertRow(std::uint32_t index, const std::vector<RCPtr<LRefCountedObject>>& data);
    VxRESULT InsertRowTexts(std::uint32_t index, const std::vector<Text>& texts);
    // The new item count, or the first failure.
    VxRESULT RemoveRow(std::uint32_t index);
    VxRESULT SetItemCount(std::uint32_t count);
    // 1; 0 after an assertion.
    VxRESULT RemoveAllItems();
    VxRESULT SelectRange(std::int32_t first, std::int32_t last, bool exclusive);
    VxRESULT DeselectItem(std::int32_t item);
    void DeselectAll();
    VxRESULT SetItemEmphasized(std::uint32_t item, bool emphasized);
    VxRESULT SetAllItemsEmphasized(bool emphasized);
    void SetMultiSelect(bool multiSelect);
    void SetMultiSelectMode(std::int32_t mode);
    // Sorts the rows by the column's texts, case-insensitively, ascending and
    // descending by turns; selection and emphasis stay with their rows.  0;
    // VXR_E_INVALIDARG for a column that is not there.
    VxRESULT SortByColumn(std::uint32_t column);
    // Whether the next sort by the column is ascending.
    bool IsNextSortAscending(std::uint32_t column) const;
    VxRESULT UpdateClientExtent();

    std::uint32_t GetColumnCount() const { return static_cast<std::uint32_t>(mColumns.size()); }
    RCPtr<LListBox> GetColumn(std::uint32_t column) const;
    std::int32_t GetHoverItem() const noexcept { return mHoverItem; }

    // ---- Overrides ---------------------------------------------------------------

    VxRESULT OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset) override;
    VxRESULT InvalidateChild(const RCPtr<LControl>& child) override;
    RectT<double> GetDragBounds(const RCPtr<LControl>& child) override;
    VxRESULT Initialize() override;
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

private:
    NotificationHandlerResultCode OnColumnHover(const RCPtr<LNotificationDistributor>& from,
                                                const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnColumnSelection(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnColumnItemNotification(const RCPtr<LNotificationDistributor>& from,
                                                           const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnFirstColumnScrolled(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnFirstColumnExtent(const RCPtr<LNotificationDistributor>& from,
                                                      const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnHeaderClick(const RCPtr<LNotificationDistributor>& from,
                                                const ConstRCPtr<LNotification>& notification);
    // The column's index; -1 when the sender is none of them.
    std::int32_t ColumnIndexOf(const RCPtr<LNotificationDistributor>& from) const;
    bool IsValidColumn(std::uint32_t column) const { return column < mColumns.size(); }
    bool IsValidItem(std::uint32_t item) { return item < GetItemCount(); }

    RCPtr<LNotificationHandler<LMultiColumnListBox>> mHandler;
    std::vector<RCPtr<LListBox>> mColumns;
    std::vector<RCPtr<LButton>> mHeaders;
    std::vector<bool> mSortAscending;
    std::int32_t mHoverItem = -1;
    // While the table itself changes its columns' selection or scroll
    // offsets, their notifications of it are not mirrored again.
    bool mSyncingSelection = false;
    bool mSyncingScroll = false;
};
} // namespace Vx
