// The slider and the centered slider on the control harness: the thumb's
// place for a value on straight and diagonal tracks, the drag with values
// held back until its end, presses and holds on the track, keys, wheel,
// looks, and the range-bounds panels of the centered slider.

#include "tests/VxFramework/Controls/SlidersSupport.h"

#include "tests/support/CaptureStderr.h"

#include "VxFramework/Controls/CenteredSlider.h"
#include "VxFramework/Controls/Panel.h"
#include "VxFramework/Controls/Slider.h"
#include "VxFramework/System/KeyUtils.h"
#include "VxFramework/System/VirtualKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;
using IntPoint = Vx::PointT<int>;

namespace
{
constexpr double kUnit = 1.0 / 127.0;

IntPoint Corner(const RCPtr<Vx::LControl>& control)
{
    return IntPoint{static_cast<int>(control->GetBounds().x), static_cast<int>(control->GetBounds().y)};
}

// A page with a focusable "field" and three sliders, thumbs 20 x 20:
// "h" at (100, 100), 220 x 20, its track from (0, 0) to (200, 0);
// "v" at (400, 40), 20 x 220, from (0, 200) up to (0, 0);
// "d" at (500, 100), 220 x 120, from (0, 100) up to (200, 0).
class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.Describe("field", h.page, Rect{0, 0, 50, 20});
        h.DescribeSlider("h", Rect{100, 100, 220, 20}, Track{{0, 0}, {200, 0}});
        h.DescribeSlider("v", Rect{400, 40, 20, 220}, Track{{0, 200}, {0, 0}});
        h.DescribeSlider("d", Rect{500, 100, 220, 120}, Track{{0, 100}, {200, 0}});
        h.CreatePage();
        ASSERT_FALSE(h.top.IsNull());
        slider = h.Get<Vx::LSlider>({"h"});
        ASSERT_FALSE(slider.IsNull());
        ASSERT_FALSE(slider->GetThumb().IsNull());
        recorder = ListenToValues(slider);
    }

    IntPoint Thumb(const char* name = "h") const { return Corner(h.Get<Vx::LSlider>({name})->GetThumb()); }

    SlidersHarness h;
    RCPtr<Vx::LSlider> slider;
    RCPtr<Recorder> recorder;
};

TEST_F(SliderTest, ANewSliderIsAtZeroOfItsRangeWithTheThumbOnThumbStart)
{
    const RCPtr<Vx::LControl> thumb = slider->GetThumb();
    EXPECT_EQ(slider->GetValue(), 0.0);
    EXPECT_EQ(slider->GetScaledValue(), 0.0);
    EXPECT_DOUBLE_EQ(slider->NormalizedToValue(1.0), 127.0);
    EXPECT_EQ(thumb->GetBounds(), slider->GetThumbStart()->GetBounds());
    EXPECT_EQ(thumb->GetParent(), RCPtr<Vx::LControl>(slider));
    EXPECT_TRUE(thumb->IsVisible(true));
    EXPECT_FALSE(slider->GetThumbStart()->IsVisible(false)) << "the markers only mark the track";
    EXPECT_FALSE(slider->GetThumbEnd()->IsVisible(false));
    // The thumb is thumbStart's button, focusable, and pressed for a whole drag.
    const RCPtr<Vx::LButton> button(dynamic_cast<Vx::LButton*>(thumb.Get()));
    ASSERT_FALSE(button.IsNull());
    EXPECT_TRUE(button->IsHoldPressedLook());
    EXPECT_FALSE(thumb->IsNotFocusable(false));
    EXPECT_EQ(slider->GetHotSpot(), (Vx::PointT<std::int32_t>{10, 10}));
    EXPECT_EQ(slider->GetDragThreshold(), 0);
}

TEST_F(SliderTest, TheThumbSitsAtTheValuesPlaceOnEachTrack)
{
    struct Case
    {
        const char* slider;
        double value;
        IntPoint thumb;
    };
    const Case cases[] = {
        {"h", 0.5, {100, 0}}, {"h", 1.0, {200, 0}},  {"h", 0.333, {67, 0}}, {"h", 0.0, {0, 0}},
        {"v", 0.5, {0, 100}}, {"v", 0.25, {0, 150}}, {"v", 1.0, {0, 0}},    {"d", 0.5, {100, 50}},
        {"d", 0.3, {60, 70}}, {"d", 1.0, {200, 0}},  {"d", 0.0, {0, 100}},
    };
    for (const Case& c : cases)
    {
        const RCPtr<Vx::LSlider> target = h.Get<Vx::LSlider>({c.slider});
        EXPECT_EQ(target->SetValue(c.value), c.value);
        EXPECT_EQ(Thumb(c.slider), c.thumb) << c.slider << " at " << c.value;
    }
    // Range units: 63.5 of 0..127 is the middle.
    slider->SetScaledValue(63.5);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5);
    EXPECT_EQ(Thumb(), (IntPoint{100, 0}));
}

