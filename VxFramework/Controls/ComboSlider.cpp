/*
 * Makes a value field on LDropDownControl whose drop-down is a panel holding a slider. Initialize
 * finds both parts once and caches them, hides the panel, registers for the slider's value changes
 * and copies the slider's range into the field. After that the value flows both ways: a slider
 * change goes through OnSliderValueChange into SetValue, and a change of the field's own value
 * goes through OnValueChanged back to the slider and the text. OnActivate chooses among seven
 * looks after the base has handled the press.
 */
#include "VxFramework/Controls/ComboSlider.h"

#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/ControlBase/LayoutDescriptor.h"
#include "VxFramework/ControlBase/SkinDescriptors.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <cmath>

namespace Vx
{
LComboSlider::LComboSlider(const RCPtr<LControl>& parent, const Text& name) : LDropDownControl(parent, name) {}

LComboSlider::~LComboSlider()
{
    mHandler = nullptr;
    mSlider = nullptr;
    mPanel = nullptr;
}

VxRESULT LComboSlider::SetDecimalPlaces(std::int32_t places)
{
    // A negative count is refused, and the stored count and the text stay as they were.
    if (places < 0)
    {
        VX_ASSERT_FALSE();
        return VXR_E_INVALIDARG;
    }
    mDecimalPlaces = places;
    // The text is redone at once in the new format.
    UpdateText();
    return VXR_OK;
}

bool LComboSlider::IsDroppedDown()
{
    // A missing panel was reported once, when the parts were looked for;
    // focus changes ask this all the time.
    return !mPanel.IsNull() && mPanel->IsVisible(false);
}

VxRESULT LComboSlider::ShowDropDown(bool show)
{
    // With no cached panel there is nothing to open or close.
    if (mPanel.IsNull())
        return VXR_E_FAIL;
    const RCPtr<LControl> self(this);
    if (show)
    {
        const RCPtr<LControlDescriptor>& descriptor = mPanel->GetDescriptor();
        // Reads the designed x from the panel's descriptor on each opening, or uses 0 when the
        // descriptor or its layout is absent.
        double x =
            descriptor.IsNull() || descriptor->GetLayout().IsNull() ? 0.0 : descriptor->GetLayout()->XPositionAbs;
        const RCPtr<LControl> top = GetTopLevelControl();
        if (!top.IsNull() && top.Get() != this)
        {
            const double topX = top->ConvertPointFromControl(self, PointT<double>{x, 0.0}).x;
            const double topWidth = top->GetBounds().width;
            const double panelWidth = mPanel->GetBounds().width;
            // The same push left as for the menu button: with a top control 600 wide, a panel 250
            // wide and a designed x at top x 400, 400 + 250 > 600, so the panel's left edge moves
            // to top x 350.
            if (topX + panelWidth > topWidth)
                x = ConvertPointFromControl(top, PointT<double>{std::max(0.0, topWidth - panelWidth), 0.0}).x;
        }
        LLayoutDescriptor::PositionSpec position;
        LLayoutDescriptor::SizeSpec size;
        if (mPanel->GetAxisPlacement(0, position, size) >= 0 && position.abs != x)
        {
            position.abs = x;
            mPanel->SetAxisPlacement(0, position, size);
        }
    }
    // No look update here; OnActivate picks the look from the panel's visibility.
    mPanel->SetVisible(show);
    return VXR_OK;
}

double LComboSlider::SetValue(double normalized)
{
    const RCPtr<LControl> self(this);
    // Sets the slider before the field's own value, then answers whatever the base stored.
    if (!mSlider.IsNull())
        mSlider->SetValue(normalized);
    return LDropDownControl::SetValue(normalized);
}

void LComboSlider::UpdateText()
{
    // "%0.0f" for whole numbers, "%0.2f" for two places ...
    SetText(Text::Format("%0.*f", static_cast<int>(mDecimalPlaces), GetScaledValue()));
}

VxRESULT LComboSlider::OnValueChanged()
{
    const RCPtr<LControl> self(this);
    if (!mSlider.IsNull())
        mSlider->SetValue(m_value);
    UpdateText();
    return VXR_OK;
}

VxRESULT LComboSlider::OnActivate(const RCPtr<LConditionsParam>& conditions)
{
    // The base runs first, so a press that just opened the panel already shows as dropped down
    // when the look is chosen.
    const VxRESULT result = LDropDownControl::OnActivate(conditions);
    std::int32_t look = 0;
    // Priority runs disabled (6), then open (5 with the pointer over, 4 without), then pointer
    // over (3 focused, 2 not), then not hovered (1 focused, 0 not).
    if (!IsEnabled(true))
        look = 6;
    else if (!mPanel.IsNull() && mPanel->IsVisible(false))
        look = m_hover != 0 ? 5 : 4;
    else if (m_hover != 0)
        look = HasFocus() ? 3 : 2;
    else
        look = HasFocus() ? 1 : 0;
    if (HasLook(look) && GetFirstVisibleLookIndex() != look)
        SetLook(look);
    return result;
}

NotificationHandlerResultCode LComboSlider::OnSliderValueChange(const RCPtr<LNotificationDistributor>& /*from*/,
                                                                const ConstRCPtr<LNotification>& /*notification*/)
{
    if (!mSlider.IsNull())
        SetValue(mSlider->GetValue());
    return 1;
}

void LComboSlider::AdoptSliderRange()
{
    // The slider's ends and, from its middle, whether it is logarithmic.
    const double minimum = mSlider->NormalizedToValue(0.0);
    const double maximum = mSlider->NormalizedToValue(1.0);
    const double middle = mSlider->NormalizedToValue(0.5);
    const double linearMiddle = minimum + (maximum - minimum) * 0.5;
    // The scale is treated as logarithmic only when both ends are positive and the middle is off
    // the linear midpoint by more than a relative 1e-9. For ends 20 and 20000 with a middle near
    // 632, the linear midpoint is 10010, so the scale is 1. For ends 0 and 100 with a middle of
    // 50, the scale is 0.
    const bool logarithmic = minimum > 0.0 && maximum > 0.0 &&
                             std::abs(middle - linearMiddle) > 1e-9 * std::max(1.0, std::abs(linearMiddle));
    SetValueRange(logarithmic ? 1 : 0, minimum, maximum);
}

VxRESULT LComboSlider::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return VXR_E_FAIL;
    mPanel = FindRequiredPart<LPanel>(*this, kPanelPart);
    // Without the panel the control stays up without a handler table, slider or range.
    if (mPanel.IsNull())
        return VXR_OK;
    // The panel starts hidden, whatever its descriptor says.
    ShowDropDown(false);
    mHandler = MakeHandlerTable(this);
    mSlider = FindRequiredPart<LSlider>(*mPanel, kSliderPart);
    if (!mSlider.IsNull())
    {
        RegisterHandlerOrAssert(mHandler, &LComboSlider::OnSliderValueChange, RCPtr<LNotificationDistributor>(mSlider),
                                Nid::kValueChange);
        AdoptSliderRange();
    }
    // The field's text shows the value in the slider's units; without a range
    // of its own it could only show 0 or 1.
    std::int32_t places = 0;
    // Any outcome other than a missing parameter is passed on, and a negative value is refused by
    // SetDecimalPlaces.
    if (CreateParamReader(CollectCreateParams(*this)).ReadInteger(kDecimalPlacesParam, places) != ParamRead::kMissing)
        SetDecimalPlaces(places);
    // Runs even without the parameter, so the text is set from the start.
    UpdateText();
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LComboSlider, LDropDownControl, mHandler, IsCreated())
} // namespace Vx
