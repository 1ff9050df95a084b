// The numeric up-down: stepping with its buttons (held and by key), the
// correction of typed text when its text box validates, the character filter
// that follows the range and the decimal places, its clients hearing the
// validation, missing parts, and its picture.

#include "tests/VxFramework/Controls/TextBoxSupport.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/ControlBase/ControlParams.h"
#include "VxFramework/Controls/NumericUpDown.h"
#include "VxFramework/Notification/NotificationIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
namespace Vk = Vx::Vk;

namespace
{
// An up-down at (40, 40), 120 x 24, range 0..10 at 5.
struct UpDownPage
{
    // The range is set before the value, so 5 lands inside 0..10; a test that needs another range,
    // step or number of places changes it on this page afterwards.
    UpDownPage()
    {
        h.DescribeNumericUpDown("upDown", Rect{40, 40, 120, 24});
        h.CreatePage();
        upDown = h.Get<Vx::LNumericUpDown>({"upDown"});
        textBox = h.Get<Vx::LTextBox>({"upDown", "textBox"});
        EXPECT_EQ(upDown->SetValueRange(0, 0.0, 10.0), Vx::VXR_OK);
        upDown->SetScaledValue(5.0);
    }

    // The text box's text as a std::string, so tests compare what is shown rather than the value.
    std::string Text() const { return textBox->GetText().GetCString(); }

    // A window point at the centre of the part.
    std::string At(const char* part) const
    {
        // The centre is truncated to whole units and written as "x y", the form the event lines
        // given to ReplayFrom take; a part at x 140, width 20 gives x 150.
        const Rect r = h.Get<Vx::LControl>({"upDown", part})->GetRectInRootWindow();
        return std::to_string(static_cast<int>(r.x + r.width / 2)) + " " +
               std::to_string(static_cast<int>(r.y + r.height / 2));
    }

    // Mutable so that the const helper At can call into the harness.
    mutable TextBoxHarness h;
    RCPtr<Vx::LNumericUpDown> upDown;
    RCPtr<Vx::LTextBox> textBox;
};

TEST(NumericUpDown, HoldingUpAtNineReachesTenAndStays)
{
    UpDownPage p;
    ASSERT_FALSE(p.upDown.IsNull());
    ASSERT_FALSE(p.textBox.IsNull());
    // Set before the recorder listens, so the change from 5 to 9 is not counted.
    p.upDown->SetScaledValue(9.0);
    EXPECT_EQ(p.Text(), "9");
    const auto changes = Vx::MakeRCPtr<Recorder>();
    changes->Listen(RCPtr<Vx::LNotificationDistributor>(p.upDown), {Vx::Nid::kValueChange});
    // The press comes at 1000 and the release 1500 ms of idle later, long enough for the held
    // button to repeat; only the first step moves 9 to 10.
    p.h.ReplayFrom("1000 down 1 " + p.At("buttonUp") + "\n");
    p.h.RunIdle(1500);
    p.h.ReplayFrom("1000 up 1 " + p.At("buttonUp") + "\n");
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 10.0);
    EXPECT_EQ(p.Text(), "10");
    EXPECT_EQ(changes->mIds.size(), 1u) << "one change, the repeats at the top change nothing";

    // Down steps back by the step.
    p.upDown->SetStep(2.5);
    // With a step of 2.5 and one place, one press steps 10 back to 7.5, shown as "7.5"; a press
    // and release 10 ms apart give a single step.
    p.upDown->SetDecimalPlaces(1);
    p.h.ReplayFrom("1000 down 1 " + p.At("buttonDown") + "\n1010 up 1 " + p.At("buttonDown") + "\n");
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 7.5);
    EXPECT_EQ(p.Text(), "7.5");
}

// The text typed, the text expected after validation, and the value expected.
struct ValidationCase
{
    const char* typed;
    const char* shown;
    double value;
};

