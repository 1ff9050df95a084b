// The level meter on the fixture skin's "meterPage": the overlay and the peak
// marker along either axis (levels and peaks out of range or not numbers
// taken into 0..1 first), the clip light with and without latch, clicks that
// unlatch it, and meters missing their parts.

#include "VxFramework/Controls/LevelMeter.h"
#include "tests/support/ControlHarness.h"

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/NotificationRecorders.h"

#include "VxFramework/Notification/NotificationIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::LLevelMeter;
using Vx::RCPtr;

namespace
{
// "vMeter": vertical, 30 x 200 at (40, 40), its clip light across the top
// (12 high); "hMeter": horizontal, 200 x 30 at (100, 40), its clip light at
// the right end (12 wide).  The peak marks are 4 thick: peakLo at the start
// (the bottom of the vertical meter, the left of the horizontal one), peakHi
// at the far end.
class LevelMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = h.CreateTop("meterPage");
        ASSERT_FALSE(top.IsNull());
        vertical = Part<LLevelMeter>(top, {"vMeter"});
        horizontal = Part<LLevelMeter>(top, {"hMeter"});
        ASSERT_FALSE(vertical.IsNull());
        ASSERT_FALSE(horizontal.IsNull());
    }

    static RCPtr<Vx::LControl> PartOf(const RCPtr<LLevelMeter>& meter, const char* name)
    {
        return meter->FindChild(name);
    }

    // A left click at the point of the window, 10 ms from now.
    void Click(int x, int y)
    {
        const std::uint32_t now = h.app->mTickCount;
        h.Replay(std::to_string(now + 10) + " down 1 " + std::to_string(x) + " " + std::to_string(y) + "\n" +
                 std::to_string(now + 20) + " up 1 " + std::to_string(x) + " " + std::to_string(y) + "\n");
    }

    ControlHarness h;
    RCPtr<Vx::LControl> top;
    RCPtr<LLevelMeter> vertical;
    RCPtr<LLevelMeter> horizontal;
};

TEST_F(LevelMeterTest, OrientationFollowsTheShapeAndNothingTakesTheFocus)
{
    EXPECT_EQ(vertical->GetOrientation(), 1);
    EXPECT_EQ(horizontal->GetOrientation(), 0);
    for (const RCPtr<LLevelMeter>& meter : {vertical, horizontal})
    {
        EXPECT_TRUE(meter->IsNotFocusable(false));
        for (const char* part : {"activeOverlay", "peakLo", "peakHi", "clipButton"})
            EXPECT_TRUE(PartOf(meter, part)->IsNotFocusable(false)) << part;
        EXPECT_TRUE(PartOf(meter, "activeOverlay")->UsesParentToolTip());
        EXPECT_TRUE(PartOf(meter, "peakLo")->UsesParentToolTip());
        // Level 0 at creation: the horizontal overlay hidden, the vertical one
        // covering the whole meter; no peak, and the far mark never shows.
        EXPECT_FALSE(PartOf(meter, "peakLo")->IsVisible(false));
        EXPECT_FALSE(PartOf(meter, "peakHi")->IsVisible(false));
        EXPECT_FALSE(meter->IsClipLit());
    }
    EXPECT_TRUE(PartOf(vertical, "activeOverlay")->IsVisible(false));
    EXPECT_FALSE(PartOf(horizontal, "activeOverlay")->IsVisible(false));
}

