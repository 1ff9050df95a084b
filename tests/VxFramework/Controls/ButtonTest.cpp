// The push button: its fourteen looks, toggling and radio groups, the
// auto-repeat timeline, programmatic, Enter and simulated presses.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/Button.h"
#include "VxFramework/Notification/Notification.h"
#include "VxFramework/System/KeyUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::LButton;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using Times = std::vector<std::uint32_t>;

namespace
{
// Key code passed to h.Key for Enter (Return).
constexpr int kReturn = 0x0D;
constexpr const char* kAutoRepeat = "NID_BUTTON_AUTOREPEAT";
constexpr const char* kLeftClick = "NID_LEFT_CLICK";

// A page with a focusable "field" and the button "b" at (100, 100), 100 x 40.
class ButtonTest : public ::testing::Test
{
protected:
    // Every fixture test calls this first: button and recorder stay null until it runs. With
    // focusable false, NOT_FOCUSABLE keeps the button from taking focus when pressed, which the
    // look indices in those tests depend on.
    void Build(bool focusable = true)
    {
        h.Describe("field", h.page, Rect{0, 0, 50, 20});
        const auto b = h.DescribeButton("b", Rect{100, 100, 100, 40});
        if (!focusable)
            WindowHarness::Param(b, "NOT_FOCUSABLE", "true");
        h.CreatePage();
        button = h.Get<LButton>({"b"});
        ASSERT_FALSE(button.IsNull());
        // The recorder is timed by the application clock and hears only the auto-repeat and
        // left-click notifications from this button.
        recorder = MakeTimedRecorder(*h.app);
        recorder->Listen(RCPtr<Vx::LNotificationDistributor>(button), {kAutoRepeat, kLeftClick});
    }

    // Looks are numbered as in ButtonLooks: column 0..6 for the conditions, plus 7 when the button
    // is on.
    int Look() const { return button->GetFirstVisibleLookIndex(); }
    // Times are counted from `from`: a click at the start time reads 0 and one 150 ms later reads
    // 150.
    Times Clicks(std::uint32_t from) const { return recorder->TimesOf(kLeftClick, from); }
    Times Repeats(std::uint32_t from) const { return recorder->TimesOf(kAutoRepeat, from); }

    // Hands the notification to the button directly, as a hot key does.
    void HandSimulateClick()
    {
        // The sender is null and the notification goes straight to Receive.
        // SimulateClickHandedToTheButtonPressesIt shows that the same id arriving through a
        // distributor presses nothing.
        RCPtr<Vx::LNotification> notification;
        Vx::LNotification::Create(notification, "NID_SIMULATE_CLICK", nullptr);
        button->Receive(nullptr, notification);
    }

