/*
 * Stores a check state and an icon for each item in mCheckedItems. The base reaches these records
 * through the record slots (GetItem, InsertItemRecord, EraseItemRecord, SwapItems). mCheckedCount
 * is a running count that every change of a record's check must keep equal to the checked records.
 * AdoptRow wires each row's check box: to OnCheckBoxValueChange in auto-toggle mode, else to
 * OnCheckBoxClicked. Both lead to ReportCheckBox, which stores the check, selects the item and
 * sends the notification. UpdateItemControl writes a record's check and icon back into its row;
 * mWritingCheckBox keeps that write from counting as a click.
 */
#include "VxFramework/Controls/CheckedListBox.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/Look.h"
#include "VxFramework/ControlBase/VisualPart.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

#include <typeinfo>
#include <utility>

namespace Vx
{
StringT<char, unsigned short> LIndexedDataParam::ToString() const
{
    StringT<char, unsigned short> text =
        StringT<char, unsigned short>::Format("LIndexedDataParam: Index = %d, Data = ", static_cast<int>(index));
    // With null data, the text ends at "Data = ".
    if (!data.IsNull())
        text.Append(data->ToString());
    return text;
}

StringT<char, unsigned short> LIndexedDataWithValueParam::ToString() const
{
    StringT<char, unsigned short> text = LIndexedDataParam::ToString();
    // Appends the value formatted with "%lf".
    text.Append(StringT<char, unsigned short>::Format(" Value = %lf", value));
    return text;
}

LCheckedListBox::LCheckedListBox(const RCPtr<LControl>& parent, const Text& name) : LListBox(parent, name) {}

LCheckedListBox::~LCheckedListBox()
{
    mIcons.clear();
    mCheckedItems.clear();
    mCheckedHandler = nullptr;
}

// ---- Records --------------------------------------------------------------------------

std::uint32_t LCheckedListBox::GetItemCount() const
{
    // The item count is the size of the record vector.
    return static_cast<std::uint32_t>(mCheckedItems.size());
}

LListBox::ListItemState& LCheckedListBox::GetItem(std::uint32_t index)
{
    // at() throws std::out_of_range for an index past the end.
    return mCheckedItems.at(index);
}

LCheckedListBox::CheckedListItemState& LCheckedListBox::GetCheckedItem(std::uint32_t index)
{
    return mCheckedItems.at(index);
}

void LCheckedListBox::InsertItemRecord(std::uint32_t index)
{
    // Inserts a default-constructed record; the index must not exceed the item count, and an index
    // equal to the count appends.
    mCheckedItems.insert(mCheckedItems.begin() + index, CheckedListItemState());
}

VxRESULT LCheckedListBox::EraseItemRecord(std::uint32_t index)
{
    // at() throws before the count is touched, so a bad index leaves the count as it was.
    if (mCheckedItems.at(index).checked)
        --mCheckedCount;
    mCheckedItems.erase(mCheckedItems.begin() + index);
    return VXR_OK;
}

VxRESULT LCheckedListBox::SwapItems(std::uint32_t a, std::uint32_t b)
{
    // Whole records are swapped, so the check and icon move together and the count is unchanged.
    std::swap(mCheckedItems.at(a), mCheckedItems.at(b));
    return VXR_OK;
}

std::int32_t LCheckedListBox::SetItemCount(std::uint32_t count)
{
    const std::int32_t result = LListBox::SetItemCount(count);
    // The base may add or drop records through the slots, so the checks are counted again from
    // scratch.
    RecountChecked();
    return result;
}

void LCheckedListBox::RecountChecked()
{
    // Through the record slots: a subclass may keep the records itself.
    std::int32_t count = 0;
    for (std::uint32_t i = GetItemCount(); i-- > 0;)
        count += GetCheckedItem(i).checked ? 1 : 0;
    mCheckedCount = count;
}

// ---- Checks and icons -------------------------------------------------------------------

bool LCheckedListBox::IsItemChecked(std::uint32_t index)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return false;
    }
    return GetCheckedItem(index).checked;
}

void LCheckedListBox::SetItemChecked(std::uint32_t index, bool checked)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return;
    }
    CheckedListItemState& item = GetCheckedItem(index);
    // An unchanged state returns without touching the count or the row, which keeps the count
    // exact.
    if (item.checked == checked)
        return;
    item.checked = checked;
    mCheckedCount += checked ? 1 : -1;
    // The base's one-argument overload refreshes the item's row.
    UpdateItemControl(static_cast<std::int32_t>(index));
}

RCPtr<LBitmap> LCheckedListBox::GetItemIcon(std::uint32_t index)
{
    if (index >= GetItemCount())
        return nullptr;
    // A non-empty icon list overrides each record's own icon and repeats cyclically. Example: with
    // 3 icons, item 7 gets mIcons[7 % 3] = mIcons[1].
    if (!mIcons.empty())
        return mIcons[index % mIcons.size()];
    return GetCheckedItem(index).icon;
}

