// The progress bar on the fixture skin's "meterPage": the overlay and the
// percentage, the time-remaining text, the estimate on the test clock (only
// from progress, and never more seconds than the text can show), bad input,
// and a bar missing its parts.

#include "VxFramework/Controls/ProgressBar.h"
#include "tests/support/ControlHarness.h"

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace VxTest;
using Vx::LProgressBar;
using Vx::RCPtr;

namespace
{
// "progress": 200 x 48 at (100, 100); its overlay along the top half, the
// percentage over it and the time remaining below.
class ProgressBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = h.CreateTop("meterPage");
        ASSERT_FALSE(top.IsNull());
        bar = Part<LProgressBar>(top, {"progress"});
        ASSERT_FALSE(bar.IsNull());
        overlay = bar->FindChild("activeOverlay");
        percent = bar->FindChild("percentCompleteLabel");
        remaining = bar->FindChild("timeRemainingLabel");
        ASSERT_FALSE(overlay.IsNull());
        ASSERT_FALSE(percent.IsNull());
        ASSERT_FALSE(remaining.IsNull());
    }

    std::string Percent() const { return percent->GetText().GetCString(); }
    std::string Remaining() const { return remaining->GetText().GetCString(); }

    // The clock moves on, then the value is set.
    void At(std::uint32_t milliseconds, double value)
    {
        h.Advance(milliseconds);
        bar->SetValue(value);
    }

    ControlHarness h;
    RCPtr<Vx::LControl> top;
    RCPtr<LProgressBar> bar;
    RCPtr<Vx::LControl> overlay;
    RCPtr<Vx::LControl> percent;
    RCPtr<Vx::LControl> remaining;
};

TEST_F(ProgressBarTest, StartsEmptyWithoutTimeAndNeverTakesTheFocus)
{
    EXPECT_FALSE(overlay->IsVisible(false));
    EXPECT_FALSE(remaining->IsVisible(false));
    EXPECT_EQ(Percent(), "0");
    EXPECT_TRUE(bar->IsNotFocusable(false));
    EXPECT_DOUBLE_EQ(bar->NormalizedToValue(0.37), 37.0);
    EXPECT_FALSE(bar->IsEstimating());
}

TEST_F(ProgressBarTest, TheOverlayAndThePercentageFollowTheValue)
{
    struct Case
    {
        double value;
        bool shown;
        double width;
        const char* text;
        int assertions;
    };
    const Case cases[] = {
        {0.5, true, 100, "50", 0},
        {0.0, false, 0, "0", 0},
        {1.0, true, 200, "100", 0},
        {0.333, true, 67, "33", 0},
        {0.0025, true, 1, "0", 0},
        {0.0024, false, 0, "0", 0},
        {0.995, true, 199, "100", 0},
        {0.125, true, 25, "12", 0},
        // A percent outside 0..100: an assertion, then shown as its bound.
        {1.5, true, 200, "100", 1},
        {-0.2, false, 0, "0", 1},
    };
    for (const Case& c : cases)
    {
        bar->SetValue(0.7);
        CaptureStderr capture;
        bar->SetValue(c.value);
        EXPECT_EQ(AssertionsIn(capture.Finish()), c.assertions) << c.value;
        EXPECT_EQ(overlay->IsVisible(false), c.shown) << c.value;
        if (c.shown)
        {
            EXPECT_EQ(overlay->GetBounds().width, c.width) << c.value;
        }
        EXPECT_EQ(Percent(), c.text) << c.value;
    }
}

TEST_F(ProgressBarTest, TheTimeRemainingTextCountsHoursMinutesAndSeconds)
{
    struct Case
    {
        std::int32_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {3725, "1 hour 2 minutes 5 seconds remaining"},
        {3605, "1 hour 0 minutes 5 seconds remaining"},
        {61, "1 minute 1 second remaining"},
        {0, "0 seconds remaining"},
        {1, "1 second remaining"},
        {59, "59 seconds remaining"},
        {3600, "1 hour 0 minutes 0 seconds remaining"},
        {7322, "2 hours 2 minutes 2 seconds remaining"},
        {std::numeric_limits<std::int32_t>::max(), "596523 hours 14 minutes 7 seconds remaining"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(bar->UpdateTimeRemaining(c.seconds), Vx::VXR_OK);
        EXPECT_TRUE(remaining->IsVisible(false));
        EXPECT_EQ(Remaining(), c.text) << c.seconds;
    }
    // A negative time is refused and the text stays.
    CaptureStderr capture;
    EXPECT_EQ(bar->UpdateTimeRemaining(-5), Vx::VXR_E_INVALIDARG);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 1);
    EXPECT_EQ(Remaining(), "596523 hours 14 minutes 7 seconds remaining");
}