    ButtonsHarness h;
    RCPtr<LButton> button;
    RCPtr<Recorder> recorder;
};

// Column by column, off and on: the conditions that give each look.
TEST(ButtonLooks, EveryCombinationOfValueEnabledFocusHoverAndPressHasItsLook)
{
    // One look column: whether the button may take focus, whether it is given focus, whether it is
    // enabled, and the pointer input to replay.
    struct Column
    {
        const char* what;
        bool focusable;
        bool focus;
        bool enabled;
        const char* input;
    };
    // The index of each row is the look it expects when the button is off. "disabled" is column 6,
    // so a disabled button that is on shows look 13.
    const Column columns[] = {
        {"normal", false, false, true, ""},
        {"hover", false, false, true, "10 move 150 120"},
        {"pressed", false, false, true, "10 move 150 120\n20 down 1 150 120"},
        {"focus", true, true, true, ""},
        {"hover with focus", true, true, true, "10 move 150 120"},
        // The press takes the focus.
        {"pressed with focus", true, false, true, "10 move 150 120\n20 down 1 150 120"},
        {"disabled", true, true, false, "10 move 150 120\n20 down 1 150 120"},
    };
    for (const bool on : {false, true})
    {
        for (int column = 0; column < 7; ++column)
        {
            const Column& c = columns[column];
            ButtonsHarness h;
            h.Describe("field", h.page, Rect{0, 0, 50, 20});
            const auto b = h.DescribeButton("b", Rect{100, 100, 100, 40});
            if (!c.focusable)
                WindowHarness::Param(b, "NOT_FOCUSABLE", "true");
            h.CreatePage();
            const RCPtr<LButton> button = h.Get<LButton>({"b"});
            ASSERT_FALSE(button.IsNull());
            // The field takes the focus first, so the button starts unfocused and gains focus only
            // through c.focus or through a press.
            h.Get<Vx::LControl>({"field"})->SetFocus(true);
            button->SetChecked(on);
            if (c.focus)
                button->SetFocus(true);
            if (!c.enabled)
                button->SetEnabled(false);
            h.Replay(c.input);
            // For example, "pressed with focus" when on expects 5 + 7 = 12.
            EXPECT_EQ(button->GetFirstVisibleLookIndex(), column + (on ? 7 : 0)) << c.what << (on ? ", on" : ", off");
        }
    }
}

TEST_F(ButtonTest, PressedAndDraggedOffShowsTheHoverLookUntilReleasedUnlessItHoldsThePressedLook)
{
    Build(false);
    for (const bool on : {false, true})
    {
        for (const bool hold : {false, true})
        {
            button->SetChecked(on);
            button->SetHoldPressedLook(hold);
            // Looks of an on button are offset by a row of 7.
            const int row = on ? 7 : 0;
            h.ReplayFrom("0 move 150 120\n10 down 1 150 120");
            EXPECT_EQ(Look(), row + LButton::kPressed);
            h.ReplayFrom("20 move 400 400");
            // With hold set, dragging the pointer off a pressed button keeps the pressed look;
            // without it, the button shows the hover look until release.
            EXPECT_EQ(Look(), row + (hold ? LButton::kPressed : LButton::kHover)) << "hold " << hold << " on " << on;
            h.ReplayFrom("30 move 150 120");
            EXPECT_EQ(Look(), row + LButton::kPressed);
            h.ReplayFrom("40 move 400 400\n50 up 1 400 400");
            // The release happens at (400, 400), off the button, so no click is sent and the value
            // stays as set.
            EXPECT_EQ(Look(), row + LButton::kNormal) << "released off the button: no click";
            EXPECT_EQ(button->IsOn(), on);
            // Moves the clock on before the next pass replays its events from 0 again.
            h.app->Advance(100);
        }
    }
}

// Only case is ignored: surrounding spaces, "1" and the empty text all count as false.
TEST(ButtonParameters, FlagsAreTrueOnlyForTheLowerCasedUntrimmedTextTrue)
{
    struct Case
    {
        const char* value;
        bool toggles;
    };
    for (const Case c : {Case{"true", true}, Case{"TRUE", true}, Case{"tRuE", true}, Case{" true", false},
                         Case{"true ", false}, Case{"false", false}, Case{"1", false}, Case{"", false}})
    {
        ButtonsHarness h;
        h.DescribeButton("b", Rect{100, 100, 100, 40});
        h.InstanceParam("b", "AUTO_VALUE_SET", c.value);
        h.InstanceParam("b", "IS_RADIO", c.value);
        h.CreatePage();
        const RCPtr<LButton> button = h.Get<LButton>({"b"});
        ASSERT_FALSE(button.IsNull());
        EXPECT_EQ(button->IsAutoValueSet(), c.toggles) << '"' << c.value << '"';
        EXPECT_EQ(button->IsRadio(), c.toggles) << '"' << c.value << '"';
        // The press and release both happen inside the button (100..200 by 100..140). The button
        // turns on only when AUTO_VALUE_SET was read as true.
        h.Replay("10 down 1 150 120\n20 up 1 150 120");
        EXPECT_EQ(button->IsOn(), c.toggles) << '"' << c.value << '"';
    }
}

TEST(ButtonToggle, AToggleButtonSwitchesOnAndOffWithEachClick)
{
    ButtonsHarness h;
    h.DescribeButton("b", Rect{100, 100, 100, 40});
    h.InstanceParam("b", "AUTO_VALUE_SET", "true");
    h.CreatePage();
    const RCPtr<LButton> button = h.Get<LButton>({"b"});
    std::vector<bool> states;
    for (int i = 0; i < 3; ++i)
    {
        const std::string t = std::to_string(100 * i);
        // Clicks at 0, 100 and 200 ms; each one flips a toggle button.
        h.Replay(t + " down 1 150 120\n" + t + " up 1 150 120");
        states.push_back(button->IsOn());
    }
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
    // In both calls the answer matches the value just set: false after turning off, true after
    // turning on.
    EXPECT_FALSE(button->SetChecked(false));
    EXPECT_TRUE(button->SetChecked(true));
}

TEST(ButtonRadio, ClickingOneOfThreeRadioButtonsLeavesOnlyItOnAndAgainKeepsItOn)
{
    ButtonsHarness h;
    const char* names[] = {"r1", "r2", "r3"};
    for (int i = 0; i < 3; ++i)
    {
        // Radio buttons sit at x 100, 220 and 340, each 100 wide, so x 270 hits r2 alone.
        h.DescribeButton(names[i], Rect{100.0 + 120 * i, 100, 100, 40});
        h.InstanceParam(names[i], "AUTO_VALUE_SET", "true");
        h.InstanceParam(names[i], "IS_RADIO", "true");
    }
    // A plain toggle among them is no part of the group.
    h.DescribeButton("other", Rect{100, 200, 100, 40});
    h.InstanceParam("other", "AUTO_VALUE_SET", "true");
    h.CreatePage();
    std::vector<RCPtr<LButton>> radios;
    for (const char* name : names)
        radios.push_back(h.Get<LButton>({name}));
    const RCPtr<LButton> other = h.Get<LButton>({"other"});
    radios[0]->SetChecked(true);
    // "other" is switched on so the test can show that radio changes in the group leave it on.
    other->SetChecked(true);

    const auto states = [&] {
        std::vector<bool> on;
        for (const RCPtr<LButton>& radio : radios)
            on.push_back(radio->IsOn());
        return on;
    };
    h.Replay("10 down 1 270 120\n20 up 1 270 120");
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false}));
    h.Replay("30 down 1 270 120\n40 up 1 270 120");
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false})) << "a radio button does not toggle off";
    EXPECT_TRUE(other->IsOn());
    // Setting another by program clears the group too.
    radios[2]->SetChecked(true);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
    // r2 is off now, but the pointer is still over it at (270, 120) and its earlier click gave it
    // the focus, so it shows the hover look in the focus columns.
    EXPECT_EQ(radios[1]->GetFirstVisibleLookIndex(), LButton::kFocusColumns + LButton::kHover)
        << "off, under the pointer and focused";
}

