/*
 * Builds a list row whose check box part is looked up by name on each call; the value, auto-value,
 * icon and visibility setters do nothing when that part is missing. Initialize runs the list-row
 * base first, then creates the handler table, subscribes it to the check box's hover changes and
 * makes the box unfocusable. Row looks can be mirrored onto the check box when follow-row-look is
 * set and the row is created.
 */
#include "VxFramework/Controls/CheckedListBoxItem.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/VisualPart.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/Utilities/Graphics/Bitmap.h"

namespace Vx
{
LCheckedListBoxItem::LCheckedListBoxItem(const RCPtr<LControl>& parent, const Text& name) : LListBoxItem(parent, name)
{
}

LCheckedListBoxItem::~LCheckedListBoxItem()
{
    mHandler = nullptr;
}

VxRESULT LCheckedListBoxItem::Initialize()
{
    // The base result is kept and returned on both paths, so a missing check box does not turn a
    // successful base initialization into a failure.
    const VxRESULT result = LListBoxItem::Initialize();
    // The table is made after the base has initialized, and before any registration that needs it.
    mHandler = MakeHandlerTable(this);
    const RCPtr<LButton> checkBox = GetCheckBox();
    if (checkBox.IsNull())
        return result;
    RegisterHandlerOrAssert(mHandler, &LCheckedListBoxItem::OnCheckBoxHoverChange,
                            RCPtr<LNotificationDistributor>(checkBox), Nid::kHoverConditionChange);
    checkBox->SetNotFocusable(true);
    return result;
}

RCPtr<LButton> LCheckedListBoxItem::GetCheckBox() const
{
    return FindRequiredPart<LButton>(*this, kCheckBoxPart);
}

void LCheckedListBoxItem::SetCheckBoxValue(bool checked)
{
    const RCPtr<LButton> checkBox = GetCheckBox();
    if (!checkBox.IsNull())
        checkBox->SetValue(checked ? 1.0 : 0.0);
}

void LCheckedListBoxItem::SetCheckBoxAutoValue(bool automatic)
{
    const RCPtr<LButton> checkBox = GetCheckBox();
    if (!checkBox.IsNull())
        checkBox->SetAutoValueSet(automatic);
}

VxRESULT LCheckedListBoxItem::SetCheckBoxIcon(const RCPtr<LBitmap>& bitmap)
{
    const RCPtr<LButton> checkBox = GetCheckBox();
    if (checkBox.IsNull())
        return VXR_OK;
    // Counting down with i-- > 0 visits looks count-1 down to 0 and runs no iteration when the
    // count is 0, with no unsigned underflow.
    for (std::uint32_t i = checkBox->GetLookCount(); i-- > 0;)
    {
        // Only looks the skin actually defines get the bitmap in their center part; the others are
        // skipped.
        if (checkBox->HasLook(static_cast<std::int32_t>(i)))
            checkBox->SetLookClientBitmap(bitmap, LVisualPart::kCenter, static_cast<std::int32_t>(i), false);
    }
    return VXR_OK;
}

void LCheckedListBoxItem::SetCheckBoxVisible(bool visible)
{
    const RCPtr<LButton> checkBox = GetCheckBox();
    // The current visibility is compared first, so SetVisible runs only on a real change.
    if (!checkBox.IsNull() && checkBox->IsVisible(false) != visible)
        checkBox->SetVisible(visible);
}

VxRESULT LCheckedListBoxItem::ShowLookOf(LControl& control, std::int32_t index, bool exclusive)
{
    // Exclusive shows only that look through SetLook; otherwise the look is given weight 1 beside
    // whatever looks are already showing.
    return exclusive ? control.SetLook(index) : control.SetLookWeight(index, false, 1.0f);
}

VxRESULT LCheckedListBoxItem::SetLookWithCheckBox(std::int32_t index, bool exclusive)
{
    if (ShowLookOf(*this, index, exclusive) < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_OK;
    }
    // The check box copies the row's look only after creation and only while mFollowRowLook is
    // set; otherwise only the row changes.
    if (IsCreated() && mFollowRowLook)
    {
        const RCPtr<LButton> checkBox = GetCheckBox();
        if (!checkBox.IsNull() && ShowLookOf(*checkBox, index, exclusive) < 0)
        {
            VX_ASSERT_FALSE();
            return VXR_OK;
        }
    }
    return VXR_NOTHING_DONE;
}

VxRESULT LCheckedListBoxItem::SetCheckBoxLook(std::int32_t index, bool exclusive)
{
    if (!IsCreated())
        return VXR_NOTHING_DONE;
    const RCPtr<LButton> checkBox = GetCheckBox();
    return checkBox.IsNull() ? VXR_E_FAIL : ShowLookOf(*checkBox, index, exclusive);
}

NotificationHandlerResultCode
LCheckedListBoxItem::OnCheckBoxHoverChange(const RCPtr<LNotificationDistributor>& /*from*/,
                                           const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LConditionsParam> param = NotificationParam<LConditionsParam>(notification);
    if (param.IsNull())
    {
        VX_ASSERT_FALSE();
        return 0;
    }
    // Example: previous without kHover and current with it gives was=false, is=true, so over=true;
    // the reverse gives over=false. An unchanged hover bit asserts and clears the highlight.
    const bool was = (param->previous & kHover) != 0;
    const bool is = (param->current & kHover) != 0;
    bool over = is && !was;
    if (was == is)
    {
        VX_ASSERT_FALSE();
        over = false;
    }
    // The row keeps its hover look while the pointer is on its check box.
    SetHoverHighlight(over);
    return 0;
}

// Joins mHandler's handlers with those of LListBoxItem, with IsCreated() as the macro's condition.
VX_NOTIFICATION_HANDLER_CHAIN(LCheckedListBoxItem, LListBoxItem, mHandler, IsCreated())
} // namespace Vx
