/*
 * Keeps a numeric value and its text box in step in both directions. Changes to the value, the
 * range or the decimal places reformat the text through FormatValue and ask the text box to
 * validate. The text box's validating notification comes back to OnTextValidating, which parses,
 * clamps and rewrites the text, and sets the value when it differs. Initialize must run first: it
 * finds the three parts, sets the character filter and registers the handlers that the buttons'
 * auto-repeat and the text box's validation reach. Each text box notification goes to the
 * up-down's own clients before it is acted on.
 */
#include "VxFramework/Controls/NumericUpDown.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/ControlBase/ControlSupport.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "VxFramework/ObjectBase/Exception.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Vx
{
LNumericUpDown::LNumericUpDown(const RCPtr<LControl>& parent, const Text& name) : LPanel(parent, name) {}

LNumericUpDown::~LNumericUpDown()
{
    mButtonDown = nullptr;
    mButtonUp = nullptr;
    mTextBox = nullptr;
    mHandler = nullptr;
}

VxRESULT LNumericUpDown::Initialize()
{
    // The base result is what this method returns on every path, even when the handler table below
    // cannot be made.
    const VxRESULT result = LPanel::Initialize();
    mTextBox = FindRequiredPart<LTextBox>(*this, kTextBoxPart);
    mButtonUp = FindRequiredPart<LButton>(*this, kButtonUpPart);
    mButtonDown = FindRequiredPart<LButton>(*this, kButtonDownPart);
    // A held button steps at the press, then repeatedly.
    for (const RCPtr<LButton>& button : {mButtonUp, mButtonDown})
    {
        // A part that was not found is skipped.
        if (button.IsNull())
            continue;
        button->SetAutoRepeat(true);
        button->SetRepeatActive(false);
    }
    UpdateTextFilter();

    // Without a handler table nothing is registered, so the buttons and text validation never
    // reach this control.
    mHandler = MakeHandlerTable(this, std::nothrow);
    if (mHandler.IsNull())
    {
        VX_ASSERT_FALSE();
        return result;
    }
    if (!mTextBox.IsNull())
    {
        // Both validation stages of the text box come here and are passed on to this control's own
        // clients.
        RegisterHandlerOrAssert(mHandler, &LNumericUpDown::OnTextValidating, RCPtr<LNotificationDistributor>(mTextBox),
                                Nid::kTextBoxValidating);
        RegisterHandlerOrAssert(mHandler, &LNumericUpDown::OnTextValidated, RCPtr<LNotificationDistributor>(mTextBox),
                                Nid::kTextBoxValidated);
    }
    if (!mButtonUp.IsNull())
        RegisterHandlerOrAssert(mHandler, &LNumericUpDown::OnButtonRepeat, RCPtr<LNotificationDistributor>(mButtonUp),
                                Nid::kButtonAutoRepeat);
    if (!mButtonDown.IsNull())
        RegisterHandlerOrAssert(mHandler, &LNumericUpDown::OnButtonRepeat, RCPtr<LNotificationDistributor>(mButtonDown),
                                Nid::kButtonAutoRepeat);
    return result;
}

VxRESULT LNumericUpDown::OnCreated()
{
    LPanel::OnCreated();
    SetNotFocusable(false);
    for (const RCPtr<LButton>& button : {mButtonUp, mButtonDown})
    {
        if (!button.IsNull())
            button->SetNotFocusable(true);
    }
    return VXR_OK;
}

VX_NOTIFICATION_HANDLER_CHAIN(LNumericUpDown, LPanel, mHandler, IsCreated())

// ---- Value and text -----------------------------------------------------------------

VxRESULT LNumericUpDown::SetText(const Text& text)
{
    // atof reads the leading number, so "12.5abc" gives 12.5 and text with no leading number gives
    // 0; the result is VXR_OK in every case.
    SetScaledValue(std::atof(text.GetCString()));
    return VXR_OK;
}

VxRESULT LNumericUpDown::SetValueRange(std::int32_t scale, double minimum, double maximum)
{
    const VxRESULT result = LPanel::SetValueRange(scale, minimum, maximum);
    // A failed range change leaves the filter and the text as they were.
    if (Succeeded(result))
    {
        UpdateTextFilter();
        UpdateText();
    }
    return result;
}

void LNumericUpDown::SetDecimalPlaces(std::int32_t count)
{
    if (count < 0)
    {
        VX_ASSERT_FALSE();
        return;
    }
    // The filter follows the count: zero places take the point out of the allowed characters.
    mDecimalPlaces = count;
    UpdateTextFilter();
    UpdateText();
}

LControl::Text LNumericUpDown::FormatValue() const
{
    const double value = GetScaledValue();
    // Sizing call: snprintf with a null buffer returns the length without the terminator, so the
    // buffer gets one more. Example: 2 places and 3.14159 give "3.14", size 4, buffer 5. A
    // negative size gives an empty text.
    const int size = std::snprintf(nullptr, 0, "%0.*f", mDecimalPlaces, value);
    if (size < 0)
        return Text();
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%0.*f", mDecimalPlaces, value);
    return Text(buffer.data());
}

void LNumericUpDown::UpdateText()
{
    if (!mTextBox.IsNull())
        mTextBox->SetText(FormatValue());
}

void LNumericUpDown::UpdateTextFilter()
{
    if (mTextBox.IsNull())
        return;
    // Example: 1 decimal place and a range minimum of -5 give "0123456789.-"; 0 places and a
    // minimum of 0 give digits only. The minus sign depends on m_rangeMin alone, not on the
    // smaller bound.
    Text filter("0123456789");
    if (mDecimalPlaces > 0)
        filter += Text(".");
    if (m_rangeMin < 0.0)
        filter += Text("-");
    mTextBox->SetCharacterFilter(filter, true);
}

VxRESULT LNumericUpDown::OnValueChanged()
{
    // Holds a reference to this control while the text box validates, since validation calls back
    // into OnTextValidating and the clients.
    const RCPtr<LControl> self(this);
    UpdateText();
    if (!mTextBox.IsNull())
        mTextBox->Validate(true);
    return VXR_OK;
}

// ---- Keys and buttons ------------------------------------------------------------------

VxRESULT LNumericUpDown::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key.IsNull())
        return LPanel::OnUnhandledChildKey(key);
    const RCPtr<LControl> self(this);
    RCPtr<LButton> button;
    // Only unmodified Up and Down are taken; any other key, Shift+Up included, goes to the panel.
    if (key->key == KeyCode(Vk::kUp, 0))
        button = mButtonUp;
    else if (key->key == KeyCode(Vk::kDown, 0))
        button = mButtonDown;
    else
        return LPanel::OnUnhandledChildKey(key);
    // With the matching button missing, the key counts as handled but nothing changes.
    if (button.IsNull())
        return VXR_OK;
    // One programmatic press: the button steps the value through its
    // repeat notification.
    DeliverNotification(*button, Nid::kSimulateClick);
    return VXR_OK;
}

