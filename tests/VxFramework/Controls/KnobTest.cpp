// The knob on the control harness: its frames, the linear gesture with its
// fine mode and dominant-direction rule, the radial gesture, values held
// back during a drag, keys, wheel, the focus and disabled overlays, and the
// create parameters it cannot divide by.

#include "tests/VxFramework/Controls/SlidersSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/ControlBase/Look.h"
#include "VxFramework/Controls/Knob.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
constexpr double kUnit = 1.0 / 127.0;

std::string Move(int x, int y)
{
    return "1000 move " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// A page with a focusable "field", the linear knob "k" at (100, 100) and the
// radial knob "r" (225 to 135 degrees) at (300, 100), both 32 x 32 with 64
// frames: their centres at (116, 116) and (316, 116).
class KnobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.Describe("field", h.page, Rect{0, 0, 50, 20});
        h.DescribeKnob("k", Rect{100, 100, 32, 32});
        const auto radial = h.DescribeKnob("r", Rect{300, 100, 32, 32});
        WindowHarness::Param(radial, "RADIAL_GESTURE_START_ANGLE", "225");
        WindowHarness::Param(radial, "RADIAL_GESTURE_END_ANGLE", "-225");
        h.CreatePage();
        knob = h.Get<Vx::LKnob>({"k"});
        radial_ = h.Get<Vx::LKnob>({"r"});
        ASSERT_FALSE(knob.IsNull());
        ASSERT_FALSE(radial_.IsNull());
        recorder = ListenToValues(knob);
    }

    // Presses the knob at its centre and moves one pixel, so that the drag
    // has begun.
    void BeginDrag(int x = 116, int y = 116)
    {
        h.ReplayFrom(Move(x, y) + "1000 down 1 " + std::to_string(x) + " " + std::to_string(y) + "\n");
    }

    SlidersHarness h;
    RCPtr<Vx::LKnob> knob;
    RCPtr<Vx::LKnob> radial_;
    RCPtr<Recorder> recorder;
};

TEST_F(KnobTest, FramesOverlaysAndTheGestureFollowTheSkin)
{
    EXPECT_EQ(knob->GetFrameCount(), 64u);
    EXPECT_EQ(knob->GetFocusLookIndex(), 65);
    EXPECT_EQ(knob->GetDisabledLookIndex(), 66);
    EXPECT_FALSE(knob->IsRadial());
    EXPECT_EQ(knob->GetLinearFullRange(), 128) << "two pixels a frame";
    EXPECT_EQ(knob->GetFineAdjustMultiplier(), 0.25);
    EXPECT_EQ(knob->GetPivot(), (Vx::PointT<std::int32_t>{16, 16}));
    EXPECT_DOUBLE_EQ(knob->NormalizedToValue(1.0), 127.0);
    EXPECT_TRUE(radial_->IsRadial());
    EXPECT_EQ(radial_->GetRadialStartAngle(), 225.0);
    EXPECT_EQ(radial_->GetRadialEndAngle(), 135.0) << "-225 normalized";

    struct Case
    {
        double value;
        int frame;
    };
    const Case cases[] = {{0.0, 0}, {1.0, 63}, {0.5, 32}, {0.49, 31}, {10.0 / 126, 5}};
    for (const Case& c : cases)
    {
        knob->SetValue(c.value);
        EXPECT_EQ(knob->GetFirstVisibleLookIndex(), c.frame) << c.value;
    }
}

TEST_F(KnobTest, A127PixelDragGoesFromZeroToOneInStepsOfOneUnit)
{
    BeginDrag();
    for (int x = 117; x <= 243; ++x)
        h.ReplayFrom(Move(x, 116));
    h.ReplayFrom("1000 up 1 243 116\n");
    ASSERT_EQ(recorder->mValues.size(), 127u);
    for (std::size_t i = 0; i < recorder->mValues.size(); ++i)
        EXPECT_DOUBLE_EQ(recorder->mValues[i], (i + 1) * kUnit) << i;
    EXPECT_EQ(knob->GetValue(), 1.0);
    EXPECT_EQ(recorder->mFlags, (std::vector<bool>{true, false}));
    EXPECT_EQ(knob->GetFirstVisibleLookIndex(), 63);

    // Up raises it as right does; left and down lower it.
    knob->SetValue(0.5);
    recorder->Clear();
    BeginDrag();
    h.ReplayFrom(Move(116, 106) + Move(106, 106) + "1000 up 1 106 106\n");
    EXPECT_DOUBLE_EQ(knob->GetValue(), std::round(0.5 * 127) / 127) << "ten up, ten left";
}

