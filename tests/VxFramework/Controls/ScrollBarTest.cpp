/*
 * Tests the scroll bar on a page holding a focusable "field", a vertical "bar" and a horizontal
 * "hbar". Covered: the thumb's length and place from its size and value, range changes, keys
 * routed from a focused sibling, masks and step sizes, the step buttons' auto-repeat, dragging the
 * thumb, and paging while the channel is held. Each test builds the page anew in SetUp and reaches
 * parts through Part and FindChild. Input comes from Key or timed Replay scripts, and IdleAfter
 * moves the test clock. Assertions are counted from captured stderr.
 */
#include "VxFramework/Controls/ScrollBar.h"
#include "VxFramework/Controls/Panel.h"
#include "tests/support/ControlHarness.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/Button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VxTest;
using Vx::RCPtr;

namespace
{
// Key codes with the Windows virtual-key values for the arrows, Page Up/Down, Home and End, passed
// to Key as they are.
constexpr int kUp = 38;
constexpr int kDown = 40;
constexpr int kLeft = 37;
constexpr int kRight = 39;
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kHome = 36;
constexpr int kEnd = 35;

// A page with a focusable "field" and two bars: "bar" vertical at
// (100, 100), 16 x 200 (channel 168 long from y 116), and "hbar"
// horizontal at (200, 100), 200 x 16.
class ScrollBarTest : public ::testing::Test
{
protected:
    // The layout is built before CreateTop. Both bars are 200 long, so each channel is 200 - 16 -
    // 16 = 168, matching the lengths the cases expect.
    void SetUp() override
    {
        const auto page = h.Describe("page", nullptr, Vx::RectT<double>{0, 0, 800, 480}, "Framework.Panel");
        h.Describe("field", page, Vx::RectT<double>{0, 0, 50, 20});
        h.DescribeScrollBar("bar", page, true, 100, 100, 200);
        h.DescribeScrollBar("hbar", page, false, 200, 100, 200);
        top = h.CreateTop("page");
        ASSERT_FALSE(top.IsNull());
        bar = Part<Vx::LScrollbar>(top, {"bar"});
        hbar = Part<Vx::LScrollbar>(top, {"hbar"});
        ASSERT_FALSE(bar.IsNull());
        ASSERT_FALSE(hbar.IsNull());
        thumb = bar->GetThumb();
        ASSERT_FALSE(thumb.IsNull());
    }

    // The thumb's bounds are relative to the channel, so value 0 puts it at 0, not at the window's
    // y 116.
    double ThumbY() const { return thumb->GetBounds().y; }
    double ThumbLength() const { return thumb->GetBounds().height; }

