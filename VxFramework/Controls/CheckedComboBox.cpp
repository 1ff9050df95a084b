/*
 * Adds checked-list behaviour to a combo box whose list part is an LCheckedListBox. Initialize
 * finds the list and sets it to drop-down mode. When the list has more than kSelfManagedIconLimit
 * icons, it leaves the check box's looks to the owner. It also listens for the list's check
 * changes. The optional check box shows the selected item's icon (OnCreated, SetSelectedIndex) and
 * its check (SetSelectedIndex). UpdateLook adds 7 to the computed look while any item is checked;
 * SetItemCount and the list's check changes call it.
 */
#include "VxFramework/Controls/CheckedComboBox.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/VisualPart.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

namespace Vx
{
namespace
{
// The looks of the checked family follow the first seven.
constexpr std::int32_t kCheckedLookOffset = 7;
} // namespace

LCheckedComboBox::LCheckedComboBox(const RCPtr<LControl>& parent, const Text& name) : LComboBox(parent, name) {}

LCheckedComboBox::~LCheckedComboBox()
{
    mCheckedHandler = nullptr;
    mCheckedList = nullptr;
}

RCPtr<LButton> LCheckedComboBox::GetCheckBox() const
{
    // Looked up on every call, so it is null when the skin has no such part; each caller checks.
    return FindPart<LButton>(*this, kCheckBoxPart);
}

void LCheckedComboBox::ShowIcon(const RCPtr<LButton>& checkBox, const RCPtr<LBitmap>& icon)
{
    // Counts down from GetLookCount() - 1 to 0; when the count is 0, the i-- > 0 test ends the
    // loop at once. A null icon is passed on as it is.
    for (std::uint32_t i = checkBox->GetLookCount(); i-- > 0;)
    {
        if (checkBox->HasLook(static_cast<std::int32_t>(i)))
            checkBox->SetLookClientBitmap(icon, LVisualPart::kCenter, static_cast<std::int32_t>(i), false);
    }
}

VxRESULT LCheckedComboBox::Initialize()
{
    // Looked up before the base initialises, so UpdateLook and the other overrides here can find
    // the list if the base's start-up calls them.
    mCheckedList = FindPart<LCheckedListBox>(*this, kListBoxPart);
    if (LComboBox::Initialize() < 0)
        return VXR_E_FAIL;
    // A missing list fails only after the base has initialised.
    if (mCheckedList.IsNull())
    {
        VX_ASSERT_FALSE();
        return VXR_E_FAIL;
    }
    const RCPtr<LButton> checkBox = GetCheckBox();
    if (!checkBox.IsNull())
        checkBox->SetUseParentToolTip(true);
    mCheckedList->SetDropDownMode(true);
    // Example: a list with 4 icons makes the check box owner-managed; one with 3 does not.
    if (mCheckedList->GetIconCount() > kSelfManagedIconLimit)
    {
        mOwnerManagedCheckBox = true;
        if (!checkBox.IsNull())
            checkBox->SetOwnerManaged(true);
    }
    // Made only after every failing return, and before the registration that needs it.
    mCheckedHandler = MakeHandlerTable(this);
    RegisterHandlerOrAssert(mCheckedHandler, &LCheckedComboBox::OnItemCheckChange,
                            RCPtr<LNotificationDistributor>(mCheckedList), Nid::kItemCheckChange);
    return VXR_OK;
}

VxRESULT LCheckedComboBox::OnCreated()
{
    const RCPtr<LButton> checkBox = GetCheckBox();
    if (!checkBox.IsNull())
    {
        // A selection of -1, or one at or past the list's item count, leaves the icon null.
        const std::int32_t selected = GetSelectedIndex();
        RCPtr<LBitmap> icon;
        if (!mCheckedList.IsNull() && selected >= 0 &&
            static_cast<std::uint32_t>(selected) < mCheckedList->GetItemCount())
            icon = mCheckedList->GetItemIcon(static_cast<std::uint32_t>(selected));
        ShowIcon(checkBox, icon);
    }
    // The icon is shown before the base's OnCreated runs.
    return LComboBox::OnCreated();
}

NotificationHandlerResultCode LCheckedComboBox::OnItemCheckChange(const RCPtr<LNotificationDistributor>& /*from*/,
                                                                  const ConstRCPtr<LNotification>& notification)
{
    // Holds a reference to the combo box for the rest of the call, across UpdateLook and Send.
    const RCPtr<LControl> self(this);
    // Only the first check and the last uncheck change the family of looks.
    if (!mCheckedList.IsNull() && static_cast<std::uint32_t>(mCheckedList->GetCheckedCount()) <= 1u)
        UpdateLook();
    // The list's parameter (index and value) is passed on as the combo box's own kItemCheckChange.
    Send(Nid::kItemCheckChange, notification->GetParam());
    return 1;
}

std::int32_t LCheckedComboBox::SetItemCount(std::uint32_t count)
{
    const std::int32_t result = LComboBox::SetItemCount(count);
    // The look is computed again after every count change, whatever the base returned.
    UpdateLook();
    return result;
}

std::int32_t LCheckedComboBox::SetSelectedIndex(std::int32_t index)
{
    const RCPtr<LButton> checkBox = GetCheckBox();
    if (!checkBox.IsNull())
    {
        RCPtr<LBitmap> icon;
        // For an index outside the items, the check box keeps its value but its icon is set to
        // null.
        if (index >= 0 && static_cast<std::uint32_t>(index) < GetItemCount() && !mCheckedList.IsNull())
        {
            checkBox->SetValue(mCheckedList->IsItemChecked(static_cast<std::uint32_t>(index)) ? 1.0 : 0.0);
            icon = mCheckedList->GetItemIcon(static_cast<std::uint32_t>(index));
        }
        ShowIcon(checkBox, icon);
    }
    // The base's selection comes after the check box is updated, and its result is returned.
    return LComboBox::SetSelectedIndex(index);
}

VxRESULT LCheckedComboBox::UpdateLook()
{
    // Without a list, checked stays 0 and the first family of looks is used.
    std::int32_t checked = 0;
    if (mCheckedList.IsNull())
        VX_ASSERT_FALSE();
    else
        checked = mCheckedList->GetCheckedCount();
    // Example: ComputeLook() of 2 with one item checked gives 9; if the skin has no look 9, the
    // look is left as it is.
    const std::int32_t look = ComputeLook() + (checked >= 1 ? kCheckedLookOffset : 0);
    // SetLook runs only when the look differs from the first visible one.
    if (HasLook(look) && GetFirstVisibleLookIndex() != look)
        SetLook(look);
    const RCPtr<LButton> checkBox = GetCheckBox();
    // mMirrorLook starts false; when set, the check box takes the same look index only if it has
    // that look.
    if (mMirrorLook && !checkBox.IsNull() && checkBox->HasLook(look))
        checkBox->SetLook(look);
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LCheckedComboBox, LComboBox, mCheckedHandler, IsCreated())
} // namespace Vx