TEST_F(KnobTest, WithCtrlTheSameDragGoesAQuarterAsFarInFinerSteps)
{
    h.app->mPressedKeys.insert(Vx::Vk::kControl);
    BeginDrag();
    for (int x = 117; x <= 243; ++x)
        h.ReplayFrom(Move(x, 116));
    h.ReplayFrom("1000 up 1 243 116\n");
    // Steps of 1 / (128 / 0.25 - 1).
    ASSERT_EQ(recorder->mValues.size(), 127u);
    for (std::size_t i = 0; i < recorder->mValues.size(); ++i)
        EXPECT_DOUBLE_EQ(recorder->mValues[i], (i + 1) / 511.0) << i;
    EXPECT_NEAR(knob->GetValue(), 0.25, 0.002);
}

TEST_F(KnobTest, AStepAgainstTheDominantDirectionLosesItsMinorPart)
{
    struct Case
    {
        std::vector<std::pair<int, int>> moves; // from the press at (116, 116)
        double units;                           // from 64
    };
    const Case cases[] = {
        // Right, then mostly down: the down part is dropped (12, not 7).
        {{{126, 116}, {128, 121}}, 12},
        // Mostly down, then mostly right: the right part is dropped.
        {{{117, 126}, {122, 128}}, -9 - 2},
        // Left, then mostly up: the up part is dropped.
        {{{106, 116}, {104, 106}}, -10 - 2},
        // Straight right and down in one step both count.
        {{{126, 126}}, 0},
    };
    for (const Case& c : cases)
    {
        knob->SetValue(64 * kUnit);
        std::string script;
        for (const auto& [x, y] : c.moves)
            script += Move(x, y);
        BeginDrag();
        h.ReplayFrom(script);
        EXPECT_NEAR(knob->GetValue(), (64 + c.units) * kUnit, 1e-12)
            << c.moves.size() << " moves to " << c.moves.back().first;
        h.ReplayFrom("1000 up 1 0 0\n");
    }
}

TEST_F(KnobTest, TheRadialGestureFollowsThePointersAngleAndTheDeadZoneGoesToTheNearerEnd)
{
    struct Case
    {
        int dx;
        int dy;
        double value;
    };
    const Case cases[] = {
        {0, -10, 0.5},        // straight up
        {10, 0, 225.0 / 270}, // right
        {-10, 0, 45.0 / 270}, // left
        {-10, 10, 0.0},       // the start, down left
        {10, 10, 1.0},        // the end, down right
        {-1, 10, 0.0},        // the dead zone, the start's side
        {1, 10, 1.0},         // the dead zone, the end's side
    };
    const RCPtr<Recorder> radial = ListenToValues(radial_);
    for (const Case& c : cases)
    {
        radial_->SetValue(0.3);
        radial->Clear();
        // The press jumps to its angle as the drag begins.
        const int x = 316 + c.dx;
        const int y = 116 + c.dy;
        h.ReplayFrom(Move(x, y) + "1000 down 1 " + std::to_string(x) + " " + std::to_string(y) + "\n" +
                     Move(x, y + (c.dy < 0 ? -1 : 1)));
        EXPECT_EQ(radial->mFlags, (std::vector<bool>{true})) << c.dx << "," << c.dy;
        ASSERT_FALSE(radial->mValues.empty()) << c.dx << "," << c.dy;
        EXPECT_NEAR(radial->mValues.front(), c.value, 1e-12) << c.dx << "," << c.dy << " at the press";
        h.ReplayFrom("1000 up 1 0 0\n");
    }
    // Moving round, beyond the knob's edge: up, then right.  (The frames'
    // corners are transparent: presses there miss the knob.)
    h.ReplayFrom(Move(316, 104) + "1000 down 1 316 104\n" + Move(316, 103));
    EXPECT_NEAR(radial_->GetValue(), 0.5, 1e-12);
    h.ReplayFrom(Move(340, 116));
    EXPECT_NEAR(radial_->GetValue(), 225.0 / 270, 1e-12);
    h.ReplayFrom("1000 up 1 340 116\n");
}

