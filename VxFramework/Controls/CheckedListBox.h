#pragma once

#include "VxFramework/Controls/CheckedListBoxItem.h"
#include "VxFramework/Controls/Listbox.h"
#include "VxFramework/Notification/NotificationHandler.h"

#include <cstdint>
#include <vector>

namespace Vx
{
class LBitmap;

// The parameter of an item notification: the item's index and data (which
// may be null).
class LIndexedDataParam : public virtual LRefCountedObject
{
public:
    LIndexedDataParam(const RCPtr<LRefCountedObject>& data, std::int32_t index) : data(data), index(index) {}
    ~LIndexedDataParam() override = default;

    // "LIndexedDataParam: Index = <index>, Data = " and the data's text.
    StringT<char, unsigned short> ToString() const override;

    RCPtr<LRefCountedObject> data;
    std::int32_t index;
};

// An item notification with a value: the check box's, for a check.
class LIndexedDataWithValueParam : public LIndexedDataParam
{
public:
    LIndexedDataWithValueParam(const RCPtr<LRefCountedObject>& data, std::int32_t index, double value)
        : LIndexedDataParam(data, index), value(value)
    {
    }
    ~LIndexedDataWithValueParam() override = default;

    // The base's text, " Value = " and the value as "%lf".
    StringT<char, unsigned short> ToString() const override;

    double value;
};

// A list box whose items also carry a check state and an icon, shown by each
// row's check box.  A click on a check box toggles the item's check and
// sends NID_ITEM_CHECK_CHANGE, or in report-only mode is only reported
// (NID_ITEM_CHECKBOX_CLICKED).  A skin that gives the list a look 3 makes its
// parts' bitmaps the items' icons, shown by check boxes that take no hits.
// Created for "Framework.CheckedListBox" and "Framework.ListBoxWithIcons".
class LCheckedListBox : public LListBox
{
public:
    using CheckedListItemState = LCheckedListBoxItem::CheckedListItemState;

    // The look whose parts are the icons.
    static constexpr std::int32_t kIconLook = 3;

    LCheckedListBox(const RCPtr<LControl>& parent, const Text& name);
    ~LCheckedListBox() override;

    std::uint32_t GetItemCount() const override;
    // The base's, then the checks counted again.
    std::int32_t SetItemCount(std::uint32_t count) override;
    VxRESULT UpdateItemControl(std::int32_t index, std::int32_t& position) override;
    using LListBox::UpdateItemControl;
    VxRESULT SwapItems(std::uint32_t a, std::uint32_t b) override;
    ListItemState& GetItem(std::uint32_t index) override;
    void InsertItemRecord(std::uint32_t index) override;
    // A checked item leaves the count with its record.
    VxRESULT EraseItemRecord(std::uint32_t index) override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // True: a click toggles the check box and the list follows it; false:
    // clicks are only reported.
    virtual void SetCheckBoxAutoToggle(bool toggle);
    virtual void RecountChecked();
    // The index must be valid.
    virtual CheckedListItemState& GetCheckedItem(std::uint32_t index);

    // Past the end: an assertion and false.
    bool IsItemChecked(std::uint32_t index);
    // Counted and shown, without a notification.
    void SetItemChecked(std::uint32_t index, bool checked);
    std::int32_t GetCheckedCount() const noexcept { return mCheckedCount; }
    // The icon list's icon for the item when there is a list, else the
    // item's own; null past the end.
    RCPtr<LBitmap> GetItemIcon(std::uint32_t index);
    // The item's own icon, kept whether or not a row shows it yet; 0, or
    // VXR_E_FAIL past the end.
    VxRESULT SetItemIcon(std::uint32_t index, const RCPtr<LBitmap>& bitmap);
    // Past the end: an assertion and null.
    RCPtr<LCheckedListBoxItem> GetCheckedRow(std::uint32_t position) const;
    void SetCheckBoxesFollowRowLook(bool follow);
    void SetCheckBoxesOwnerManaged(bool managed);
    bool IsCheckBoxAutoToggle() const noexcept { return mCheckBoxAutoToggle; }
    std::uint32_t GetIconCount() const { return static_cast<std::uint32_t>(mIcons.size()); }

protected:
    void AdoptRow(const RCPtr<LListBoxItem>& row) override;

private:
    NotificationHandlerResultCode OnCheckBoxValueChange(const RCPtr<LNotificationDistributor>& from,
                                                        const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnCheckBoxClicked(const RCPtr<LNotificationDistributor>& from,
                                                    const ConstRCPtr<LNotification>& notification);
    // Both handlers: the item of the check box, its check stored, then the
    // item selected and the notification sent.  1.
    NotificationHandlerResultCode ReportCheckBox(const RCPtr<LNotificationDistributor>& from, const char* id);
    void ConnectCheckBox(const RCPtr<LButton>& checkBox, bool toggle);

    RCPtr<LNotificationHandler<LCheckedListBox>> mCheckedHandler;
    std::vector<CheckedListItemState> mCheckedItems;
    bool mCheckBoxesFollowRowLook = false;
    bool mCheckBoxesOwnerManaged = false;
    bool mCheckBoxAutoToggle = true;
    std::int32_t mCheckedCount = 0;
    std::vector<RCPtr<LBitmap>> mIcons;
    // Set while the list writes a row's check box from its record: that is
    // no click.
    bool mWritingCheckBox = false;
};
} // namespace Vx
