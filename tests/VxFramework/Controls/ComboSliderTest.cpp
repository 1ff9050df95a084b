// The combo slider: its value text, where its panel opens, the value kept
// equal with its slider both ways, and missing parts.

#include "tests/VxFramework/Controls/CombosSupport.h"

#include "VxFramework/Controls/ComboSlider.h"

#include <gtest/gtest.h>

#include <string>

using namespace VxTest;
using Vx::LComboSlider;
using Vx::RCPtr;
using Rect = Vx::RectT<double>;

namespace
{
// A combo slider "field" of seven looks at the rectangle, its panel 200 x 40
// below it (drawn outside it) holding a slider across it.
class ComboSliderHarness : public ComboHarness
{
public:
    // Describes the field at the rectangle, with its panel directly below it and as wide as
    // panelWidth. The flags leave parts out for the missing-part test; with panel false, the
    // slider is left out too.
    void DescribeField(const Rect& rect, bool panel = true, bool slider = true, double panelWidth = 200)
    {
        field = DescribeAt(page, "Framework.ComboSlider", "field", rect, ComboLooks(7));
        Monospaced(field);
        if (!panel)
            return;
        const auto dropDown = DescribeAt(field, "Framework.ComboSlider.DropDownPanel", LComboSlider::kPanelPart,
                                         Rect{0, rect.height, panelWidth, 40},
                                         {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFF404040u)});
        // Without this, the panel would be clipped to the 24-pixel-high field, since the panel
        // sits entirely below it.
        Layout(dropDown).ClipToParent = false;
        if (!slider)
            return;
        // The slider is inset 10 pixels on each side and 8 from the top, so a 200-wide panel gives
        // a 180 x 24 slider.
        const auto track =
            DescribeAt(dropDown, "Framework.Slider", LComboSlider::kSliderPart, Rect{10, 8, panelWidth - 20, 24},
                       {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFB8C4D0u)});
        DescribeAt(track, "Framework.Button", "thumbStart", Rect{0, 4, 16, 16},
                   {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFE08030u)});
        // The end thumb's right edge meets the slider's: for a 200-wide panel, the slider is 180
        // wide, so 180 - 16 = 164 = 200 - 36.
        DescribeAt(track, kPlain, "thumbEnd", Rect{panelWidth - 36, 4, 16, 16},
                   {LookDescriptor(Offsets(0, 0, 0, 0), nullptr, 0xFFFF00FFu)});
    }

    // Sets the range to 0..10, so the scaled value is ten times the value: a value of 0.4 shows as
    // "4" at zero decimal places.
    RCPtr<LComboSlider> CreateField()
    {
        CreatePage();
        made = Get<LComboSlider>({"field"});
        // A null field is returned as it is, so the callers' assertions report it.
        if (!made.IsNull())
            made->SetValueRange(0, 0.0, 10.0);
        return made;
    }

    Vx::RCPtr<Vx::LControlDescriptor> field;
    RCPtr<LComboSlider> made;
};

class ComboSliderTest : public ::testing::Test
{
protected:
    // Both recorders count only NID_VALUE_CHANGE, one on the field and one on its slider, so the
    // tests can check that each change is sent once on each side.
    void Create()
    {
        h.DescribeField(Rect{40, 40, 100, 24});
        field = h.CreateField();
        ASSERT_FALSE(field.IsNull());
        ASSERT_FALSE(field->GetSlider().IsNull());
        events = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        events->Listen(RCPtr<Vx::LNotificationDistributor>(field), {"NID_VALUE_CHANGE"});
        sliderEvents = Vx::MakeRCPtr<Recorder>(&DescribeWithParam);
        sliderEvents->Listen(RCPtr<Vx::LNotificationDistributor>(field->GetSlider()), {"NID_VALUE_CHANGE"});
    }