TEST_F(ButtonTest, AutoRepeatSendsAtThePressThenAfterThreeTenthsThenEveryTenthWhileThePointerStaysOn)
{
    Build(false);
    button->SetAutoRepeat(true);
    const std::uint32_t start = h.Now();
    // ReplaySince times its events from start, on the same scale as Repeats(start).
    h.ReplaySince(start, "0 move 150 120\n0 down 1 150 120");
    EXPECT_EQ(Repeats(start), Times{0});
    h.RunIdle(650);
    // The press sends one repeat at once, the next after 300 ms, then one every 100 ms.
    EXPECT_EQ(Repeats(start), (Times{0, 300, 400, 500, 600}));

    // Off the button the repeat waits; the time off does not count.
    h.ReplaySince(start, "655 move 400 400");
    h.RunIdle(345);
    EXPECT_EQ(Repeats(start).size(), 5u);
    // The pointer was off the button from 655 to 1000, and no repeat came in that time. The next
    // repeat arrives at 1050, after the pointer came back.
    h.ReplaySince(start, "1000 move 150 120");
    h.RunIdle(100);
    EXPECT_EQ(Repeats(start), (Times{0, 300, 400, 500, 600, 1050}));

    // The release ends it and gives back the idle time.
    h.ReplaySince(start, "1100 up 1 150 120");
    h.RunIdle(500);
    EXPECT_EQ(Repeats(start).size(), 6u);
    EXPECT_FALSE(button->IsRepeatActive());
    // After the release the button holds no idle requests, so the application's idle time is no
    // longer claimed for it.
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
    EXPECT_EQ(Clicks(start), Times{1100}) << "the release over the button still clicks";
}

TEST_F(ButtonTest, ADisabledButtonNeitherRepeatsNorIsPressedBySimulatedClicks)
{
    Build();
    button->SetAutoRepeat(true);
    button->SetChecked(true);
    button->SetEnabled(false);
    // 13 is the disabled column (6) plus the on row (7).
    EXPECT_EQ(Look(), 13);
    const std::uint32_t start = h.Now();
    h.Replay("0 move 150 120\n0 down 1 150 120\n50 up 1 150 120");
    HandSimulateClick();
    h.RunIdle(500);
    EXPECT_TRUE(recorder->mIds.empty());
    EXPECT_FALSE(button->IsPressPending());
    EXPECT_EQ(Look(), 13);
    EXPECT_EQ(Clicks(start).size(), 0u);
}