    ControlHarness h;
    RCPtr<Vx::LControl> top;
    RCPtr<Vx::LScrollbar> bar;
    RCPtr<Vx::LScrollbar> hbar;
    RCPtr<Vx::LControl> thumb;
};

TEST_F(ScrollBarTest, PartsOrientationAndFocusFollowTheSkin)
{
    // 1 is the vertical bar and 0 the horizontal one. A mask of 255 has all eight low bits set,
    // the full mask SetKeyMask accepts.
    EXPECT_EQ(bar->GetOrientation(), 1);
    EXPECT_EQ(hbar->GetOrientation(), 0);
    EXPECT_EQ(bar->GetKeyMask(), 255);
    for (const char* name : {"dec", "inc", "channel"})
        EXPECT_TRUE(bar->FindChild(name)->IsNotFocusable(false)) << name;
    EXPECT_TRUE(bar->IsNotFocusable(false));
    EXPECT_TRUE(thumb->IsNotFocusable(false));
    // The channel is a panel; the thumb spans it across.
    EXPECT_NE(dynamic_cast<Vx::LPanel*>(bar->FindChild("channel").Get()), nullptr);
    EXPECT_EQ(thumb->GetBounds().width, 16.0);
}

// The length is size x 168, rounded, but never under 16. The position is value x (168 - length):
// 0.25 gives 42 and 0.5 x 126 = 63; 0.1 gives 16.8, so 17; 0.333 x 84 = 27.97, so 28.
TEST_F(ScrollBarTest, ThumbLengthAndPositionFollowSizeAndValue)
{
    struct Case
    {
        double size;
        double value;
        double length;
        double position;
    };
    // Channel 168 long; the thumb is at least as long as it is wide (16).
    const Case cases[] = {
        {0.25, 0.5, 42, 63},  {0.0, 1.0, 16, 152}, {1.0, 0.7, 168, 0},
        {0.5, 0.333, 84, 28}, {0.1, 0.0, 17, 0},   {0.05, 0.5, 16, 76},
    };
    for (const Case& c : cases)
    {
        bar->SetThumbSize(c.size);
        bar->SetValue(c.value);
        EXPECT_EQ(bar->GetThumbLength(), c.length) << c.size;
        EXPECT_EQ(ThumbLength(), c.length) << c.size;
        EXPECT_EQ(ThumbY(), c.position) << c.size << " at " << c.value;
    }
}

// Each case starts from 0.25 of 0..1000, which is the scaled value 250. The new range keeps 250:
// in 0..500 that is 0.5, and in the reversed 1000..0 it is (250 - 1000) / (0 - 1000) = 0.75.
TEST_F(ScrollBarTest, ARangeChangeKeepsTheScaledValue)
{
    struct Case
    {
        double minimum;
        double maximum;
        Vx::VxRESULT result;
        double normalized;
    };
    // From scaled 250 of 0..1000 each time.
    const Case cases[] = {
        {0, 500, Vx::VXR_OK, 0.5},
        {0, 100, Vx::VXR_OK, 1.0},            // clamped into the smaller range
        {0, 0, Vx::VXR_OK, 0.0},              // an empty range
        {1000, 0, Vx::VXR_OK, 0.75},          // reversed ends keep the value too
        {0, NAN, Vx::VXR_E_INVALIDARG, 0.25}, // refused: range and value stay
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(bar->SetValueRange(0, 0, 1000), Vx::VXR_OK);
        bar->SetValue(0.25);
        CaptureStderr capture;
        EXPECT_EQ(bar->SetValueRange(0, c.minimum, c.maximum), c.result) << c.maximum;
        // A negative result is the refusal, and only a refusal raises an assertion.
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.result < 0 ? 1 : 0);
        EXPECT_DOUBLE_EQ(bar->GetValue(), c.normalized) << c.minimum << ".." << c.maximum;
    }
}

// The field holds the focus, so neither bar has it; every key reaches them as siblings. An unused
// key lands in mHotKeys, cleared before each case, so an empty list means a bar took the key.
TEST_F(ScrollBarTest, KeysFromASiblingStepByOrientationAndExactKey)
{
    struct Case
    {
        Vx::LScrollbar* target;
        int key;
        std::uint32_t modifiers;
        double value;
        // Some bar used the key; else it goes on to the hot keys.
        bool used;
    };
    // Several cases leave the target at 0.5 yet count as used, because the other bar took the key.
    // Left reaches hbar, Down reaches bar, Home and End reach hbar. With Shift or Ctrl no bar
    // matches, and the key goes on to the hot keys.
    const Case cases[] = {
        {bar.Get(), kDown, 0, 0.52, true},
        {bar.Get(), kUp, 0, 0.48, true},
        {bar.Get(), kPageDown, 0, 0.7, true},
        {bar.Get(), kPageUp, 0, 0.3, true},
        // Home and End fit both bars: the one offered the key first (the later
        // sibling) takes it.
        {bar.Get(), kHome, 0, 0.5, true},
        {bar.Get(), kEnd, 0, 0.5, true},
        {bar.Get(), kLeft, 0, 0.5, true},
        {bar.Get(), kDown, Vx::kModifierShift, 0.5, false},
        {hbar.Get(), kRight, 0, 0.52, true},
        {hbar.Get(), kLeft, 0, 0.48, true},
        {hbar.Get(), kHome, 0, 0.0, true},
        {hbar.Get(), kEnd, 0, 1.0, true},
        {hbar.Get(), kDown, 0, 0.5, true},
        {hbar.Get(), kPageDown, 0, 0.5, true},
        {hbar.Get(), kRight, Vx::kModifierCtrl, 0.5, false},
    };
    const RCPtr<Vx::LControl> field = top->FindChild("field");
    ASSERT_EQ(field->SetFocus(true), Vx::VXR_OK);
    for (const Case& c : cases)
    {
        bar->SetValue(0.5);
        hbar->SetValue(0.5);
        h.app->mHotKeys.clear();
        h.Key(c.key, c.modifiers);
        EXPECT_NEAR(c.target->GetValue(), c.value, 1e-12) << c.key << " mods " << c.modifiers;
        EXPECT_EQ(h.app->mHotKeys.empty(), c.used) << c.key << " mods " << c.modifiers;
    }
}

