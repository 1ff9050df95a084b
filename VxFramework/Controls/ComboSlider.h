#pragma once

#include "VxFramework/Controls/DropDownControl.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/Slider.h"

#include <cstdint>

namespace Vx
{
// A value field that opens a panel with a slider when pressed: the panel part
// "dropDownPanel" (a plain panel, "Framework.ComboSlider.DropDownPanel" in
// skins) holds the slider part "slider".  The field shows its value as text
// with the decimal places asked for, and its value and the slider's stay
// equal both ways.  The panel opens at its designed place, pushed left to
// stay inside the top control.  Looks: 0 normal, 1 focused, 2 pointer over,
// 3 pointer over and focused, 4 dropped down, 5 dropped down with the
// pointer over, 6 disabled.  Created for "Framework.ComboSlider".
class LComboSlider : public LDropDownControl
{
public:
    static constexpr const char* kPanelPart = "dropDownPanel";
    static constexpr const char* kSliderPart = "slider";
    // The decimals of the field's text (an integer, default 0).
    static constexpr const char* kDecimalPlacesParam = "DECIMAL_PLACES";

    LComboSlider(const RCPtr<LControl>& parent, const Text& name);
    ~LComboSlider() override;

    RCPtr<LPanel> GetDropDownPanel() const noexcept { return mPanel; }
    RCPtr<LSlider> GetSlider() const noexcept { return mSlider; }
    std::int32_t GetDecimalPlaces() const noexcept { return mDecimalPlaces; }
    // 0 shows whole numbers.  A negative count is refused (VXR_E_INVALIDARG).
    VxRESULT SetDecimalPlaces(std::int32_t places);

    // Whether the panel is shown (its own flag and a non-empty size); false
    // without a panel.
    bool IsDroppedDown() override;
    // 0; VXR_E_FAIL without a panel (asserted once, when the parts were
    // looked for).
    VxRESULT ShowDropDown(bool show) override;
    // The slider first, then the field's own value; the stored value.
    double SetValue(double normalized) override;
    // The slider follows and the text shows the value in the range.
    VxRESULT OnValueChanged() override;
    VxRESULT OnActivate(const RCPtr<LConditionsParam>& conditions) override;
    VxRESULT Initialize() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

private:
    NotificationHandlerResultCode OnSliderValueChange(const RCPtr<LNotificationDistributor>& from,
                                                      const ConstRCPtr<LNotification>& notification);
    void UpdateText();
    // The slider's value range (its ends and scale) as the field's own.
    void AdoptSliderRange();

    RCPtr<LNotificationHandler<LComboSlider>> mHandler;
    RCPtr<LPanel> mPanel;
    // Found once with the panel; without it (asserted then) only the
    // slider's side of the value exchange is left out.
    RCPtr<LSlider> mSlider;
    std::int32_t mDecimalPlaces = 0;
};
} // namespace Vx