VxRESULT LCheckedListBox::SetItemIcon(std::uint32_t index, const RCPtr<LBitmap>& bitmap)
{
    if (index >= GetItemCount())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    // Kept in the record even before any row exists: a row made later shows
    // it from there.
    GetCheckedItem(index).icon = bitmap;
    UpdateItemControl(static_cast<std::int32_t>(index));
    return VXR_OK;
}

RCPtr<LCheckedListBoxItem> LCheckedListBox::GetCheckedRow(std::uint32_t position) const
{
    if (position >= GetRowCount())
    {
        VX_ASSERT_FALSE();
        return nullptr;
    }
    const RCPtr<LListBoxItem> row = GetRow(position);
    // A row that is not an LCheckedListBoxItem gives null.
    return RCPtr<LCheckedListBoxItem>(dynamic_cast<LCheckedListBoxItem*>(row.Get()));
}

void LCheckedListBox::SetCheckBoxesFollowRowLook(bool follow)
{
    mCheckBoxesFollowRowLook = follow;
    // Existing rows are changed here; rows made later take the flag in AdoptRow.
    for (std::uint32_t p = 0; p < GetRowCount(); ++p)
    {
        const RCPtr<LCheckedListBoxItem> row = GetCheckedRow(p);
        if (!row.IsNull())
            row->SetFollowRowLook(follow);
    }
}

void LCheckedListBox::SetCheckBoxesOwnerManaged(bool managed)
{
    mCheckBoxesOwnerManaged = managed;
    for (std::uint32_t p = 0; p < GetRowCount(); ++p)
    {
        const RCPtr<LCheckedListBoxItem> row = GetCheckedRow(p);
        const RCPtr<LButton> checkBox = row.IsNull() ? nullptr : row->GetCheckBox();
        if (!checkBox.IsNull())
            checkBox->SetOwnerManaged(managed);
    }
}

// ---- Rows --------------------------------------------------------------------------------

void LCheckedListBox::ConnectCheckBox(const RCPtr<LButton>& checkBox, bool toggle)
{
    // Each check box gets exactly one of the two handlers. The other is unregistered first, so
    // switching modes never leaves both registered. With toggle set, the button sets its own value
    // on a click.
    const RCPtr<LNotificationDistributor> source(checkBox);
    checkBox->SetAutoValueSet(toggle);
    if (toggle)
    {
        UnregisterHandler(mCheckedHandler, source, Nid::kLeftClick);
        RegisterHandlerOrAssert(mCheckedHandler, &LCheckedListBox::OnCheckBoxValueChange, source, Nid::kValueChange);
    }
    else
    {
        UnregisterHandler(mCheckedHandler, source, Nid::kValueChange);
        RegisterHandlerOrAssert(mCheckedHandler, &LCheckedListBox::OnCheckBoxClicked, source, Nid::kLeftClick);
    }
}

void LCheckedListBox::AdoptRow(const RCPtr<LListBoxItem>& row)
{
    // The base adopts the row first; then the row takes the list's current flags and handler.
    LListBox::AdoptRow(row);
    LCheckedListBoxItem* const checkedRow = dynamic_cast<LCheckedListBoxItem*>(row.Get());
    if (checkedRow == nullptr)
    {
        VX_ASSERT_FALSE();
        return;
    }
    checkedRow->SetFollowRowLook(mCheckBoxesFollowRowLook);
    const RCPtr<LButton> checkBox = checkedRow->GetCheckBox();
    if (checkBox.IsNull())
        return;
    checkBox->SetOwnerManaged(mCheckBoxesOwnerManaged);
    ConnectCheckBox(checkBox, mCheckBoxAutoToggle);
}

void LCheckedListBox::SetCheckBoxAutoToggle(bool toggle)
{
    // An unchanged mode rewires nothing.
    if (toggle == mCheckBoxAutoToggle)
        return;
    mCheckBoxAutoToggle = toggle;
    for (std::uint32_t p = GetRowCount(); p-- > 0;)
    {
        const RCPtr<LCheckedListBoxItem> row = GetCheckedRow(p);
        const RCPtr<LButton> checkBox = row.IsNull() ? nullptr : row->GetCheckBox();
        if (!checkBox.IsNull())
            ConnectCheckBox(checkBox, toggle);
    }
}