NotificationHandlerResultCode LNumericUpDown::OnButtonRepeat(const RCPtr<LNotificationDistributor>& from,
                                                             const ConstRCPtr<LNotification>& /*notification*/)
{
    const RCPtr<LControl> self(this);
    // The sender is compared with each button by address; a notification from anything else
    // changes nothing. Example: step 0.5 and value 2 make Up 2.5 and Down 1.5.
    if (!mButtonUp.IsNull() && from.Get() == static_cast<LNotificationDistributor*>(mButtonUp.Get()))
        SetScaledValue(GetScaledValue() + mStep);
    else if (!mButtonDown.IsNull() && from.Get() == static_cast<LNotificationDistributor*>(mButtonDown.Get()))
        SetScaledValue(GetScaledValue() - mStep);
    // Every path reports 1.
    return 1;
}

// ---- Validation -------------------------------------------------------------------------

NotificationHandlerResultCode LNumericUpDown::OnTextValidating(const RCPtr<LNotificationDistributor>& /*from*/,
                                                               const ConstRCPtr<LNotification>& notification)
{
    const RCPtr<LTextValidationParams> params = NotificationParam<LTextValidationParams>(notification);
    if (params.IsNull())
        return 1;
    const RCPtr<LControl> self(this);
    // The up-down's own clients see the parameters first; if one marks them invalid, the text and
    // the value stay as they are.
    Send(Nid::kTextBoxValidating, RCPtr<LRefCountedObject>(params));
    if (!params->valid)
        return 1;

    const std::string text(params->text.GetCString());
    double value = std::atof(text.c_str());
    const double current = GetScaledValue();
    // min and max let the clamp work even when the range was given with its bounds swapped.
    const double minimum = std::min(m_rangeMin, m_rangeMax);
    const double maximum = std::max(m_rangeMin, m_rangeMax);
    // Text that is no number shows the current value again.
    const bool malformed = text.find('-', 1) != std::string::npos || text == "-" ||
                           std::count(text.begin(), text.end(), '.') > 1 || text == "." || text.empty();
    // Examples: "1-2", "-", "1.2.3", "." and "" are malformed; "-3" and "4." are not, and "4."
    // parses as 4.
    if (malformed)
    {
        params->text = FormatValue();
        value = current;
    }
    // Example with range 0 to 10: "15" clamps to 10, and with a current value of 3 the value
    // becomes 10 and the text "10". With range -10 to 10 and a current 0, "-0" takes the branch
    // below and shows as "0".
    value = std::clamp(value, minimum, maximum);
    if (value != current)
    {
        SetScaledValue(value);
        params->text = FormatValue();
    }
    else if (current == maximum || current == minimum || value == 0.0)
    {
        // Other spellings of a bound or of zero show as the value.
        params->text = FormatValue();
    }
    return 1;
}

NotificationHandlerResultCode LNumericUpDown::OnTextValidated(const RCPtr<LNotificationDistributor>& /*from*/,
                                                              const ConstRCPtr<LNotification>& notification)
{
    // The validated notification goes on to the clients; the value was already set while
    // validating.
    Send(Nid::kTextBoxValidated, RCPtr<LRefCountedObject>(NotificationParam<LTextValidationParams>(notification)));
    return 1;
}
} // namespace Vx