// Four assertions are expected: the two refused masks and the two thumb sizes clamped into 0..1.
TEST_F(ScrollBarTest, BadMasksAndThumbSizesAreAssertedAndBounded)
{
    const RCPtr<Vx::LControl> field = top->FindChild("field");
    ASSERT_EQ(field->SetFocus(true), Vx::VXR_OK);
    CaptureStderr capture;
    EXPECT_EQ(bar->SetKeyMask(0x100), Vx::VXR_E_INVALIDARG);
    // 0x100 is refused, yet its low byte, 0, is kept. -1 likewise leaves 0xFF.
    EXPECT_EQ(bar->GetKeyMask(), 0) << "only the low byte is used";
    EXPECT_EQ(bar->SetKeyMask(-1), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(bar->GetKeyMask(), 0xFF);
    // The mask 0x02 keeps Down but not Up, as the key presses below show.
    EXPECT_EQ(bar->SetKeyMask(0x02), Vx::VXR_OK);
    bar->SetThumbSize(1.5);
    EXPECT_EQ(bar->GetThumbSize(), 1.0);
    bar->SetThumbSize(-0.5);
    EXPECT_EQ(bar->GetThumbSize(), 0.0);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 4);

    bar->SetValue(0.5);
    h.Key(kUp);
    EXPECT_EQ(bar->GetValue(), 0.5) << "Up is masked out";
    h.Key(kDown);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.52);
}

// Steps that overshoot, even infinite ones, stop at 0 or 1, and a zero step does not move. A
// negative or NaN step is refused and the previous step applies: 0.5 + 0.2 = 0.7 and 0.5 + 0.02 =
// 0.52.
TEST_F(ScrollBarTest, StepsBeyondTheEndsStopThereAndBadStepsAreRefused)
{
    struct Case
    {
        bool paging;
        double step;
        bool forward;
        Vx::VxRESULT result;
        double value;
    };
    // From 0.5 with line 0.02 and page 0.2 each time.
    const Case cases[] = {
        {false, 1e308, true, Vx::VXR_OK, 1.0},
        {false, 1e308, false, Vx::VXR_OK, 0.0},
        {true, INFINITY, true, Vx::VXR_OK, 1.0},
        {true, 5.0, false, Vx::VXR_OK, 0.0},
        {true, 0.0, true, Vx::VXR_OK, 0.5},
        {true, -0.3, true, Vx::VXR_E_INVALIDARG, 0.7},  // refused: 0.2 kept
        {false, NAN, true, Vx::VXR_E_INVALIDARG, 0.52}, // refused: 0.02 kept
    };
    for (const Case& c : cases)
    {
        bar->SetValue(0.5);
        ASSERT_EQ(bar->SetLineStep(0.02), Vx::VXR_OK);
        ASSERT_EQ(bar->SetPageStep(0.2), Vx::VXR_OK);
        CaptureStderr capture;
        EXPECT_EQ(c.paging ? bar->SetPageStep(c.step) : bar->SetLineStep(c.step), c.result) << c.step;
        EXPECT_EQ(c.paging ? bar->PageStep(c.forward) : bar->LineStep(c.forward), Vx::VXR_OK);
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.result < 0 ? 1 : 0) << c.step;
        EXPECT_DOUBLE_EQ(bar->GetValue(), c.value) << c.step;
    }
}

