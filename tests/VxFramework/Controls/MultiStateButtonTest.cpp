// The multi-state button: states from "NUMBER_OF_STATES", seven looks per
// state, clicks that cycle, no radio behaviour, and counts below one.

#include "tests/VxFramework/Controls/ButtonsSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/MultiStateButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::LMultiStateButton;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
// No framework name creates it: the tests register their own, as
// applications do.
constexpr const char* kClass = "Test.MultiStateButton";

// "m" at (100, 100), 100 x 40, with seven looks for each of five states, not
// focusable unless asked, with the per-instance parameters given.
struct MultiStateFixture
{
    explicit MultiStateFixture(std::initializer_list<std::pair<const char*, const char*>> parameters,
                               bool focusable = false)
    {
        h.factory->RegisterControlType(kClass, &Vx::CreateControl<LMultiStateButton>);
        const auto m = h.DescribeWithLooks("m", kClass, Rect{100, 100, 100, 40}, 35);
        if (!focusable)
            WindowHarness::Param(m, "NOT_FOCUSABLE", "true");
        for (const auto& [key, value] : parameters)
            h.InstanceParam("m", key, value);
        h.CreatePage();
        button = h.Get<LMultiStateButton>({"m"});
    }

    void Click() { h.ReplayFrom("0 move 150 120\n10 down 1 150 120\n20 up 1 150 120"); }

    int Look() const { return button->GetFirstVisibleLookIndex(); }

    ButtonsHarness h;
    RCPtr<LMultiStateButton> button;
};

TEST(MultiStateButton, ClicksCycleThroughTheStatesAndEachStateHasItsSevenLooks)
{
    MultiStateFixture f({{"NUMBER_OF_STATES", "3"}, {"AUTO_VALUE_SET", "true"}});
    ASSERT_FALSE(f.button.IsNull());
    EXPECT_EQ(f.button->GetStateCount(), 3);
    std::vector<int> states;
    std::vector<int> looks;
    for (int i = 0; i < 4; ++i)
    {
        f.Click();
        states.push_back(f.button->GetState());
        looks.push_back(f.Look());
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 0, 1}));
    // Still under the pointer: the hover look of each state.
    EXPECT_EQ(looks, (std::vector<int>{8, 15, 1, 8}));

    f.button->SetState(2);
    f.h.ReplayFrom("0 move 400 400");
    EXPECT_EQ(f.Look(), 14);
    f.h.ReplayFrom("0 move 150 120\n10 down 1 150 120");
    EXPECT_EQ(f.Look(), 16) << "pressed";
    f.h.ReplayFrom("0 move 400 400\n10 up 1 400 400");
    f.button->SetEnabled(false);
    EXPECT_EQ(f.Look(), 20) << "disabled";
    f.button->SetState(1);
    EXPECT_EQ(f.Look(), 13);
}

TEST(MultiStateButton, AValueBetweenStatesShowsTheNearerOne)
{
    MultiStateFixture f({{"NUMBER_OF_STATES", "5"}});
    struct Case
    {
        double scaled;
        int state;
    };
    for (const Case c : {Case{2.5, 3}, Case{2.49, 2}, Case{0.5, 1}, Case{0.4, 0}, Case{4.0, 4}})
    {
        f.button->SetValue(f.button->ValueToNormalized(c.scaled));
        EXPECT_EQ(f.button->GetState(), c.state) << c.scaled;
        EXPECT_EQ(f.Look(), 7 * c.state) << c.scaled;
    }
}

TEST(MultiStateButton, WithoutAStateCountEveryClickLeavesStateZero)
{
    MultiStateFixture f({{"AUTO_VALUE_SET", "true"}});
    EXPECT_EQ(f.button->GetStateCount(), 1);
    for (int i = 0; i < 3; ++i)
    {
        f.Click();
        EXPECT_EQ(f.button->GetState(), 0);
    }
}

TEST(MultiStateButton, ItIsNeverARadioButton)
{
    CaptureStderr capture;
    MultiStateFixture f({{"NUMBER_OF_STATES", "2"}, {"IS_RADIO", "true"}, {"AUTO_VALUE_SET", "true"}});
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1) << "the radio parameter is refused";
    EXPECT_FALSE(f.button->IsRadio());
    CaptureStderr again;
    EXPECT_EQ(f.button->SetRadio(true), Vx::VXR_E_FAIL);
    EXPECT_EQ(AssertionsIn(again.Finish()), 1);
    EXPECT_EQ(f.button->SetRadio(false), Vx::VXR_OK);
    f.Click();
    f.Click();
    EXPECT_EQ(f.button->GetState(), 0) << "clicks still cycle";
}

TEST(MultiStateButton, AProgrammaticPressShowsThePressedLookOfTheCurrentState)
{
    MultiStateFixture f({{"NUMBER_OF_STATES", "3"}, {"AUTO_VALUE_SET", "true"}}, true);
    f.button->SetState(1);
    f.button->Press();
    EXPECT_EQ(f.Look(), 7 + 5) << "pressed with the focus the press takes";
    f.h.RunIdle(150);
    EXPECT_EQ(f.button->GetState(), 2);
    EXPECT_EQ(f.Look(), 14 + 3) << "state 2, normal with the focus";
}

// A count below one used to give the range 0 .. n - 1 with its end below 0:
// negative states and looks before the first.  Such a count is asserted and
// the button keeps one state.
TEST(MultiStateButton, AStateCountBelowOneIsAssertedAndLeavesOneState)
{
    for (const char* count : {"0", "-3", "abc"})
    {
        CaptureStderr capture;
        MultiStateFixture f({{"NUMBER_OF_STATES", count}, {"AUTO_VALUE_SET", "true"}});
        EXPECT_EQ(AssertionsIn(capture.Finish()), 1) << count;
        EXPECT_EQ(f.button->GetStateCount(), 1) << count;
        f.Click();
        f.button->SetValue(1.0);
        EXPECT_EQ(f.button->GetState(), 0) << count;
        f.h.ReplayFrom("0 move 400 400");
        EXPECT_EQ(f.Look(), 0) << count;
    }
}
} // namespace