TEST_F(LevelMeterTest, TheOverlayCoversTheUnlitTopOfAVerticalMeterAndTheLitStartOfAHorizontalOne)
{
    struct Case
    {
        bool vertical;
        double level;
        // Through SetValue (peak 0, the last count) rather than SetLevel.
        bool asValue;
        bool shown;
        double length;
        // Level and peak are taken into 0..1 first; the value asserts.
        int assertions;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {true, 0.25, false, true, 150, 0},
        {false, 0.25, false, true, 50, 0},
        {true, 1.0, false, false, 0, 0},
        {false, 0.0, false, false, 0, 0},
        {true, 0.0, false, true, 200, 0},
        {false, 1.0, false, true, 200, 0},
        {true, 0.5, true, true, 100, 0},
        {false, 0.75, true, true, 150, 0},
        {false, 0.0025, false, true, 1, 0},
        {false, 0.0024, false, false, 0, 0},
        // Out of range: never past the meter's end.
        {false, 1.5, false, true, 200, 1},
        {true, -0.5, false, true, 200, 1},
        {true, 1.5, false, false, 0, 1},
        {false, -0.5, false, false, 0, 1},
        {false, nan, false, false, 0, 1},
        {true, nan, false, true, 200, 1},
    };
    for (const Case& c : cases)
    {
        const RCPtr<LLevelMeter>& meter = c.vertical ? vertical : horizontal;
        meter->SetLevel(0, 0.5, 0.0);
        CaptureStderr capture;
        if (c.asValue)
            meter->SetValue(c.level);
        else
            EXPECT_EQ(meter->SetLevel(0, c.level, 0.0), Vx::VXR_OK);
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.assertions) << c.level;
        const RCPtr<Vx::LControl> overlay = PartOf(meter, "activeOverlay");
        EXPECT_EQ(overlay->IsVisible(false), c.shown) << (c.vertical ? "vertical " : "horizontal ") << c.level;
        if (c.shown)
        {
            EXPECT_EQ(overlay->GetBounds().ExtentOnAxis(c.vertical ? 1 : 0), c.length) << c.level;
        }
        EXPECT_EQ(overlay->GetBounds().ExtentOnAxis(c.vertical ? 0 : 1), 30.0);
        EXPECT_DOUBLE_EQ(meter->GetValue(), std::isnan(c.level) ? 0.0 : std::min(1.0, std::max(0.0, c.level)));
    }
}

TEST_F(LevelMeterTest, ThePeakMarkerTravelsFromPeakLoTowardPeakHi)
{
    struct Case
    {
        bool vertical;
        double peak;
        bool shown;
        // Its position on the meter's axis.
        double position;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {false, 0.0, false, 0},
        {false, 1.0, true, 196},
        {false, 0.5, true, 98},
        {true, 0.0, false, 0},
        {true, 1.0, true, 0},
        {true, 0.25, true, 147},
        // Out of range or not a number: never beyond the marks.
        {false, 1.5, true, 196},
        {true, 2.0, true, 0},
        {false, -1.0, false, 0},
        {true, nan, false, 0},
    };
    for (const Case& c : cases)
    {
        const RCPtr<LLevelMeter>& meter = c.vertical ? vertical : horizontal;
        CaptureStderr capture;
        meter->UpdateLevel(0.5, c.peak);
        EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
        const RCPtr<Vx::LControl> marker = PartOf(meter, "peakLo");
        EXPECT_EQ(marker->IsVisible(false), c.shown) << c.peak;
        if (c.shown)
        {
            EXPECT_EQ(marker->GetBounds().PositionOnAxis(c.vertical ? 1 : 0), c.position) << c.peak;
        }
    }
}

TEST_F(LevelMeterTest, ANewClipCountLightsTheClipLightUntilTheNextUpdateUnlessLatched)
{
    const RCPtr<Recorder> recorder = Vx::MakeRCPtr<Recorder>();
    recorder->Listen(RCPtr<Vx::LNotificationDistributor>(horizontal), {Vx::Nid::kClipLightUnlatched});
    struct Step
    {
        const char* what;
        int count;
        bool lit;
    };
    const Step unlatched[] = {{"a new count", 1, true},
                              {"the same count", 1, false},
                              {"again new", 5, true},
                              {"new again", 4, true},
                              {"unchanged", 4, false}};
    for (const Step& s : unlatched)
    {
        horizontal->SetLevel(s.count, 0.5, 0.5);
        EXPECT_EQ(horizontal->IsClipLit(), s.lit) << s.what;
        EXPECT_EQ(horizontal->GetClipCount(), s.count);
    }

    EXPECT_EQ(horizontal->SetClipLatch(true), Vx::VXR_OK);
    EXPECT_TRUE(horizontal->IsClipLatched());
    horizontal->SetLevel(5, 0.5, 0.5);
    horizontal->UpdateLevel(0.6, 0.5);
    horizontal->SetValue(0.2);
    EXPECT_TRUE(horizontal->IsClipLit()) << "latched: stays lit";
    EXPECT_TRUE(recorder->mIds.empty());

    // A click on the lit light puts it out and says so; one on a dark light
    // says nothing.
    Click(294, 55);
    EXPECT_FALSE(horizontal->IsClipLit());
    EXPECT_EQ(recorder->mIds, std::vector<std::string>{Vx::Nid::kClipLightUnlatched});
    Click(294, 55);
    EXPECT_EQ(recorder->mIds.size(), 1u);

    // Setting the latch always puts the light out; unlatched, clicks are not
    // heard any more.
    horizontal->SetLevel(6, 0.5, 0.5);
    EXPECT_EQ(horizontal->SetClipLatch(true), Vx::VXR_OK);
    EXPECT_FALSE(horizontal->IsClipLit());
    horizontal->SetLevel(7, 0.5, 0.5);
    EXPECT_EQ(horizontal->SetClipLatch(false), Vx::VXR_OK);
    EXPECT_FALSE(horizontal->IsClipLit());
    horizontal->SetLevel(8, 0.5, 0.5);
    Click(294, 55);
    EXPECT_TRUE(horizontal->IsClipLit());
    EXPECT_EQ(recorder->mIds.size(), 1u);

    // The stored count changes nothing by itself.
    horizontal->SetClipCount(42);
    EXPECT_TRUE(horizontal->IsClipLit());
    horizontal->UpdateLevel(0.5, 0.0);
    EXPECT_FALSE(horizontal->IsClipLit());
    EXPECT_EQ(horizontal->GetClipCount(), 42);
}