// Only the auto-repeat notification steps: 0.5 - 0.02 - 0.02 + 0.02 = 0.48.
TEST_F(ScrollBarTest, StepButtonsStepByTheLine)
{
    bar->SetValue(0.5);
    SendFrom(bar->FindChild("dec"), "NID_BUTTON_AUTOREPEAT");
    SendFrom(bar->FindChild("dec"), "NID_BUTTON_AUTOREPEAT");
    SendFrom(bar->FindChild("inc"), "NID_BUTTON_AUTOREPEAT");
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.48);
    // Another notification of the buttons is not a step.
    SendFrom(bar->FindChild("inc"), "NID_LEFT_CLICK");
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.48);
}

// The bar is at x 100, 16 wide, so x 108 is its middle. y 292 falls in the last 16 of its 200
// length, which is "inc".
TEST_F(ScrollBarTest, AHeldStepButtonStepsAtThePressThenAfterThreeTenthsThenEveryTenth)
{
    const RCPtr<Vx::LButton> inc = Part<Vx::LButton>(bar, {"inc"});
    ASSERT_FALSE(inc.IsNull());
    EXPECT_TRUE(inc->IsAutoRepeat());
    EXPECT_TRUE(Part<Vx::LButton>(bar, {"dec"})->IsAutoRepeat());
    EXPECT_TRUE(bar->GetThumb()->IsHoldPressedLook()) << "the thumb stays pressed for the whole drag";
    bar->SetValue(0.0);
    // "inc" lies at the bar's far end, y 284 to 300 in the window.
    const std::uint32_t start = h.app->mTickCount - 1000;
    h.Replay(std::to_string(start) + " move 108 292\n" + std::to_string(start) + " down 1 108 292");
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.02) << "one step at the press";
    std::vector<double> values;
    // 65 idle passes of 10 ms, sampled every tenth, give six values at 100 to 600 ms.
    for (int tick = 1; tick <= 65; ++tick)
    {
        h.IdleAfter(10);
        if (tick % 10 == 0)
            values.push_back(bar->GetValue());
    }
    // 100 .. 600 ms: steps at 300, 400, 500 and 600.
    const std::vector<double> expected{0.02, 0.02, 0.04, 0.06, 0.08, 0.10};
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-9) << (i + 1) * 100 << " ms";
    // After the release, 500 ms of idling must not change the value.
    h.Replay(std::to_string(start + 650) + " up 1 108 292");
    for (int tick = 0; tick < 50; ++tick)
        h.IdleAfter(10);
    EXPECT_NEAR(bar->GetValue(), 0.10, 1e-9) << "the release ends the repeat";
}

// The thumb's travel is 168 - 42 = 126, so each value unit is 126 pixels.
TEST_F(ScrollBarTest, DraggingTheThumbSetsTheValueAndHoldsOutsideValuesUntilTheEnd)
{
    bar->SetThumbSize(0.25); // 42 long, 126 of travel
    bar->SetValue(0.0);
    const auto recorder = Vx::MakeRCPtr<Recorder>();
    recorder->Listen(RCPtr<Vx::LNotificationDistributor>(bar), {"NID_VALUE_CHANGE"});

    // Grabbed 4 below its top (channel at y 116), moved down by 63.
    h.Replay("0 down 1 108 120\n"
             "10 move 108 150\n"
             "20 move 108 183\n");
    // The grab point stays 4 below the thumb's top. At y 183 the top is 183 - 4 - 116 = 63, and 63
    // / 126 = 0.5. Each of the two moves sent a value change.
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
    EXPECT_EQ(ThumbY(), 63);
    EXPECT_EQ(recorder->mIds.size(), 2u) << "the value is sent during the drag";

    // A scroll view's value meanwhile waits.
    EXPECT_DOUBLE_EQ(bar->SetValue(0.9), 0.5);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
    // Beyond the channel the thumb stops at the end.
    h.Replay("30 move 108 400\n");
    // The thumb stops at 126, the end of its travel, which is value 1.0.
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0);
    EXPECT_EQ(ThumbY(), 126);
    h.Replay("40 up 1 108 400\n");
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.9) << "the held value applies at the end";
    // The held 0.9 applies on release: 0.9 x 126 = 113.4, shown as 113.
    EXPECT_EQ(ThumbY(), 113);
    recorder->UnregisterAll();
}