TEST_F(KnobTest, ValuesSetDuringADragWaitForItsEndClampedAsOutsideOne)
{
    struct Case
    {
        double set;
        double after;
        int assertions;
    };
    const Case cases[] = {{0.75, 0.75, 0}, {1.5, 1.0, 1}, {-0.5, 0.0, 1}};
    for (const Case& c : cases)
    {
        knob->SetValue(0.5);
        BeginDrag();
        h.ReplayFrom(Move(126, 116));
        const double dragged = knob->GetValue();
        CaptureStderr capture;
        EXPECT_EQ(knob->SetValue(c.set), dragged) << c.set;
        EXPECT_EQ(knob->GetPendingValue(), std::clamp(c.set, 0.0, 1.0));
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.assertions) << c.set;
        h.ReplayFrom(Move(136, 116));
        EXPECT_GT(knob->GetValue(), dragged) << "the gesture itself is not held back";
        h.ReplayFrom("1000 up 1 136 116\n");
        EXPECT_EQ(knob->GetValue(), c.after) << c.set;
    }
}

TEST_F(KnobTest, ArrowKeysAndWheelStepByOneUnit)
{
    ASSERT_EQ(knob->SetFocus(true), Vx::VXR_OK);
    h.Key(Vx::Vk::kRight);
    h.Key(Vx::Vk::kUp);
    EXPECT_NEAR(knob->GetValue(), 2 * kUnit, 1e-12);
    EXPECT_EQ(recorder->Count("NID_VALUE_CHANGE_KEY_DOWN"), 1u);
    h.Release(Vx::Vk::kUp);
    h.Key(Vx::Vk::kDown);
    EXPECT_NEAR(knob->GetValue(), 1 * kUnit, 1e-12);
    EXPECT_EQ(recorder->Count("NID_VALUE_CHANGE_KEY_DOWN"), 2u);
    // Other keys and modified arrows go on to the hot keys.
    for (const Vx::KeyCode key : {Vx::KeyCode(Vx::Vk::kHome, 0u), Vx::KeyCode(Vx::Vk::kLeft, Vx::kModifierCtrl)})
    {
        h.app->mHotKeys.clear();
        h.Key(key.GetVirtualKey(), key.GetModifierFlags());
        EXPECT_FALSE(h.app->mHotKeys.empty()) << key.code;
    }
    EXPECT_NEAR(knob->GetValue(), 1 * kUnit, 1e-12);
    // The hold ends with the focus: a key-up without parameter.
    ASSERT_EQ(h.top->FindChild("field")->SetFocus(true), Vx::VXR_OK);
    EXPECT_FALSE(knob->IsKeyHeld());
    EXPECT_EQ(KeyParams(*recorder), (std::vector<bool>{true, true, true, false}));

    for (const char* wheel : {"1 116 116\n", "1 116 116\n", "3 116 116\n", "0 116 116\n", "2 116 116\n"})
        h.ReplayFrom(std::string("1000 wheel ") + wheel);
    EXPECT_NEAR(knob->GetValue(), 2 * kUnit, 1e-12);
}

TEST_F(KnobTest, FocusAndDisabledPicturesLieOverEveryFrame)
{
    const auto overlaid = [&]() {
        int count = 0;
        for (std::int32_t i = 0; i < 64; ++i)
            count += knob->GetLook(i)->GetClientBitmapPart().IsNull() ? 0 : 1;
        return count;
    };
    EXPECT_EQ(overlaid(), 0);
    ASSERT_EQ(knob->SetFocus(true), Vx::VXR_OK);
    EXPECT_EQ(overlaid(), 64);
    ASSERT_EQ(h.top->FindChild("field")->SetFocus(true), Vx::VXR_OK);
    EXPECT_EQ(overlaid(), 0);
    knob->SetEnabled(false);
    EXPECT_EQ(overlaid(), 64);
    knob->SetEnabled(true);
    EXPECT_EQ(overlaid(), 0);
}