TEST_F(SliderTest, ADragMovesTheValueLiveAndHoldsOutsideValuesUntilItEnds)
{
    // The thumb's centre is (110, 110) in the window.
    h.ReplayFrom("1000 move 110 110\n"
                 "1000 down 1 110 110\n"
                 "1010 move 130 112\n"
                 "1020 move 160 150\n");
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(recorder->mFlags, (std::vector<bool>{true}));
    EXPECT_EQ(recorder->mValues, (std::vector<double>{0.1, 0.25}));
    EXPECT_EQ(Thumb(), (IntPoint{50, 0})) << "horizontal: the pointer's height does not count";

    // Held back, the last one wins; the thumb stays under the pointer.
    EXPECT_EQ(slider->SetValue(0.8), 0.25);
    EXPECT_EQ(slider->SetValue(0.6), 0.25);
    EXPECT_EQ(Thumb(), (IntPoint{50, 0}));
    h.ReplayFrom("1000 move 600 110\n");
    EXPECT_EQ(slider->GetValue(), 1.0) << "clamped to the track's end";
    h.ReplayFrom("1000 up 1 600 110\n");
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(slider->GetValue(), 0.6);
    EXPECT_EQ(Thumb(), (IntPoint{120, 0}));
    EXPECT_EQ(recorder->mFlags, (std::vector<bool>{true, false}));

    // Without an outside value the drag's own value stays.
    h.ReplayFrom("1000 move 230 110\n"
                 "1000 down 1 230 110\n"
                 "1010 move 250 110\n"
                 "1020 up 1 250 110\n");
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.7);
}

TEST_F(SliderTest, AValueOutsideTheRangeSetDuringADragIsClampedAtItsEnd)
{
    struct Case
    {
        double set;
        double after;
    };
    // Outside a drag the same values are clamped the same way.
    const Case cases[] = {{1.7, 1.0}, {-3.0, 0.0}, {NAN, 0.0}};
    for (const Case& c : cases)
    {
        slider->SetValue(0.5);
        h.ReplayFrom("1000 move 210 110\n"
                     "1000 down 1 210 110\n"
                     "1010 move 230 110\n");
        ASSERT_TRUE(slider->IsDragging());
        CaptureStderr capture;
        slider->SetValue(c.set);
        EXPECT_EQ(AssertionsIn(capture.Finish()), 1) << c.set;
        EXPECT_DOUBLE_EQ(slider->GetValue(), 0.6) << "held back";
        h.ReplayFrom("1000 up 1 230 110\n");
        EXPECT_EQ(slider->GetValue(), c.after) << c.set;
    }
}

TEST_F(SliderTest, VerticalAndDiagonalDragsStayOnTheirTracks)
{
    const RCPtr<Vx::LSlider> vertical = h.Get<Vx::LSlider>({"v"});
    const RCPtr<Vx::LSlider> diagonal = h.Get<Vx::LSlider>({"d"});
    // "v": the thumb's centre at (410, 250); the pointer's x does not count.
    h.ReplayFrom("1000 move 410 250\n"
                 "1000 down 1 410 250\n"
                 "1010 move 450 150\n");
    EXPECT_EQ(Thumb("v"), (IntPoint{0, 100}));
    EXPECT_DOUBLE_EQ(vertical->GetValue(), 0.5);
    h.ReplayFrom("1000 move 300 -50\n"
                 "1010 up 1 300 -50\n");
    EXPECT_EQ(Thumb("v"), (IntPoint{0, 0}));
    EXPECT_EQ(vertical->GetValue(), 1.0);

    struct Case
    {
        IntPoint pointer;
        IntPoint thumb;
        double value;
    };
    // "d" from (0, 100) to (200, 0): the foot of the perpendicular from the
    // pointer, clamped to the segment.  The thumb's centre starts at (510, 210).
    const Case cases[] = {
        {{610, 210}, {80, 60}, 0.4},  // below the line
        {{570, 130}, {80, 60}, 0.4},  // above it, on the same perpendicular
        {{900, 0}, {200, 0}, 1.0},    // beyond the end
        {{300, 400}, {0, 100}, 0.0},  // before the start
        {{610, 160}, {100, 50}, 0.5}, // on the line
    };
    h.ReplayFrom("1000 move 510 210\n"
                 "1000 down 1 510 210\n");
    for (const Case& c : cases)
    {
        h.ReplayFrom("1000 move " + std::to_string(c.pointer.x) + " " + std::to_string(c.pointer.y) + "\n");
        EXPECT_EQ(Thumb("d"), c.thumb) << c.pointer.x << "," << c.pointer.y;
        EXPECT_NEAR(diagonal->GetValue(), c.value, 1e-9) << c.pointer.x << "," << c.pointer.y;
    }
    h.ReplayFrom("1000 up 1 610 160\n");
}