// A meter in code with only the parts named.
RCPtr<LLevelMeter> MeterWith(ControlHarness& h, std::initializer_list<const char*> parts, std::string& log)
{
    const auto page = h.Describe("page", nullptr, Vx::RectT<double>{0, 0, 800, 480}, "Framework.Panel");
    const auto meter = h.Describe("meter", page, Vx::RectT<double>{10, 10, 200, 20}, "Framework.LevelMeter");
    for (const char* part : parts)
    {
        const bool mark = std::string(part).rfind("peak", 0) == 0;
        const char* type = std::string(part) == "clipButton" ? "Framework.Button" : "Framework.Panel";
        h.Describe(part, meter, Vx::RectT<double>{std::string(part) == "peakHi" ? 196.0 : 0.0, 0, mark ? 4.0 : 0.0, 20},
                   type);
    }
    CaptureStderr capture;
    const RCPtr<Vx::LControl> top = h.CreateTop("page");
    log = capture.Finish();
    return Part<LLevelMeter>(top, {"meter"});
}

TEST(LevelMeterParts, WithoutItsRequiredPartsTheMeterAssertsOnceAndKeepsTheRestWorking)
{
    ControlHarness h(ControlHarness::Fixture(""));
    std::string log;
    const RCPtr<LLevelMeter> meter = MeterWith(h, {"peakLo", "peakHi"}, log);
    ASSERT_FALSE(meter.IsNull());
    EXPECT_EQ(AssertionsIn(log, "VxFramework/ControlBase/ControlSupport.h"), 2) << log;
    CaptureStderr capture;
    EXPECT_EQ(meter->SetLevel(3, 0.5, 1.0), Vx::VXR_OK);
    meter->SetValue(0.25);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
    EXPECT_EQ(meter->GetClipCount(), 3);
    EXPECT_FALSE(meter->IsClipLit());
    EXPECT_DOUBLE_EQ(meter->GetValue(), 0.25);
    // The peak still works without overlay and light.
    meter->UpdateLevel(0.5, 1.0);
    EXPECT_EQ(meter->FindChild("peakLo")->GetBounds().x, 196.0);
    // The latch needs the light: refused.
    CaptureStderr latch;
    EXPECT_EQ(meter->SetClipLatch(true), Vx::VXR_E_FAIL);
    EXPECT_EQ(AssertionsIn(latch.Finish()), 1);
    EXPECT_FALSE(meter->IsClipLatched());
}

TEST(LevelMeterParts, WithoutPeakHiThereIsNoPeak)
{
    ControlHarness h(ControlHarness::Fixture(""));
    std::string log;
    const RCPtr<LLevelMeter> meter = MeterWith(h, {"activeOverlay", "peakLo", "clipButton"}, log);
    ASSERT_FALSE(meter.IsNull());
    EXPECT_EQ(AssertionsIn(log, "VxFramework/Controls/LevelMeter.cpp"), 1) << log;
    meter->UpdateLevel(0.5, 1.0);
    EXPECT_FALSE(meter->FindChild("peakLo")->IsVisible(false));
    EXPECT_EQ(meter->FindChild("activeOverlay")->GetBounds().width, 100.0);
}

TEST_F(LevelMeterTest, PictureOfMetersWithOverlayPeakAndLitClipLight)
{
    vertical->SetLevel(1, 0.25, 0.75);
    horizontal->SetClipLatch(true);
    horizontal->SetLevel(0, 0.6, 0.9);
    ASSERT_TRUE(vertical->IsClipLit());
    ASSERT_FALSE(horizontal->IsClipLit());
    h.ExpectPicture("level-meters");
}
} // namespace