TEST_F(ButtonTest, PressShowsThePressedLookThenClicksAfterFifteenHundredthsAndASecondPressClicksTheFirstAtOnce)
{
    Build();
    const std::uint32_t start = h.Now();
    // Press takes the focus and shows the pressed look at once; the click follows after 150 ms.
    button->Press();
    EXPECT_TRUE(button->HasOwnFocus());
    EXPECT_EQ(Look(), LButton::kPressed);
    h.RunIdle(100);
    EXPECT_TRUE(Clicks(start).empty());
    // A second Press at 100 ms clicks the pending one immediately, then starts its own 150 ms
    // wait, which ends at 250.
    button->Press();
    EXPECT_EQ(Clicks(start), Times{100}) << "the pending press clicks at the second call";
    h.RunIdle(140);
    EXPECT_EQ(Clicks(start).size(), 1u);
    h.RunIdle(10);
    EXPECT_EQ(Clicks(start), (Times{100, 250}));
    // The focus that Press took remains, so the look returns to the normal look in the focus
    // columns.
    EXPECT_EQ(Look(), LButton::kFocusColumns + LButton::kNormal) << "the look follows the conditions again";
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
}

TEST_F(ButtonTest, AProgrammaticPressOfARepeatingToggleSendsTheRepeatAndToggles)
{
    Build();
    button->SetAutoRepeat(true);
    button->SetAutoValueSet(true);
    const std::uint32_t start = h.Now();
    button->Press();
    h.RunIdle(150);
    // The repeat and the click of a programmatic press both come when the press ends, at 150 ms,
    // and the toggle turns on.
    EXPECT_EQ(Repeats(start), Times{150});
    EXPECT_EQ(Clicks(start), Times{150});
    EXPECT_TRUE(button->IsOn());
    EXPECT_EQ(recorder->mIds.front(), kAutoRepeat) << "the repeat comes before the click";
}

TEST_F(ButtonTest, EnterOnTheFocusedButtonClicksItLaterAndShiftEnterDoesNothing)
{
    Build();
    button->SetFocus(true);
    const std::uint32_t start = h.Now();
    // Shift+Enter starts no press at all, so nothing is pending even 300 ms later.
    h.Key(kReturn, Vx::kModifierShift);
    h.RunIdle(300);
    EXPECT_TRUE(Clicks(start).empty());
    EXPECT_FALSE(button->IsPressPending());

    const std::uint32_t enter = h.Now();
    h.Key(kReturn);
    // Enter only marks the press as pending; the click follows 150 ms later.
    EXPECT_TRUE(button->IsPressPending());
    h.RunIdle(140);
    EXPECT_TRUE(Clicks(enter).empty());
    h.RunIdle(10);
    EXPECT_EQ(Clicks(enter), Times{150});
}

// A second Enter while the first press still shows: the first clicks at once.
// When that click keeps the focus the button is pressed again; when it moves
// the focus on (a tab button focusing its page) the Enter is the new holder's,
// so "next" is pressed and "b" neither clicks again nor takes the focus back.
TEST(ButtonEnter, AnEnterDuringAPendingPressGoesWhereTheFocusIsOnceTheFirstPressClicked)
{
    for (const bool movesFocus : {false, true})
    {
        ButtonsHarness h;
        h.DescribeButton("b", Rect{100, 100, 100, 40});
        h.DescribeButton("next", Rect{100, 200, 100, 40});
        h.CreatePage();
        const RCPtr<LButton> b = h.Get<LButton>({"b"});
        const RCPtr<LButton> next = h.Get<LButton>({"next"});
        ASSERT_FALSE(b.IsNull());
        ASSERT_FALSE(next.IsNull());
        const RCPtr<Recorder> clicksOfB = MakeTimedRecorder(*h.app);
        const RCPtr<Recorder> clicksOfNext = MakeTimedRecorder(*h.app);
        clicksOfB->Listen(RCPtr<Vx::LNotificationDistributor>(b), {kLeftClick});
        clicksOfNext->Listen(RCPtr<Vx::LNotificationDistributor>(next), {kLeftClick});
        // When movesFocus is set, b's click hands the focus to "next", as a tab button focusing
        // its page would.
        if (movesFocus)
            clicksOfB->mAtEach = [&next](const auto&) { next->SetFocus(true); };
        b->SetFocus(true);

        const std::uint32_t start = h.Now();
        h.Key(kReturn);
        h.RunIdle(100);
        h.Key(kReturn);
        h.RunIdle(300);
        const char* what = movesFocus ? "the click moves the focus on" : "the click keeps the focus";
        // b's first click comes at 100, when the second Enter arrives. The second press then
        // clicks 150 ms later, at 250, on whichever button holds the focus.
        EXPECT_EQ(clicksOfB->TimesOf(kLeftClick, start), movesFocus ? Times{100} : (Times{100, 250})) << what;
        EXPECT_EQ(clicksOfNext->TimesOf(kLeftClick, start), movesFocus ? Times{250} : Times{}) << what;
        EXPECT_EQ(h.FocusName(), movesFocus ? "next" : "b") << what;
        // Without focus, b shows look 0. With focus, it shows the first look of the focus columns.
        EXPECT_EQ(b->GetFirstVisibleLookIndex(), movesFocus ? LButton::kNormal : LButton::kFocusColumns) << what;
        EXPECT_EQ(b->GetIdleRequestCount(), 0) << what;
    }
}