TEST_F(SliderTest, ATrackPressStepsTowardThePressButNeverPastIt)
{
    struct Case
    {
        double from;
        int x; // the press in the window, at y 110
        double to;
    };
    // The hot spot (10, 10) of the thumb is brought toward the press: a press
    // at x lies at value (x - 110) / 200.
    const Case cases[] = {
        {0.0, 250, 0.1},   // beyond the thumb: one step
        {0.0, 125, 0.075}, // closer than a step: to the press
        {0.5, 150, 0.4},   // on the start side: one step back
        {0.5, 195, 0.425}, // on the start side, closer than a step
        {0.95, 319, 1.0},  // a step past the end stops at the end
    };
    for (const Case& c : cases)
    {
        slider->SetValue(c.from);
        const std::string at = std::to_string(c.x) + " 110\n";
        h.ReplayFrom("1000 move " + at + "1000 down 1 " + at + "1010 up 1 " + at);
        EXPECT_NEAR(slider->GetValue(), c.to, 1e-12) << c.from << " pressed at " << c.x;
    }
}

TEST_F(SliderTest, AHeldTrackStepsAfterThreeTenthsThenEveryTenthAndPausesOutside)
{
    // Value 0.95 under the pointer: the hold never gets there in this time.
    h.ReplayFrom("1000 move 300 110\n"
                 "1000 down 1 300 110\n");
    EXPECT_TRUE(slider->IsTrackRepeatActive());
    EXPECT_EQ(slider->GetIdleRequestCount(), 1);
    std::vector<int> steps;
    double last = slider->GetValue();
    const auto run = [&](int from, int to) {
        for (int t = from + 10; t <= to; t += 10)
        {
            h.IdleAfter(10);
            if (slider->GetValue() != last)
                steps.push_back(t);
            last = slider->GetValue();
        }
    };
    run(0, 550);
    EXPECT_EQ(steps, (std::vector<int>{300, 400, 500}));
    EXPECT_NEAR(slider->GetValue(), 0.3, 1e-12);

    // Away from the slider nothing steps.
    h.ReplayFrom("1000 move 300 300\n");
    steps.clear();
    run(550, 900);
    EXPECT_TRUE(steps.empty());
    EXPECT_NEAR(slider->GetValue(), 0.3, 1e-12);
    h.ReplayFrom("1000 move 300 110\n");
    run(900, 1000);
    EXPECT_FALSE(steps.empty()) << "back over the track the steps go on";
    const double held = slider->GetValue();

    h.ReplayFrom("1000 up 1 300 110\n");
    EXPECT_FALSE(slider->IsTrackRepeatActive());
    EXPECT_EQ(slider->GetIdleRequestCount(), 0);
    EXPECT_NEAR(slider->GetValue(), held + 0.1, 1e-12) << "the release is a click: one more step";
    steps.clear();
    last = slider->GetValue();
    run(1000, 1500);
    EXPECT_TRUE(steps.empty());
}

