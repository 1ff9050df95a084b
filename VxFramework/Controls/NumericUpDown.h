#pragma once

#include "VxFramework/Controls/Button.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/TextBox.h"
#include "VxFramework/Notification/NotificationHandler.h"
#include "VxFramework/ObjectBase/Result.h"
#include "VxFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace Vx
{
// A numeric entry field: a panel with a text box ("textBox") showing the value
// in range units and two buttons ("buttonUp", "buttonDown") that step it,
// repeating while held; Up and Down in the text box press them.  Typed text is
// limited to digits (a point with decimal places, a minus sign with a
// negative minimum), corrected when the text box validates and clamped to the
// range.  The validation notifications of the text box reach the up-down's
// own clients.  Created for "Framework.NumericUpDown".
//
// The three parts are required: without one (an assertion at creation) what
// needs it does nothing.
class LNumericUpDown : public LPanel
{
public:
    static constexpr const char* kTextBoxPart = "textBox";
    static constexpr const char* kButtonUpPart = "buttonUp";
    static constexpr const char* kButtonDownPart = "buttonDown";

    LNumericUpDown(const RCPtr<LControl>& parent, const Text& name);
    ~LNumericUpDown() override;

    // The value becomes the number the text starts with (atof); the panel
    // keeps no text of its own.  0.
    VxRESULT SetText(const Text& text) override;
    // The text shows the new value and is validated.
    VxRESULT OnValueChanged() override;
    // On success the filter and the text follow the new range.
    VxRESULT SetValueRange(std::int32_t scale, double minimum, double maximum) override;
    // Up and Down press the buttons.
    VxRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    VxRESULT Initialize() override;
    // The up-down takes the focus, its buttons do not.
    VxRESULT OnCreated() override;
    NotificationHandlerResultCode Receive(const RCPtr<LNotificationDistributor>& from,
                                          const ConstRCPtr<LNotification>& notification) override;
    VxRESULT Unregister(const RCPtr<LNotificationDistributor>& from, const char* id) override;

    // A negative count: an assertion, ignored.
    void SetDecimalPlaces(std::int32_t count);
    std::int32_t GetDecimalPlaces() const noexcept { return mDecimalPlaces; }
    // Range units per button step.
    void SetStep(double step) noexcept { mStep = step; }
    double GetStep() const noexcept { return mStep; }
    // The value in range units with the decimal places ("%0.<n>f").
    Text FormatValue() const;
    void UpdateText();
    void UpdateTextFilter();

    const RCPtr<LTextBox>& GetTextBox() const noexcept { return mTextBox; }
    const RCPtr<LButton>& GetButtonUp() const noexcept { return mButtonUp; }
    const RCPtr<LButton>& GetButtonDown() const noexcept { return mButtonDown; }

private:
    NotificationHandlerResultCode OnTextValidating(const RCPtr<LNotificationDistributor>& from,
                                                   const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTextValidated(const RCPtr<LNotificationDistributor>& from,
                                                  const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnButtonRepeat(const RCPtr<LNotificationDistributor>& from,
                                                 const ConstRCPtr<LNotification>& notification);

    RCPtr<LNotificationHandler<LNumericUpDown>> mHandler;
    RCPtr<LTextBox> mTextBox;
    RCPtr<LButton> mButtonUp;
    RCPtr<LButton> mButtonDown;
    double mStep = 1.0;
    std::int32_t mDecimalPlaces = 0;
};
} // namespace Vx