// As the cases expect: text above the range is clamped ("12" to 10, "-3" to 0), and text that is
// not a number leaves 5 and shows "5" again. "05" keeps its text because 5 is already the value,
// while "00" changes the value to 0 and is rewritten.
TEST(NumericUpDown, ValidationCorrectsTheText)
{
    // At 5 (not a bound) in 0..10.
    const std::vector<ValidationCase> cases = {
        {"12", "10", 10.0}, {"1-2", "5", 5.0}, {"-", "5", 5.0},  {"1.2.3", "5", 5.0}, {".", "5", 5.0},
        {"", "5", 5.0},     {"05", "05", 5.0}, {"00", "0", 0.0}, {"7", "7", 7.0},     {"-3", "0", 0.0},
    };
    for (const ValidationCase& c : cases)
    {
        // A fresh page for each case, so every case starts at 5.
        UpDownPage p;
        p.textBox->SetText(c.typed);
        // Validation succeeds even when the text is corrected.
        EXPECT_TRUE(p.textBox->Validate(true)) << c.typed;
        EXPECT_EQ(p.Text(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), c.value) << c.typed;
    }
}

TEST(NumericUpDown, TypedTextIsValidatedByReturn)
{
    UpDownPage p;
    ASSERT_EQ(p.textBox->SetFocus(true), Vx::VXR_OK);
    // End then Backspace erases the "5" that was shown, leaving an empty box for the typing.
    p.h.Press({{Vk::kEnd, 0}, {Vk::kBack, 0}});
    p.h.Type("12");
    EXPECT_EQ(p.Text(), "12");
    // Until Return validates it, "12" stands as typed; then it is clamped to 10.
    p.h.Press({{Vk::kReturn, 0}});
    EXPECT_EQ(p.Text(), "10");
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 10.0);
}

TEST(NumericUpDown, TheFilterAdmitsMinusAndPointOnlyWhereTheyMakeSense)
{
    UpDownPage p;
    // With a minimum of 0 and no decimal places, the filter admits only digits, so typing "-1.5"
    // keeps "15".
    EXPECT_EQ(std::string(p.textBox->GetCharacterFilter().GetCString()), "0123456789");
    EXPECT_TRUE(p.textBox->GetFilterAllows());
    ASSERT_EQ(p.textBox->SetFocus(true), Vx::VXR_OK);
    p.textBox->SetText("");
    p.h.Type("-1.5");
    EXPECT_EQ(p.Text(), "15");

    // A negative minimum adds '-' to the filter; decimal places then add '.'.
    p.upDown->SetValueRange(0, -5.0, 5.0);
    EXPECT_EQ(std::string(p.textBox->GetCharacterFilter().GetCString()), "0123456789-");
    p.upDown->SetDecimalPlaces(2);
    EXPECT_EQ(std::string(p.textBox->GetCharacterFilter().GetCString()), "0123456789.-");
    p.textBox->SetText("");
    p.h.Type("-1.5");
    // The typed text is not validated here, so it shows exactly as typed.
    EXPECT_EQ(p.Text(), "-1.5");
}

TEST(NumericUpDown, DecimalPlacesFormatTheValueAndANegativeCountIsIgnored)
{
    UpDownPage p;
    p.upDown->SetDecimalPlaces(2);
    p.upDown->SetScaledValue(2.25);
    EXPECT_EQ(p.Text(), "2.25");
    // Zero places only changes the text: the value stays 2.25, and two places show "2.25" again.
    p.upDown->SetDecimalPlaces(0);
    EXPECT_EQ(p.Text(), "2");
    p.upDown->SetDecimalPlaces(2);
    EXPECT_EQ(p.Text(), "2.25");
    CaptureStderr capture;
    // A negative count asserts from NumericUpDown.cpp and keeps the two places it had.
    p.upDown->SetDecimalPlaces(-1);
    EXPECT_NE(capture.Finish().find("NumericUpDown.cpp"), std::string::npos);
    EXPECT_EQ(p.upDown->GetDecimalPlaces(), 2);
    EXPECT_EQ(p.Text(), "2.25");
}

TEST(NumericUpDown, UpAndDownKeysActAsOneButtonPress)
{
    UpDownPage p;
    ASSERT_EQ(p.textBox->SetFocus(true), Vx::VXR_OK);
    // Up only presses the up button; the value changes when idle processing completes the press.
    p.h.Press({{Vk::kUp, 0}});
    EXPECT_TRUE(p.upDown->GetButtonUp()->IsPressPending()) << "a programmatic press";
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 5.0);
    p.h.RunIdle(1000);
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 6.0) << "one step, no repeats";
    p.h.Press({{Vk::kDown, 0}});
    p.h.RunIdle(1000);
    p.h.Press({{Vk::kDown, 0}});
    p.h.RunIdle(1000);
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 4.0);
    EXPECT_EQ(p.Text(), "4");
    // The arrows are used by the up-down, so none reaches the application's hot keys.
    EXPECT_TRUE(p.h.app->mHotKeys.empty()) << "the arrows went no further";
    EXPECT_EQ(p.h.FocusName(), "textBox");
}

