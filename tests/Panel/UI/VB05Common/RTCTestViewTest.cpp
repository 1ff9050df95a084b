// The clock page on its fixture skin over the simulated clock: the date and
// time in the labels' formats, refreshed at most once a second while shown,
// the six choices written to the clock, and what happens when the clock
// cannot be read, refuses the time or a choice is missing.

#include "Panel/UI/VB05Common/RTCTestView.h"

#include "Panel/Engine/VB05Common/Platform/DeviceCalls.h"
#include "Panel/Main/ControlRegistrations.h"
#include "VxFramework/ControlBase/ControlFactory.h"
#include "VxFramework/Controls/Panel.h"
#include "sim/SimDeviceCalls.h"
#include "tests/Panel/UI/ManualVerificationDouble.h"
#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace
{
using Vx::RCPtr;
using Text = Vx::StringT<char, unsigned short>;
using Call = Sim::SimDeviceCalls::Call;

// Registers the application's controls together with the manual double, so the skin's manual
// verification panel becomes a ManualDouble the tests can press and count.
void RegisterTypes(Vx::LControlFactory& factory)
{
    Vx::RegisterApplicationControlTypes(factory);
    VxTest::RegisterManualDouble(factory);
}

VxTest::HarnessSetup ClockSetup()
{
    // The fixture directory is found relative to the goldens directory of the default application
    // setup.
    VxTest::HarnessSetup setup =
        VxTest::ViewHarness::Application(VxTest::ViewHarness::Application().goldens + "/../fixtures/clockpage");
    setup.registerApplicationTypes = &RegisterTypes;
    return setup;
}

// Counts the results the view posts.
class ResultRecorder : public Vx::LNotificationClient
{
public:
    // Keeps the result of each test-result notification and ignores every other notification.
    Vx::NotificationHandlerResultCode Receive(const RCPtr<Vx::LNotificationDistributor>& /*from*/,
                                              const Vx::ConstRCPtr<Vx::LNotification>& notification) override
    {
        if (const auto* data = dynamic_cast<const Vx::LTestResultNotificationData*>(notification->GetParam().Get()))
            results.push_back(data->mResult);
        return 1;
    }
    std::vector<std::int32_t> results;
};

class RTCTestViewTest : public ::testing::Test
{
protected:
    RTCTestViewTest()
    {
        // 4 March 2021, 05:06:07 as the kernel keeps it.
        sim.rtcTime.tm_sec = 7;
        sim.rtcTime.tm_min = 6;
        sim.rtcTime.tm_hour = 5;
        sim.rtcTime.tm_mday = 4;
        sim.rtcTime.tm_mon = 2;
        // struct tm counts months from 0 and years from 1900: month 2 is March and year 121 is
        // 2021.
        sim.rtcTime.tm_year = 121;
    }

    void Create(const char* page = "clockPage")
    {
        // clockPage is the default; the other pages each leave one child out.
        ASSERT_FALSE(h.CreateTop(page).IsNull());
        view = h.Find<Vx::LRTCTestView>({"rtcTest"});
        ASSERT_FALSE(view.IsNull());
    }

    std::string Shown(const char* name) const { return h.Find({"rtcTest", name})->GetText().GetCString(); }
    RCPtr<Vx::LComboBox> Box(const char* panel, const char* name) const
    {
        return h.Find<Vx::LComboBox>({"rtcTest", panel, name});
    }
    std::string Choice(const char* panel, const char* name) const { return Box(panel, name)->GetText().GetCString(); }

    void ClickSet()
    {
        const auto button = h.Find({"rtcTest", "setDateTimeButton"});
        const Vx::RectT<double> r = button->GetRectInRootWindow();
        const std::string at =
            std::to_string(static_cast<int>(r.x + 20)) + " " + std::to_string(static_cast<int>(r.y + 20));
        // Presses 20 px inside the button's top-left corner; the down and up lines are timed 10
        // and 20 ms after the tick count minus 1000.
        h.Replay(std::to_string(h.app->mTickCount - 1000 + 10) + " down 1 " + at + "\n" +
                 std::to_string(h.app->mTickCount - 1000 + 20) + " up 1 " + at + "\n");
    }

    Sim::SimDeviceCalls sim;
    // Members are built in declaration order, so sim and its scope are in place as the device
    // calls before the harness creates the page.
    Vx::VB05::DeviceCalls::Scoped scope{sim};
    VxTest::ViewHarness h{ClockSetup()};
    RCPtr<Vx::LRTCTestView> view;
};

TEST_F(RTCTestViewTest, TheClocksDateAndTimeShowInTheLabelsFormats)
{
    Create();
    h.IdleAfter(10);
    // Month, day and year: tm_mon 2 + 1 gives 03, day 04, and 1900 + 121 gives 2021.
    EXPECT_EQ(Shown("dateLabel"), "Date: 03/04/2021");
    EXPECT_EQ(Shown("timeLabel"), "Time: 05:06:07");
}

TEST_F(RTCTestViewTest, PictureOfThePageWithTheHourListOpen)
{
    Create();
    h.IdleAfter(10);
    Box("setDatePanel", "month")->SelectString(Text("3"));
    const auto hour = Box("setTimePanel", "hour");
    const Vx::RectT<double> r = hour->GetRectInRootWindow();
    const std::string at =
        std::to_string(static_cast<int>(r.x + 20)) + " " + std::to_string(static_cast<int>(r.y + 20));
    h.Replay(std::to_string(h.app->mTickCount - 1000 + 10) + " down 1 " + at + "\n" +
             std::to_string(h.app->mTickCount - 1000 + 20) + " up 1 " + at + "\n");
    ASSERT_TRUE(hour->IsDroppedDown());
    h.ExpectPicture("clock-page-hour-open");
}

TEST_F(RTCTestViewTest, TheLabelsFollowTheClockAtMostOnceASecondWhileShown)
{
    Create();
    h.IdleAfter(10);
    sim.rtcTime.tm_sec = 8;
    h.IdleAfter(500);
    // 500 + 499 is 999 ms after the refresh at 10 ms, so the change to second 8 is not shown yet;
    // one more millisecond reaches the second.
    h.IdleAfter(499);
    EXPECT_EQ(Shown("timeLabel"), "Time: 05:06:07") << "999 ms after the refresh";
    h.IdleAfter(1);
    EXPECT_EQ(Shown("timeLabel"), "Time: 05:06:08");

    // Hidden, the page lets its idle request go; shown again, it follows.
    view->SetVisible(false);
    sim.rtcTime.tm_sec = 9;
    h.IdleAfter(3000);
    EXPECT_EQ(Shown("timeLabel"), "Time: 05:06:08");
    view->SetVisible(true);
    h.IdleAfter(10);
    EXPECT_EQ(Shown("timeLabel"), "Time: 05:06:09");
}

TEST_F(RTCTestViewTest, AnUnreadableClockShowsFailedToReadInBothFormats)
{
    // Every read of the clock fails with EIO, and both labels show their failure text.
    sim.faults.failEvery(Call::readRtcTime, EIO);
    Create();
    h.IdleAfter(10);
    EXPECT_EQ(Shown("dateLabel"), "Date: Failed to read");
    EXPECT_EQ(Shown("timeLabel"), "Time: Failed to read");

    // Without a clock at all, the same.
    sim.faults.clearAll();
    // With the faults cleared but no clock present, the read still fails, so second 30 is never
    // shown.
    sim.rtcPresent = false;
    sim.rtcTime.tm_sec = 30;
    h.IdleAfter(1000);
    EXPECT_EQ(Shown("timeLabel"), "Time: Failed to read");
}

TEST_F(RTCTestViewTest, TheChoicesStartAtNoonOf2020AndTheListsHoldTheirRanges)
{
    Create();
    EXPECT_EQ(Choice("setDatePanel", "year"), "2020");
    EXPECT_EQ(Choice("setTimePanel", "hour"), "12");
    EXPECT_EQ(Choice("setTimePanel", "minute"), "0");
    EXPECT_EQ(Choice("setTimePanel", "second"), "0");
    // Month and day start with nothing selected (-1), unlike the other four boxes.
    EXPECT_EQ(Box("setDatePanel", "month")->GetSelectedIndex(), -1);
    EXPECT_EQ(Box("setDatePanel", "day")->GetSelectedIndex(), -1);
    struct Range
    {
        const char* panel;
        const char* name;
        std::uint32_t count;
        const char* first;
        const char* last;
    };
    // The year list holds the ten years 2016 to 2025; hour, minute and second start at 0.
    for (const Range& r :
         {Range{"setDatePanel", "month", 12, "1", "12"}, Range{"setDatePanel", "day", 31, "1", "31"},
          Range{"setDatePanel", "year", 10, "2016", "2025"}, Range{"setTimePanel", "hour", 24, "0", "23"},
          Range{"setTimePanel", "minute", 60, "0", "59"}, Range{"setTimePanel", "second", 60, "0", "59"}})
    {
        const auto box = Box(r.panel, r.name);
        ASSERT_EQ(box->GetItemCount(), r.count) << r.name;
        EXPECT_EQ(std::string(box->GetItemData(0)->ToString().GetCString()), r.first) << r.name;
        EXPECT_EQ(std::string(box->GetItemData(r.count - 1)->ToString().GetCString()), r.last) << r.name;
    }
}

TEST_F(RTCTestViewTest, SetWritesTheChosenTimeAndAnEmptyChoiceWritesNothing)
{
    Create();
    {
        VxTest::CaptureStderr capture;
        ClickSet();
        // With month and day not chosen, the click asserts once and writes nothing.
        EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "RTCTestView.cpp"), 1) << "month and day not chosen";
    }
    EXPECT_EQ(sim.rtcTime.tm_year, 121) << "nothing written";

    Box("setDatePanel", "month")->SelectString(Text("7"));
    Box("setDatePanel", "day")->SelectString(Text("15"));
    Box("setDatePanel", "year")->SelectString(Text("2024"));
    Box("setTimePanel", "minute")->SelectString(Text("34"));
    Box("setTimePanel", "second")->SelectString(Text("56"));
    {
        VxTest::CaptureStderr capture;
        ClickSet();
        EXPECT_EQ(VxTest::AssertionsIn(capture.Finish()), 0);
    }
    // Hour keeps its default 12; 2024 is stored as 124 and month 7 as 6.
    EXPECT_EQ(sim.rtcTime.tm_year, 124);
    EXPECT_EQ(sim.rtcTime.tm_mon, 6);
    EXPECT_EQ(sim.rtcTime.tm_mday, 15);
    EXPECT_EQ(sim.rtcTime.tm_hour, 12);
    EXPECT_EQ(sim.rtcTime.tm_min, 34);
    EXPECT_EQ(sim.rtcTime.tm_sec, 56);
    h.IdleAfter(1000);
    // The labels show the written time only at the next refresh, within 1000 ms.
    EXPECT_EQ(Shown("dateLabel"), "Date: 07/15/2024") << "at the next refresh";
    EXPECT_EQ(Shown("timeLabel"), "Time: 12:34:56");
}