    // A recorder is null when Create was not called or stopped early, so each one is checked
    // before it is unregistered.
    void TearDown() override
    {
        for (const auto& recorder : {events, sliderEvents})
        {
            if (!recorder.IsNull())
                recorder->UnregisterAll();
        }
    }

    std::string Text_() const { return field->GetText().GetCString(); }

    ComboSliderHarness h;
    RCPtr<LComboSlider> field;
    RCPtr<Recorder> events;
    RCPtr<Recorder> sliderEvents;
};

// With no decimal places set, 2.25 shows as "2". After two places are set, 7.5 is padded to
// "7.50".
TEST_F(ComboSliderTest, TheValueShowsWithTheDecimalPlacesAskedFor)
{
    Create();
    field->SetScaledValue(2.25);
    EXPECT_EQ(Text_(), "2");
    EXPECT_EQ(field->SetDecimalPlaces(2), Vx::VXR_OK);
    EXPECT_EQ(Text_(), "2.25");
    field->SetScaledValue(7.5);
    EXPECT_EQ(Text_(), "7.50");
    // The rejected call is run with stderr captured, so its output stays out of the test log. The
    // earlier setting of 2 must survive it.
    CaptureStderr capture;
    EXPECT_EQ(field->SetDecimalPlaces(-1), Vx::VXR_E_INVALIDARG);
    capture.Finish();
    EXPECT_EQ(field->GetDecimalPlaces(), 2);
}

// Created as a skin makes it, the field counts in its slider's units (the
// slider's 0..127 here) with the decimals of its create parameters: without
// the slider's range its text could only show 0 or 1.
TEST(ComboSliderCreation, TheFieldTakesItsSlidersRangeAndItsParametersDecimals)
{
    // CreateField is not used here, so SetValueRange is never called and the field keeps the
    // slider's range.
    ComboSliderHarness h;
    h.DescribeField(Rect{40, 40, 100, 24});
    ComboSliderHarness::Param(h.field, LComboSlider::kDecimalPlacesParam, "1");
    h.CreatePage();
    const auto field = h.Get<LComboSlider>({"field"});
    ASSERT_FALSE(field.IsNull());
    EXPECT_EQ(field->GetDecimalPlaces(), 1);
    EXPECT_EQ(std::string(field->GetText().GetCString()), "0.0");
    field->SetValue(0.5);
    // Half of the 0..127 range: 0.5 * 127 = 63.5, shown with the one decimal place from the
    // parameter.
    EXPECT_DOUBLE_EQ(field->GetScaledValue(), 63.5);
    EXPECT_EQ(std::string(field->GetText().GetCString()), "63.5");
    field->SetValue(1.0);
    EXPECT_EQ(std::string(field->GetText().GetCString()), "127.0");
}

TEST_F(ComboSliderTest, FieldAndSliderStayEqualBothWaysAndAnUnchangedValueSendsNothing)
{
    Create();
    field->SetValue(0.4);
    EXPECT_DOUBLE_EQ(field->GetSlider()->GetValue(), 0.4);
    // The range is 0..10 and there are zero decimal places, so 0.4 shows as "4".
    EXPECT_EQ(Text_(), "4");
    EXPECT_EQ(events->Count("NID_VALUE_CHANGE"), 1u);
    EXPECT_EQ(sliderEvents->Count("NID_VALUE_CHANGE"), 1u);

    // A change made on the slider must come back to the field, and it still sends one event on
    // each side.
    field->GetSlider()->SetValue(0.7);
    EXPECT_DOUBLE_EQ(field->GetValue(), 0.7);
    EXPECT_EQ(Text_(), "7");
    EXPECT_EQ(events->Count("NID_VALUE_CHANGE"), 2u);
    EXPECT_EQ(sliderEvents->Count("NID_VALUE_CHANGE"), 2u);

    // Both are already at 0.7, so neither call may send an event and the counts stay at 2.
    field->SetValue(0.7);
    field->GetSlider()->SetValue(0.7);
    EXPECT_EQ(events->Count("NID_VALUE_CHANGE"), 2u);
    EXPECT_EQ(sliderEvents->Count("NID_VALUE_CHANGE"), 2u);
}