TEST(NumericUpDown, ItsClientsHearTheValidationAndMayReject)
{
    UpDownPage p;
    std::vector<std::string> log;
    const auto client = Vx::MakeRCPtr<RecordingClient>("client", &log);
    bool reject = false;
    // The client marks a validation invalid only while reject is set.
    client->mAction = [&reject](RecordingClient&, const RCPtr<Vx::LNotificationDistributor>&,
                                const Vx::ConstRCPtr<Vx::LNotification>& notification) {
        if (reject && std::string(notification->GetId()) == Vx::Nid::kTextBoxValidating)
            Vx::NotificationParam<Vx::LTextValidationParams>(notification)->valid = false;
    };
    client->Register(RCPtr<Vx::LNotificationDistributor>(p.upDown), Vx::Nid::kTextBoxValidating, 0);
    client->Register(RCPtr<Vx::LNotificationDistributor>(p.upDown), Vx::Nid::kTextBoxValidated, 0);
    p.textBox->SetText("8");
    EXPECT_TRUE(p.textBox->Validate(true));
    // The new value validates the text it shows once more, inside the first
    // validation.
    EXPECT_EQ(log, (std::vector<std::string>{"client:NID_TEXTBOX_VALIDATING", "client:NID_TEXTBOX_VALIDATING",
                                             "client:NID_TEXTBOX_VALIDATED", "client:NID_TEXTBOX_VALIDATED"}));
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 8.0);

    log.clear();
    // A rejected validation makes Validate fail after one VALIDATING notice: the text stays "3"
    // and the value stays 8.
    reject = true;
    p.textBox->SetText("3");
    EXPECT_FALSE(p.textBox->Validate(true));
    EXPECT_EQ(log, std::vector<std::string>{"client:NID_TEXTBOX_VALIDATING"});
    EXPECT_EQ(p.Text(), "3");
    EXPECT_DOUBLE_EQ(p.upDown->GetScaledValue(), 8.0);
}

TEST(NumericUpDown, WithoutItsPartsItAssertsAndDoesNothing)
{
    TextBoxHarness h;
    // The final false describes the up-down without its parts; every call below is then expected
    // to leave the value at 4.
    h.DescribeNumericUpDown("bare", Rect{40, 40, 120, 24}, false);
    CaptureStderr capture;
    h.CreatePage();
    const RCPtr<Vx::LNumericUpDown> upDown = h.Get<Vx::LNumericUpDown>({"bare"});
    ASSERT_FALSE(upDown.IsNull());
    EXPECT_EQ(upDown->SetValueRange(0, 0.0, 10.0), Vx::VXR_OK);
    upDown->SetScaledValue(4.0);
    upDown->SetDecimalPlaces(1);
    // The key is reported as handled even though nothing steps.
    EXPECT_EQ(upDown->OnUnhandledChildKey(Vx::LKeyParam::Create(Vx::KeyCode(Vk::kUp, 0), 1)), Vx::VXR_OK);
    h.RunIdle(500);
    EXPECT_NE(capture.Finish().find("ControlSupport.h"), std::string::npos) << "a required part is missing";
    EXPECT_DOUBLE_EQ(upDown->GetScaledValue(), 4.0);
}

TEST(NumericUpDown, Picture)
{
    TextBoxHarness h;
    DescribeAt(h.page, "Framework.Panel", "panel", Rect{20, 20, 200, 64},
               {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFB0B8C0u)});
    h.DescribeNumericUpDown("upDown", Rect{60, 40, 120, 24});
    h.CreatePage();
    const RCPtr<Vx::LNumericUpDown> upDown = h.Get<Vx::LNumericUpDown>({"upDown"});
    upDown->SetValueRange(0, -10.0, 10.0);
    upDown->SetDecimalPlaces(1);
    upDown->SetScaledValue(-2.5);
    ASSERT_EQ(std::string(upDown->GetTextBox()->GetText().GetCString()), "-2.5");
    // The focus goes to the panel, so the up-down is away from the focus in the picture.
    h.Get<Vx::LControl>({"panel"})->SetFocus(true);
    // The page is rendered and compared with the stored "numeric-up-down" picture.
    h.ExpectPicture("numeric-up-down");
}
} // namespace