TEST_F(RTCTestViewTest, TheClockRefuses31FebruaryAndKeepsItsTime)
{
    Create();
    Box("setDatePanel", "month")->SelectString(Text("2"));
    Box("setDatePanel", "day")->SelectString(Text("31"));
    VxTest::CaptureStderr capture;
    ClickSet();
    // The write is refused with one assertion, and the clock keeps 4 March 2021.
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "RTCTestView.cpp"), 1);
    EXPECT_EQ(sim.rtcTime.tm_mon, 2);
    EXPECT_EQ(sim.rtcTime.tm_mday, 4);
    EXPECT_EQ(sim.rtcTime.tm_year, 121);

    // 29 February of a leap year is a date.
    Box("setDatePanel", "day")->SelectString(Text("29"));
    ClickSet();
    EXPECT_EQ(sim.rtcTime.tm_mon, 1);
    EXPECT_EQ(sim.rtcTime.tm_mday, 29);
}

TEST_F(RTCTestViewTest, ResetResetsTheManualPanelAndPostsTheViewsResult)
{
    Create();
    const auto manual = h.Find<VxTest::ManualDouble>({"rtcTest", "manualVerificationTest"});
    ASSERT_FALSE(manual.IsNull());
    manual->result = Vx::ITestModule::kPassed;
    EXPECT_EQ(view->GetManualVerificationTest().Get(), static_cast<Vx::IManualVerificationTest*>(manual.Get()));
    // While the manual double holds a result, the view reports that result as its own.
    EXPECT_EQ(view->GetTestResult(), Vx::ITestModule::kPassed) << "the manual panel's answer";
    const auto results = Vx::MakeRCPtr<ResultRecorder>();
    // Listens on the view for new test results; unregistered again at the end of the test.
    results->Register(RCPtr<Vx::LNotificationDistributor>(view.Get()), Vx::Nid::kNewTestModuleTestResult, 0);
    view->ResetTest();
    EXPECT_EQ(manual->resets, 1);
    ASSERT_FALSE(results->results.empty());
    // After the reset the last result posted is kUntested.
    EXPECT_EQ(results->results.back(), Vx::ITestModule::kUntested);
    results->UnregisterAll();
}