TEST_F(ButtonTest, SimulateClickHandedToTheButtonPressesIt)
{
    Build();
    const std::uint32_t start = h.Now();
    HandSimulateClick();
    EXPECT_TRUE(button->IsPressPending());
    h.RunIdle(150);
    EXPECT_EQ(Clicks(start), Times{150});
    // Through a distributor it is no request to the button.
    SendFrom(h.Get<Vx::LControl>({"field"}), "NID_SIMULATE_CLICK");
    EXPECT_FALSE(button->IsPressPending());
}

TEST(ButtonHotKey, AnLhkHotKeyForSimulateClickPressesTheButtonFromItsSibling)
{
    ButtonsHarness h;
    h.Describe("field", h.page, Rect{0, 0, 50, 20});
    h.DescribeButton("b", Rect{100, 100, 100, 40});
    // This instance parameter binds F5 as a hot key for NID_SIMULATE_CLICK on b. F5 presses b even
    // while the sibling field has the focus.
    h.InstanceParam("b", "LHK.NID_SIMULATE_CLICK", "VKEY_F5");
    h.CreatePage();
    const RCPtr<LButton> button = h.Get<LButton>({"b"});
    const RCPtr<Recorder> recorder = MakeTimedRecorder(*h.app);
    recorder->Listen(RCPtr<Vx::LNotificationDistributor>(button), {kLeftClick});
    h.Get<Vx::LControl>({"field"})->SetFocus(true);
    const std::uint32_t start = h.Now();
    h.Key(0x74); // F5
    EXPECT_TRUE(button->IsPressPending());
    h.RunIdle(150);
    EXPECT_EQ(recorder->TimesOf(kLeftClick, start), Times{150});
}

TEST(ButtonBadInput, ARadioButtonWithoutParentIsAssertedAndKeepsItsValue)
{
    ButtonsHarness h;
    // A button built with no parent has no group for a radio to clear. Setting it on is asserted
    // once, yet the value is still taken.
    const RCPtr<LButton> lonely(new LButton(nullptr, "lonely"));
    lonely->SetRadio(true);
    CaptureStderr capture;
    EXPECT_TRUE(lonely->SetChecked(true));
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_TRUE(lonely->IsOn());
}

TEST_F(ButtonTest, ASecondAutoRepeatStartIsAssertedAndIgnored)
{
    Build(false);
    button->SetAutoRepeat(true);
    // Another control started one already (a scroll bar sets the flag).
    button->SetRepeatActive(true);
    const std::uint32_t start = h.Now();
    CaptureStderr capture;
    h.Replay("0 move 150 120\n0 down 1 150 120");
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_TRUE(Repeats(start).empty());
    EXPECT_TRUE(button->IsRepeatActive());
    // The release clears the flag even though this button never started the repeat, and leaves no
    // idle requests behind.
    h.Replay("10 up 1 150 120");
    EXPECT_FALSE(button->IsRepeatActive());
    EXPECT_EQ(button->GetIdleRequestCount(), 0);
}

TEST_F(ButtonTest, AnOwnerManagedButtonIsNotHitAndKeepsTheLookItsOwnerGives)
{
    Build(false);
    // An owner-managed button ignores pointer hits and condition changes, so the look set by its
    // owner stays even after SetChecked.
    button->SetOwnerManaged(true);
    button->SetLook(9);
    h.Replay("0 move 150 120\n10 down 1 150 120\n20 up 1 150 120");
    EXPECT_EQ(Look(), 9);
    EXPECT_TRUE(Clicks(0).empty());
    button->SetChecked(false);
    EXPECT_EQ(Look(), 9);
}
} // namespace