TEST_F(SliderTest, ArrowKeysStepByOneUnitWithOneKeyDownPerHold)
{
    ASSERT_EQ(slider->GetThumb()->SetFocus(true), Vx::VXR_OK);
    EXPECT_EQ(slider->GetFirstVisibleLookIndex(), Vx::LSlider::kFocusWithinLook);
    h.Key(Vx::Vk::kRight);
    h.Key(Vx::Vk::kRight);
    h.Key(Vx::Vk::kUp);
    EXPECT_NEAR(slider->GetValue(), 3 * kUnit, 1e-12);
    EXPECT_EQ(recorder->Count("NID_VALUE_CHANGE_KEY_DOWN"), 1u);
    EXPECT_TRUE(slider->IsKeyHeld());
    h.Release(Vx::Vk::kUp);
    EXPECT_FALSE(slider->IsKeyHeld());
    h.Key(Vx::Vk::kLeft);
    h.Key(Vx::Vk::kDown);
    EXPECT_NEAR(slider->GetValue(), 1 * kUnit, 1e-12);
    EXPECT_EQ(recorder->Count("NID_VALUE_CHANGE_KEY_DOWN"), 2u);

    // A modified arrow is not the slider's: it goes on to the hot keys.
    h.app->mHotKeys.clear();
    h.Key(Vx::Vk::kRight, Vx::kModifierShift);
    EXPECT_NEAR(slider->GetValue(), 1 * kUnit, 1e-12);
    EXPECT_FALSE(h.app->mHotKeys.empty());

    // The hold ends with the focus: a key-up without parameter.
    ASSERT_EQ(h.top->FindChild("field")->SetFocus(true), Vx::VXR_OK);
    EXPECT_FALSE(slider->IsKeyHeld());
    EXPECT_EQ(recorder->Count("NID_VALUE_CHANGE_KEY_UP"), 2u);
    // down (parameter), up (parameter), down (parameter), up (none)
    EXPECT_EQ(KeyParams(*recorder), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(slider->GetFirstVisibleLookIndex(), Vx::LSlider::kNormalLook);
    // Without a hold, losing the focus sends nothing.
    ASSERT_EQ(slider->GetThumb()->SetFocus(true), Vx::VXR_OK);
    ASSERT_EQ(h.top->FindChild("field")->SetFocus(true), Vx::VXR_OK);
    EXPECT_EQ(recorder->Count("NID_VALUE_CHANGE_KEY_UP"), 2u);
}

TEST_F(SliderTest, TheWheelStepsByOneUnitAndTheLooksFollowTheState)
{
    struct Case
    {
        const char* wheel; // direction
        double delta;
    };
    const Case cases[] = {{"1", 1.0}, {"1", 1.0}, {"0", -1.0}, {"3", 1.0}, {"2", -1.0}};
    slider->SetValue(0.5);
    double expected = 0.5;
    for (const Case& c : cases)
    {
        h.ReplayFrom(std::string("1000 wheel ") + c.wheel + " 250 110\n");
        expected += c.delta * kUnit;
        EXPECT_NEAR(slider->GetValue(), expected, 1e-12) << c.wheel;
    }

    EXPECT_EQ(slider->GetFirstVisibleLookIndex(), Vx::LSlider::kNormalLook);
    slider->SetEnabled(false);
    EXPECT_EQ(slider->GetFirstVisibleLookIndex(), Vx::LSlider::kDisabledLook);
    slider->SetEnabled(true);
    EXPECT_EQ(slider->GetFirstVisibleLookIndex(), Vx::LSlider::kNormalLook);
    // A press on a disabled slider starts no hold.
    slider->SetEnabled(false);
    h.ReplayFrom("1000 move 300 110\n"
                 "1000 down 1 300 110\n");
    EXPECT_FALSE(slider->IsTrackRepeatActive());
    h.ReplayFrom("1000 up 1 300 110\n");
}

TEST_F(SliderTest, AThumbAttachedWithoutDescriptorIsMadeFromThumbStartAndOtherChildrenAreRefused)
{
    slider->SetValue(0.5);
    const RCPtr<Vx::LControl> thumb = slider->GetThumb();
    ASSERT_EQ(thumb->Detach(), Vx::VXR_OK);
    EXPECT_TRUE(slider->FindChild("thumb").IsNull());
    EXPECT_GE(slider->AttachChild(thumb, nullptr), 0);
    EXPECT_EQ(thumb->GetParent(), RCPtr<Vx::LControl>(slider));
    EXPECT_TRUE(thumb->IsVisible(true));
    EXPECT_EQ(thumb->GetBounds().width, 20.0);

    const RCPtr<Vx::LControl> stray = Vx::MakeRCPtr<Vx::LPanel>(RCPtr<Vx::LControl>(), Vx::LControl::Text("stray"));
    CaptureStderr capture;
    EXPECT_EQ(slider->AttachChild(stray, nullptr), Vx::VXR_E_FAIL);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_TRUE(stray->GetParent().IsNull());
}

// Markers on one spot: a track of no length.  Its only value from the
// pointer is 0; a length of 0 must not make it a value that is no number.
TEST(SliderFaults, ATrackOfNoLengthGivesZeroNotANumber)
{
    SlidersHarness h;
    h.DescribeSlider("z", Rect{100, 100, 220, 20}, Track{{50, 0}, {50, 0}});
    h.CreatePage();
    const RCPtr<Vx::LSlider> slider = h.Get<Vx::LSlider>({"z"});
    ASSERT_FALSE(slider.IsNull());
    CaptureStderr capture;
    EXPECT_EQ(slider->PointToValue(Vx::PointT<std::int32_t>{50, 0}), 0.0);
    EXPECT_EQ(slider->PointToValue(Vx::PointT<std::int32_t>{120, 7}), 0.0);
    slider->SetValue(0.5);
    // A track press and a drag of the thumb (centre (160, 110)).
    h.ReplayFrom("1000 move 300 110\n"
                 "1000 down 1 300 110\n"
                 "1010 up 1 300 110\n");
    EXPECT_EQ(slider->GetValue(), 0.0);
    slider->SetValue(0.5);
    h.ReplayFrom("1000 move 160 110\n"
                 "1000 down 1 160 110\n"
                 "1010 move 190 140\n"
                 "1020 up 1 190 140\n");
    EXPECT_EQ(slider->GetValue(), 0.5) << "the thumb has nowhere to go";
    EXPECT_EQ(Corner(slider->GetThumb()), (IntPoint{50, 0}));
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
}

TEST(SliderFaults, ASliderWithoutThumbStartHasNoThumbAndStillTakesValues)
{
    SlidersHarness h;
    h.DescribeSlider("s", Rect{100, 100, 220, 20}, Track{{0, 0}, {200, 0}}, "Framework.Slider", false);
    CaptureStderr capture;
    h.CreatePage();
    const RCPtr<Vx::LSlider> slider = h.Get<Vx::LSlider>({"s"});
    ASSERT_FALSE(slider.IsNull());
    EXPECT_TRUE(slider->GetThumb().IsNull());
    slider->SetValue(0.5);
    h.ReplayFrom("1000 move 300 110\n"
                 "1000 down 1 300 110\n"
                 "1010 up 1 300 110\n");
    EXPECT_EQ(slider->GetValue(), 0.5) << "no thumb, no track step";
    EXPECT_GE(AssertionsIn(capture.Finish(), "VxFramework/Controls/Slider.cpp"), 1);
}

// ---- Centered slider ---------------------------------------------------------------

// A centered slider whose range-bounds panels (each 40 long, a "fill"
// inside) start at the thumb's centre.
class CenteredSliderTest : public ::testing::Test
{
protected:
    void DescribeCentered(const char* name, const Rect& rect, const Track& track, bool vertical,
                          bool withThumbStart = true)
    {
        const auto slider = h.DescribeSlider(name, rect, track, "Framework.CenteredSlider", withThumbStart);
        for (const char* part : {"lowRangeBounds", "highRangeBounds"})
        {
            const Rect bounds = vertical ? Rect{2, 0, 16, 40} : Rect{0, 2, 40, 16};
            const auto panel = h.Describe(part, slider, bounds, "Framework.CenteredSliderBounds", 0xFF8080FFu);
            h.Describe("fill", panel, Rect{0, 0, 40, 40}, SlidersHarness::kPlain, 0xFF2020A0u);
        }
    }

    void ExpectBoundsAtThumbCentre(const RCPtr<Vx::LCenteredSlider>& slider, int axis, const std::string& when)
    {
        const Rect thumb = slider->GetThumb()->GetBounds();
        const double centre = thumb.PositionOnAxis(axis) + thumb.ExtentOnAxis(axis) * 0.5;
        EXPECT_EQ(slider->GetLowRangeBounds()->GetBounds().PositionOnAxis(axis), centre) << when;
        EXPECT_EQ(slider->GetHighRangeBounds()->GetBounds().PositionOnAxis(axis), centre) << when;
    }

    SlidersHarness h;
};

TEST_F(CenteredSliderTest, TheRangeBoundsFollowTheThumbsCentreAfterEveryChange)
{
    DescribeCentered("c", Rect{100, 100, 220, 20}, Track{{0, 0}, {200, 0}}, false);
    DescribeCentered("cv", Rect{400, 40, 20, 220}, Track{{0, 200}, {0, 0}}, true);
    h.CreatePage();
    const RCPtr<Vx::LCenteredSlider> slider = h.Get<Vx::LCenteredSlider>({"c"});
    const RCPtr<Vx::LCenteredSlider> vertical = h.Get<Vx::LCenteredSlider>({"cv"});
    ASSERT_FALSE(slider.IsNull());
    ASSERT_FALSE(vertical.IsNull());
    ExpectBoundsAtThumbCentre(slider, 0, "created");
    ExpectBoundsAtThumbCentre(vertical, 1, "created");
    EXPECT_EQ(slider->GetLowRangeBounds()->GetBounds().x, 10.0);

    slider->SetValue(0.5);
    vertical->SetValue(0.25);
    ExpectBoundsAtThumbCentre(slider, 0, "SetValue");
    ExpectBoundsAtThumbCentre(vertical, 1, "SetValue");
    EXPECT_EQ(slider->GetHighRangeBounds()->GetBounds().x, 110.0);
    EXPECT_EQ(vertical->GetLowRangeBounds()->GetBounds().y, 160.0);

    ASSERT_EQ(slider->GetThumb()->SetFocus(true), Vx::VXR_OK);
    h.Key(Vx::Vk::kRight);
    ExpectBoundsAtThumbCentre(slider, 0, "key");
    h.ReplayFrom("1000 wheel 0 250 110\n"
                 "1000 wheel 0 250 110\n"
                 "1000 wheel 0 250 110\n");
    ExpectBoundsAtThumbCentre(slider, 0, "wheel");
    EXPECT_EQ(slider->GetThumb()->GetBounds().x, 97.0);

    // A drag: after every move.  The thumb's centre is (207, 110).
    h.ReplayFrom("1000 move 207 110\n"
                 "1000 down 1 207 110\n");
    for (int x : {230, 260, 150, 400})
    {
        h.ReplayFrom("1000 move " + std::to_string(x) + " 110\n");
        ExpectBoundsAtThumbCentre(slider, 0, "drag to " + std::to_string(x));
    }
    h.ReplayFrom("1000 up 1 400 110\n");
    EXPECT_EQ(slider->GetValue(), 1.0);
    ExpectBoundsAtThumbCentre(slider, 0, "drag end");
}

TEST_F(CenteredSliderTest, PressesGoThroughTheRangeBoundsAndTheirFills)
{
    DescribeCentered("c", Rect{100, 100, 220, 20}, Track{{0, 0}, {200, 0}}, false);
    h.CreatePage();
    const RCPtr<Vx::LCenteredSlider> slider = h.Get<Vx::LCenteredSlider>({"c"});
    ASSERT_FALSE(slider.IsNull());
    for (const RCPtr<Vx::LControl>& bounds : {slider->GetLowRangeBounds(), slider->GetHighRangeBounds()})
    {
        EXPECT_TRUE(bounds->IsHitTestExcluded());
        EXPECT_TRUE(bounds->FindChild("fill")->IsHitTestExcluded());
    }
    // The panels lie from x 110 to 150 of the window (from the thumb's
    // centre): a press there on the track steps the slider.
    h.ReplayFrom("1000 move 140 110\n"
                 "1000 down 1 140 110\n"
                 "1010 up 1 140 110\n");
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.1);
    // On the thumb under them, a drag.
    slider->SetValue(0.0);
    h.ReplayFrom("1000 move 115 110\n"
                 "1000 down 1 115 110\n"
                 "1010 move 135 110\n");
    EXPECT_TRUE(slider->IsDragging());
    h.ReplayFrom("1020 up 1 135 110\n");
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.1);
}

// A skin slip: without thumbStart there is no thumb.  Creation asserts and
// goes on instead of throwing out of the start-up.
TEST_F(CenteredSliderTest, WithoutAThumbCreationAssertsAndGoesOn)
{
    DescribeCentered("c", Rect{100, 100, 220, 20}, Track{{0, 0}, {200, 0}}, false, false);
    CaptureStderr capture;
    EXPECT_NO_THROW(h.CreatePage());
    const std::string log = capture.Finish();
    const RCPtr<Vx::LCenteredSlider> slider = h.Get<Vx::LCenteredSlider>({"c"});
    ASSERT_FALSE(slider.IsNull());
    EXPECT_TRUE(slider->GetThumb().IsNull());
    EXPECT_GE(AssertionsIn(log, "VxFramework/Controls/CenteredSlider.cpp"), 1);
    // The panels stay where the skin put them.
    EXPECT_EQ(slider->GetLowRangeBounds()->GetBounds().x, 0.0);
}
} // namespace