// A full-size thumb has zero travel, so the drag leaves the value at 0.
TEST_F(ScrollBarTest, AThumbFillingTheChannelCannotMove)
{
    bar->SetThumbSize(1.0);
    bar->SetValue(0.0);
    h.Replay("0 down 1 108 150\n"
             "10 move 108 200\n"
             "20 move 108 250\n"
             "30 up 1 108 250\n");
    EXPECT_EQ(bar->GetValue(), 0.0);
    EXPECT_EQ(ThumbY(), 0);
}

// At 0.9 the thumb sits at 116 + 113 = 229. A press at y 130 is before it, so one page back gives
// 0.7, region 1, the pressed look and one idle request.
TEST_F(ScrollBarTest, PressingTheChannelPagesAtOnceThenRepeatsWhileHeld)
{
    bar->SetThumbSize(0.25);
    bar->SetValue(0.9); // thumb 229..271 in the window
    const RCPtr<Vx::LControl> channel = bar->FindChild("channel");
    h.Replay("0 down 1 108 130\n"); // before the thumb
    EXPECT_EQ(bar->GetPressRegion(), 1);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.7);
    EXPECT_EQ(channel->GetLookWeight(1), 1.0f) << "the pressed look shows";
    EXPECT_EQ(bar->GetIdleRequestCount(), 1);

    struct Step
    {
        std::uint32_t after;
        double value;
    };
    // 0.4 s before the first repeat, 0.2 s after (idle ticks land a little
    // past each); then the thumb reaches the pointer (thumb 13..55 in the
    // channel covers y 130) and the repeat stops.
    const Step steps[] = {{300, 0.7}, {110, 0.5}, {150, 0.5}, {60, 0.3}, {210, 0.1}, {210, 0.1}, {400, 0.1}};
    // At 300 ms there is no repeat yet; 410 gives 0.5 and 620 gives 0.3, then 0.1. At 0.1 the
    // thumb is 13..55 in the channel, 129..171 in the window, which covers y 130, so paging stops.
    for (const Step& step : steps)
    {
        h.IdleAfter(step.after);
        EXPECT_NEAR(bar->GetValue(), step.value, 1e-12) << "after " << step.after;
    }

    // Back on the same side of the thumb, it goes on.
    bar->SetValue(0.5);
    h.Replay("2000 move 108 130\n");
    h.IdleAfter(10);
    EXPECT_NEAR(bar->GetValue(), 0.3, 1e-12);

    // The release clears the region, the pressed look and the idle request, so later idling
    // changes nothing.
    h.Replay("2100 up 1 108 130\n");
    EXPECT_EQ(bar->GetPressRegion(), 0);
    EXPECT_EQ(channel->GetLookWeight(1), 0.0f);
    EXPECT_EQ(bar->GetIdleRequestCount(), 0);
    h.IdleAfter(1000);
    EXPECT_NEAR(bar->GetValue(), 0.3, 1e-12);
}

// At 0 the thumb spans 116..158, so y 250 lies after it and pages forward by 0.2. The release
// leaves no pressed region.
TEST_F(ScrollBarTest, PressingAfterTheThumbPagesForward)
{
    bar->SetThumbSize(0.25);
    bar->SetValue(0.0); // thumb 116..158
    h.Replay("0 down 1 108 250\n"
             "10 up 1 108 250\n");
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.2);
    EXPECT_EQ(bar->GetPressRegion(), 0);
}
} // namespace