VxRESULT LCheckedListBox::UpdateItemControl(std::int32_t index, std::int32_t& position)
{
    const VxRESULT result = LListBox::UpdateItemControl(index, position);
    // A negative position means the item has no row, so there is nothing more to write.
    if (result < 0 || position < 0)
        return result;
    const RCPtr<LCheckedListBoxItem> row = GetCheckedRow(static_cast<std::uint32_t>(position));
    if (row.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    // An index with no item leaves the row's check box unchecked, without an icon, and hidden.
    const bool present = IsValidIndex(index);
    {
        // The record's state written back is no click on the check box.
        const bool writing = std::exchange(mWritingCheckBox, true);
        row->SetCheckBoxValue(present && GetCheckedItem(static_cast<std::uint32_t>(index)).checked);
        mWritingCheckBox = writing;
    }
    // Goes through GetItemIcon, so the icon list from look 3 applies here too.
    row->SetCheckBoxIcon(present ? GetItemIcon(static_cast<std::uint32_t>(index)) : nullptr);
    row->SetCheckBoxVisible(present);
    return result;
}

// ---- Check box notifications --------------------------------------------------------------

NotificationHandlerResultCode LCheckedListBox::ReportCheckBox(const RCPtr<LNotificationDistributor>& from,
                                                              const char* id)
{
    LControl* const checkBox = dynamic_cast<LControl*>(from.Get());
    if (checkBox == nullptr)
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const RCPtr<LControl> self(this);
    // The item is found through the check box's parent, which is its row.
    const std::int32_t i = GetItemIndexOfControl(checkBox->GetParent());
    if (!IsValidIndex(i))
    {
        VX_ASSERT_FALSE();
        return 1;
    }
    const double value = checkBox->GetValue();
    const RCPtr<LRefCountedObject> param(new LIndexedDataWithValueParam(nullptr, i, value));
    CheckedListItemState& item = GetCheckedItem(static_cast<std::uint32_t>(i));
    // Example: 1.0 checks and 0.0 or 0.4 unchecks.
    const bool checked = value >= 0.5;
    // Counted only when the state changes, so that the count always equals
    // the checked records.
    if (item.checked != checked)
        mCheckedCount += checked ? 1 : -1;
    item.checked = checked;
    // Selects just this item; the third argument is true only for single-select lists.
    SelectRange(i, i, !IsMultiSelect());
    // The parameter carries null data, the item index and the check box's value.
    Send(id, param);
    return 1;
}

NotificationHandlerResultCode LCheckedListBox::OnCheckBoxValueChange(const RCPtr<LNotificationDistributor>& from,
                                                                     const ConstRCPtr<LNotification>& /*notification*/)
{
    // A value written by UpdateItemControl is not reported.
    if (mWritingCheckBox)
        return 1;
    // The value-change handler is only registered in auto-toggle mode, so reaching it otherwise
    // asserts.
    if (!mCheckBoxAutoToggle)
        VX_ASSERT_FALSE();
    return ReportCheckBox(from, Nid::kItemCheckChange);
}

NotificationHandlerResultCode LCheckedListBox::OnCheckBoxClicked(const RCPtr<LNotificationDistributor>& from,
                                                                 const ConstRCPtr<LNotification>& /*notification*/)
{
    if (mCheckBoxAutoToggle)
        VX_ASSERT_FALSE();
    return ReportCheckBox(from, Nid::kItemCheckboxClicked);
}

// ---- Creation ------------------------------------------------------------------------------

VxRESULT LCheckedListBox::Initialize()
{
    // Rows made while the list initialises register here.
    mCheckedHandler = MakeHandlerTable(this);
    // The handler table already exists, so rows adopted during the base's start-up can register.
    const VxRESULT result = LListBox::Initialize();
    // Only this class takes icons from look 3: the menus and trees built on
    // it use their looks otherwise.
    if (typeid(*this) == typeid(LCheckedListBox) && HasLook(kIconLook))
    {
        const RCPtr<LLook> look = GetLook(kIconLook);
        const ConstRCPtrArray<LVisualPart>& parts = look->GetNonClientParts();
        for (std::uint32_t i = 0; i < parts.GetCount(); ++i)
        {
            // A part without a bitmap asserts and is skipped, so the icon list can be shorter than
            // the part list.
            const LVisualPart* const part = parts.GetAtConst(i)->Get();
            if (part == nullptr || part->GetBitmap().IsNull())
            {
                VX_ASSERT_FALSE();
                continue;
            }
            mIcons.push_back(part->GetBitmap());
        }
        // Check boxes that show look-3 icons are left to the owner.
        SetCheckBoxesOwnerManaged(true);
        // Refreshes the rows from the top item, so they show the new icons.
        UpdateItemControls(GetTopItem());
    }
    return result;
}

// Receive and Unregister, declared in the header, are not written out here; this chain of
// mCheckedHandler over LListBox stands for them.
VX_NOTIFICATION_HANDLER_CHAIN(LCheckedListBox, LListBox, mCheckedHandler, IsCreated())
} // namespace Vx