// Create parameters and skins that would divide by 0 or pick look -1: the
// travel is held at 2 pixels or more, the fine multiplier above 0, and a
// knob without frames shows no look.
TEST(KnobFaults, TravelMultiplierAndFrameCountAreKeptWhereTheGestureCanDivide)
{
    struct Case
    {
        const char* name;
        int frames;
        const char* range;      // null: none given
        const char* multiplier; // null: none given
        std::int32_t fullRange;
        double fine;
        int assertions;
    };
    const Case cases[] = {
        {"one", 64, "1", nullptr, 2, 0.25, 1},
        {"negative", 64, "-40", nullptr, 2, 0.25, 1},
        {"noMultiplier", 64, nullptr, "0", 128, 0.25, 0},
        {"badMultiplier", 64, nullptr, "-2", 128, 0.25, 1},
        {"many", 300, nullptr, nullptr, 2, 0.25, 0},
        {"none", 0, nullptr, nullptr, 128, 0.25, 0},
    };
    for (const Case& c : cases)
    {
        SlidersHarness h;
        const auto descriptor = h.DescribeKnob("k", Rect{100, 100, 32, 32}, c.frames, c.frames == kKnobFrames);
        if (c.range != nullptr)
            WindowHarness::Param(descriptor, "LINEAR_GESTURE_FULL_RANGE", c.range);
        if (c.multiplier != nullptr)
            WindowHarness::Param(descriptor, "FINE_ADJUST_MULTIPLIER", c.multiplier);
        CaptureStderr capture;
        h.CreatePage();
        const RCPtr<Vx::LKnob> knob = h.Get<Vx::LKnob>({"k"});
        ASSERT_FALSE(knob.IsNull()) << c.name;
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.assertions) << c.name;
        EXPECT_EQ(knob->GetLinearFullRange(), c.fullRange) << c.name;
        EXPECT_EQ(knob->GetFineAdjustMultiplier(), c.fine) << c.name;

        if (c.frames == 0)
        {
            // Without looks the knob is transparent to presses; its value
            // still changes, and it shows no look.
            CaptureStderr change;
            knob->SetValue(0.5);
            ASSERT_EQ(knob->SetFocus(true), Vx::VXR_OK);
            h.Key(Vx::Vk::kRight);
            EXPECT_EQ(AssertionsIn(change.Finish()), 0) << c.name;
            EXPECT_NEAR(knob->GetValue(), 0.5 + 1.0 / 127, 1e-12);
            EXPECT_EQ(knob->GetFirstVisibleLookIndex(), -1) << c.name;
            continue;
        }
        // A one-pixel drag, plain and fine, gives a number in 0..1 and shows
        // its frame, with no assertion.
        CaptureStderr drag;
        knob->SetValue(0.5);
        h.ReplayFrom(Move(116, 116) + "1000 down 1 116 116\n" + Move(117, 116) + "1000 up 1 117 116\n");
        const double plain = knob->GetValue();
        h.app->mPressedKeys.insert(Vx::Vk::kControl);
        h.ReplayFrom(Move(116, 116) + "1000 down 1 116 116\n" + Move(117, 116) + "1000 up 1 117 116\n");
        h.app->mPressedKeys.clear();
        EXPECT_EQ(AssertionsIn(drag.Finish()), 0) << c.name;
        EXPECT_TRUE(plain > 0.5 && plain <= 1.0) << c.name << " " << plain;
        EXPECT_TRUE(knob->GetValue() >= plain && knob->GetValue() <= 1.0) << c.name;
        EXPECT_EQ(knob->GetFirstVisibleLookIndex(), static_cast<int>(std::lround((c.frames - 1) * knob->GetValue())))
            << c.name;
    }
}
} // namespace
