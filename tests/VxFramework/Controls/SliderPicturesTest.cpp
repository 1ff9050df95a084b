// What the sliders and the knob look like, painted through the root window
// from the fixture skin's pictures: straight and diagonal sliders at 0, 0.5
// and 1; a centered slider; knobs at three frames, focused and disabled.

#include "tests/VxFramework/Controls/SlidersSupport.h"

#include "VxFramework/Controls/CenteredSlider.h"
#include "VxFramework/Controls/Knob.h"
#include "VxFramework/Controls/Slider.h"

#include <gtest/gtest.h>

#include <string>

using namespace VxTest;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
constexpr double kValues[] = {0.0, 0.5, 1.0};

TEST(SliderPictures, StraightAndDiagonalSlidersAtZeroHalfAndOne)
{
    SlidersHarness h;
    for (int i = 0; i < 3; ++i)
    {
        const std::string n = std::to_string(i);
        // Horizontal, left to right; vertical, bottom to top; diagonal, from
        // the bottom left to the top right.
        h.DescribeSlider(("h" + n).c_str(), Rect{40, 40.0 + 40 * i, 220, 20}, Track{{0, 0}, {200, 0}});
        h.DescribeSlider(("v" + n).c_str(), Rect{300.0 + 40 * i, 40, 20, 180}, Track{{0, 160}, {0, 0}});
        h.DescribeSlider(("d" + n).c_str(), Rect{440.0 + 120 * i, 40, 110, 90}, Track{{0, 70}, {90, 0}});
    }
    // The window's focus goes to the first thumb: "h0" shows its focus look.
    h.CreatePage();
    for (int i = 0; i < 3; ++i)
    {
        for (const char* kind : {"h", "v", "d"})
        {
            const RCPtr<Vx::LSlider> slider = h.Get<Vx::LSlider>({(kind + std::to_string(i)).c_str()});
            ASSERT_FALSE(slider.IsNull()) << kind << i;
            slider->SetValue(kValues[i]);
        }
    }
    h.ExpectPicture("sliders-straight-diagonal");
}

TEST(SliderPictures, ACenteredSliderWithItsRangeBoundsAtTheThumb)
{
    SlidersHarness h;
    const auto slider =
        h.DescribeSlider("c", Rect{40, 40, 220, 20}, Track{{0, 0}, {200, 0}}, "Framework.CenteredSlider");
    // The low panel ends at the thumb's centre, the high one starts there.
    const auto low =
        h.Describe("lowRangeBounds", slider, Rect{0, 6, 60, 8}, "Framework.CenteredSliderBounds", 0xFF2060C0u);
    SlidersHarness::Layout(low).XPlacementAnchor = 1.0f;
    h.Describe("fill", low, Rect{0, 2, 60, 4}, SlidersHarness::kPlain, 0xFF80C0FFu);
    const auto high =
        h.Describe("highRangeBounds", slider, Rect{0, 6, 60, 8}, "Framework.CenteredSliderBounds", 0xFFC06020u);
    h.Describe("fill", high, Rect{0, 2, 60, 4}, SlidersHarness::kPlain, 0xFFFFC080u);
    h.CreatePage();
    const RCPtr<Vx::LCenteredSlider> centered = h.Get<Vx::LCenteredSlider>({"c"});
    ASSERT_FALSE(centered.IsNull());
    centered->SetValue(0.4);
    h.ExpectPicture("sliders-centered");
}

TEST(SliderPictures, KnobsAtThreeFramesFocusedAndDisabled)
{
    SlidersHarness h;
    const char* names[] = {"k0", "k1", "k2", "focused", "disabled"};
    for (int i = 0; i < 5; ++i)
        h.DescribeKnob(names[i], Rect{40.0 + 48 * i, 40, 32, 32});
    h.CreatePage();
    const double values[] = {0.0, 0.5, 1.0, 0.5, 0.25};
    for (int i = 0; i < 5; ++i)
        h.Get<Vx::LKnob>({names[i]})->SetValue(values[i]);
    ASSERT_EQ(h.Get<Vx::LKnob>({"focused"})->SetFocus(true), Vx::VXR_OK);
    h.Get<Vx::LKnob>({"disabled"})->SetEnabled(false);
    EXPECT_EQ(h.Get<Vx::LKnob>({"k1"})->GetFirstVisibleLookIndex(), 32);
    h.ExpectPicture("sliders-knobs");
}
} // namespace