TEST_F(ComboSliderTest, APressOpensThePanelAndASecondClosesIt)
{
    Create();
    EXPECT_FALSE(field->IsDroppedDown());
    // (50, 12) is the middle of the 100 x 24 field.
    h.Click(h.At(field, 50, 12));
    EXPECT_TRUE(field->IsDroppedDown());
    // While the panel is open, the field shows one of its looks from index 4 on, out of the seven.
    EXPECT_GE(field->GetFirstVisibleLookIndex(), 4);
    h.Click(h.At(field, 50, 12));
    EXPECT_FALSE(field->IsDroppedDown());
}

TEST(ComboSliderPanel, ThePanelOpensAtItsPlacePushedLeftToStayInsideTheTopControl)
{
    struct Case
    {
        double x;
        double panelWidth;
        double expectedLeft; // in the window
    };
    // The page, the top control, is 800 wide.
    const Case cases[] = {
        {100, 200, 100}, // fits where the skin puts it
        {700, 200, 600}, // shifted left until its right edge meets the page's
        {700, 900, 0},   // wider than the page: from the page's left edge
    };
    for (const Case& c : cases)
    {
        ComboSliderHarness h;
        h.DescribeField(Rect{c.x, 40, 80, 24}, true, true, c.panelWidth);
        const auto field = h.CreateField();
        ASSERT_FALSE(field.IsNull());
        ASSERT_EQ(field->ShowDropDown(true), Vx::VXR_OK);
        EXPECT_EQ(field->GetDropDownPanel()->GetRectInRootWindow().x, c.expectedLeft) << c.x << " " << c.panelWidth;
        // Closing and reopening must give the same place, so the shift is worked out from the
        // skin's place each time and is not added to the last one.
        field->ShowDropDown(false);
        field->ShowDropDown(true);
        EXPECT_EQ(field->GetDropDownPanel()->GetRectInRootWindow().x, c.expectedLeft) << "again";
    }
}

// The first pass has no panel and so no slider; the second has a panel but no slider. Either way,
// creation asserts once.
TEST(ComboSliderParts, AMissingPartAssertsOnceAndOnlyWhatNeedsItIsLeftOut)
{
    for (const bool panel : {false, true})
    {
        ComboSliderHarness h;
        h.DescribeField(Rect{40, 40, 100, 24}, panel, false);
        CaptureStderr capture;
        const auto field = h.CreateField();
        const std::string created = capture.Finish();
        EXPECT_EQ(AssertionsIn(created), 1) << panel << created;
        ASSERT_FALSE(field.IsNull());

        // With no slider, setting the value still updates the field's text and must not assert
        // again.
        CaptureStderr calls;
        field->SetScaledValue(3.0);
        EXPECT_EQ(std::string(field->GetText().GetCString()), "3") << "the field keeps its own value";
        EXPECT_EQ(AssertionsIn(calls.Finish()), 0) << panel;
        if (!panel)
        {
            CaptureStderr more;
            // Without a panel, opening fails quietly, because creation already reported the
            // missing part.
            EXPECT_EQ(field->ShowDropDown(true), Vx::VXR_E_FAIL);
            EXPECT_FALSE(field->IsDroppedDown());
            EXPECT_EQ(AssertionsIn(more.Finish()), 0) << "reported once already";
        }
    }
}

// The panel is opened with "2.25" in the field, for comparison with a stored picture.
TEST_F(ComboSliderTest, PictureOfTheOpenPanel)
{
    Create();
    field->SetDecimalPlaces(2);
    field->SetScaledValue(2.25);
    h.Click(h.At(field, 50, 12));
    h.ExpectPicture("combo-slider-open");
}
} // namespace