TEST_F(ProgressBarTest, TheEstimateFollowsTheAverageRateUntilTheValueReachesOne)
{
    bar->SetTimeEstimation(true);
    EXPECT_TRUE(bar->IsEstimating());
    At(10000, 0.25);
    EXPECT_TRUE(remaining->IsVisible(false));
    EXPECT_EQ(Remaining(), "30 seconds remaining");
    // No rise: the last estimate stays.
    At(5000, 0.25);
    At(5000, 0.2);
    EXPECT_EQ(Remaining(), "30 seconds remaining");
    // 0.5 after 30 s since the start: 60 s per unit, 30 s to go.
    At(10000, 0.5);
    EXPECT_EQ(Remaining(), "30 seconds remaining");
    At(30000, 0.75);
    EXPECT_EQ(Remaining(), "20 seconds remaining");
    At(10000, 1.0);
    EXPECT_EQ(Remaining(), "0 seconds remaining");
    EXPECT_FALSE(bar->IsEstimating());
    // Stopped: nothing changes the text any more.
    At(1000, 0.1);
    At(1000, 0.6);
    EXPECT_EQ(Remaining(), "0 seconds remaining");
}

TEST_F(ProgressBarTest, SwitchedOffOrOnAgainTheEstimateStartsFromThePresent)
{
    bar->SetValue(0.5);
    bar->SetTimeEstimation(true);
    bar->SetTimeEstimation(true); // no restart
    At(10000, 0.6);
    EXPECT_EQ(Remaining(), "40 seconds remaining");
    bar->SetTimeEstimation(false);
    At(10000, 0.7);
    EXPECT_EQ(Remaining(), "40 seconds remaining");
    bar->SetTimeEstimation(true);
    At(2000, 0.8);
    EXPECT_EQ(Remaining(), "4 seconds remaining");
}

TEST_F(ProgressBarTest, OnlyProgressBeyondTheStartGivesAnEstimate)
{
    // Started at 0.5: a value that fell and rises again, but not above the
    // start, has a rate of 0 or less and no time to show.
    bar->SetValue(0.5);
    bar->SetTimeEstimation(true);
    const double values[] = {0.2, 0.3, 0.5, 0.4, 0.45};
    for (const double value : values)
    {
        CaptureStderr capture;
        At(2000, value);
        EXPECT_EQ(AssertionsIn(capture.Finish()), 0) << value;
        EXPECT_FALSE(remaining->IsVisible(false)) << value;
    }
    At(2000, 0.6);
    EXPECT_TRUE(remaining->IsVisible(false));
    // 0.1 in 12 s: 0.4 to go takes 48 s.
    EXPECT_EQ(Remaining(), "48 seconds remaining");
}

TEST_F(ProgressBarTest, ATinyRateShowsTheMostSecondsTheTextHolds)
{
    bar->SetTimeEstimation(true);
    CaptureStderr capture;
    At(10000, 1e-12);
    EXPECT_EQ(AssertionsIn(capture.Finish()), 0);
    EXPECT_EQ(Remaining(), "596523 hours 14 minutes 7 seconds remaining");
}

TEST(ProgressBarParts, WithoutItsPartsTheBarAssertsOnceAndKeepsItsValue)
{
    ControlHarness h(ControlHarness::Fixture(""));
    const auto page = h.Describe("page", nullptr, Vx::RectT<double>{0, 0, 800, 480}, "Framework.Panel");
    h.Describe("bar", page, Vx::RectT<double>{10, 10, 200, 20}, "Framework.ProgressBar");
    CaptureStderr creation;
    const RCPtr<Vx::LControl> top = h.CreateTop("page");
    EXPECT_EQ(AssertionsIn(creation.Finish(), "VxFramework/ControlBase/ControlSupport.h"), 3);
    const RCPtr<LProgressBar> bar = Part<LProgressBar>(top, {"bar"});
    ASSERT_FALSE(bar.IsNull());
    CaptureStderr use;
    bar->SetTimeEstimation(true);
    h.Advance(1000);
    bar->SetValue(0.5);
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.5);
    EXPECT_EQ(bar->UpdateTimeRemaining(10), Vx::VXR_E_FAIL);
    EXPECT_EQ(AssertionsIn(use.Finish()), 0);
}

TEST_F(ProgressBarTest, PictureOfABarWithItsTexts)
{
    // Half done in 10 s.
    bar->SetTimeEstimation(true);
    At(10000, 0.5);
    ASSERT_EQ(Remaining(), "10 seconds remaining");
    h.ExpectPicture("progress-bar");
}
} // namespace