TEST_F(RTCTestViewTest, ResetWithoutTheManualPanelAssertsAndStillPosts)
{
    Create("clockPageWithoutManual");
    EXPECT_TRUE(view->GetManualVerificationTest().IsNull());
    const auto results = Vx::MakeRCPtr<ResultRecorder>();
    results->Register(RCPtr<Vx::LNotificationDistributor>(view.Get()), Vx::Nid::kNewTestModuleTestResult, 0);
    VxTest::CaptureStderr capture;
    view->ResetTest();
    // The missing panel costs one assertion from RTCTestView.cpp, and exactly one result is still
    // posted.
    EXPECT_EQ(VxTest::AssertionsIn(capture.Finish(), "RTCTestView.cpp"), 1);
    EXPECT_EQ(results->results.size(), 1u);
    results->UnregisterAll();
}

TEST_F(RTCTestViewTest, AMissingChildStopsTheCreationWithItsName)
{
    // Each page leaves out one child; the error names that child and the RTCTestView.cpp source
    // path.
    for (const auto& [page, text] : {std::pair<const char*, const char*>{"clockPageWithoutDateLabel",
                                                                         "Null Pointer : Cannot find child dateLabel"},
                                     {"clockPageWithoutButton", "Null Pointer : Cannot find setDateTimeButton"}})
    {
        VxTest::CaptureStderr quiet;
        try
        {
            h.CreateTop(page);
            ADD_FAILURE() << "no exception for " << page;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("Panel/UI/VB05Common/RTCTestView.cpp"), std::string::npos)
                << error.what();
        }
        quiet.Finish();
    }
}
} // namespace
