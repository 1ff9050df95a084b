// The super-capacitor page on its fixture skin: the capacitor's raw reading
// from the system tree, the status written through the main control to the
// engine and shown when it comes back.

#include "Panel/UI/VB05Common/SuperCapTestView.h"

#include "tests/Panel/UI/VB05Common/SystemPagesSupport.h"
#include "tests/support/Assertions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Vx::RCPtr;

// The page reads this system path through the path seam, so the test writes it under the temporary
// root that the fixture's tree points the seam at.
constexpr char kVoltage[] = "/sys/bus/iio/devices/iio:device0/in_voltage0_raw";
// The system tests' first id, and the page's status six ids on.
constexpr std::int32_t kStatusID = 91 + 6;

class SuperCapTestViewTest : public VxTest::StatusPageTest
{
protected:
    // The default of 670 is the full-scale reading, so the page starts with external power
    // connected and the bar full.
    void Start(const std::string& reading = "670\n")
    {
        // An empty reading writes no file, so the first poll finds nothing to read.
        if (!reading.empty())
            tree.Write(kVoltage, reading);
        // The engine has to exist before the main control is created, and the page has to be
        // routed before the first idle pass, or its first status write would have nowhere to go.
        StartEngine();
        CreateMain("supercapMain");
        page = h.Find<Vx::LSuperCapTestView>({"viewDevice", "supercapTest"});
        ASSERT_FALSE(page.IsNull());
        device->Route(*page, kStatusID);
        // These texts are taken before any poll, so they are the skin's starting texts; the power
        // label still reads unknown here.
        initialTexts = {Text("testStatusLabel"), Text("instructionsLabel"), Text("externalPowerStateLabel")};
        // The first idle pass polls.
        FirstIdle();
    }

    // The clock moves on by one poll interval and the page polls.
    void Poll(const std::string& reading)
    {
        // The reading is written first, so the poll that the clock step triggers sees it.
        tree.Write(kVoltage, reading);
        // Twenty milliseconds is exactly one poll interval: after 19 no poll has run yet, and the
        // 20th millisecond starts it.
        h.IdleAfter(20);
    }

    std::string Text(const char* name) const
    {
        return h.Find({"viewDevice", "supercapTest", name})->GetText().GetCString();
    }
    // The overlay shows look 1 while external power is connected and look 0 while it is not.
    int OverlayLook() const
    {
        return h.Find({"viewDevice", "supercapTest", "supercapLifeProgressBar", "activeOverlay"})
            ->GetFirstVisibleLookIndex();
    }
    // The bar's value is the reading divided by 670, capped at 1.0; for example, 335 gives 0.5 and
    // 700 gives 1.0.
    double Charge() const { return h.Find({"viewDevice", "supercapTest", "supercapLifeProgressBar"})->GetValue(); }

    // Idle passes until the engine holds the status and the page shows it.
    bool SettlesAt(std::int32_t status, const char* text)
    {
        // The status goes out through the main control to the engine and only then comes back to
        // the label, so this may take several idle passes. Cached gives -1 while the engine holds
        // no value.
        return IdleUntil([&] { return Cached(kStatusID) == status && Text("testStatusLabel") == text; });
    }

    RCPtr<Vx::LSuperCapTestView> page;
    std::vector<std::string> initialTexts;
};

TEST_F(SuperCapTestViewTest, ThePowerStateFollowsTheThresholdAndTheBarTheShareOfFullScale)
{
    Start();
    // 469 still counts as connected, and 468 does not.
    EXPECT_EQ(Vx::LSuperCapTestView::GetConnectedThreshold(), 469);
    EXPECT_EQ(initialTexts,
              (std::vector<std::string>{"Untested", "Disconnect the power supply", "External power: unknown"}));

    const struct
    {
        const char* reading;
        bool connected;
        double charge;
    } cases[] = {
        {"469\n", true, 469.0 / 670.0},  {"700\n", true, 1.0},  {"670", true, 1.0},
        {"468\n", false, 468.0 / 670.0}, {"335\n", false, 0.5}, {"0\n", false, 0.0},
    };
    for (const auto& c : cases)
    {
        // Each Poll moves the clock on by one interval, so each case gets its own poll.
        Poll(c.reading);
        EXPECT_EQ(Text("externalPowerStateLabel"),
                  c.connected ? "External power: connected" : "External power: disconnected")
            << c.reading;
        EXPECT_EQ(OverlayLook(), c.connected ? 1 : 0) << c.reading;
        EXPECT_DOUBLE_EQ(Charge(), c.charge) << c.reading;
    }
}

TEST_F(SuperCapTestViewTest, UnplugThenReplugGoesThroughTestingToPassedAndStaysPassed)
{
    Start();
    Poll("650\n");
    EXPECT_EQ(Cached(kStatusID), -1) << "connected at the start writes nothing";

    // 300 is below 469, so external power is disconnected. Status 3 is shown as "Testing", 2 as
    // "Passed", 1 as "Failed" and 0 as "Untested".
    Poll("300\n");
    EXPECT_EQ(Text("instructionsLabel"), "Connect the power supply");
    ASSERT_TRUE(SettlesAt(3, "Testing"));
    EXPECT_EQ(page->GetTestResult(), Vx::ITestModule::kTesting);
    h.ExpectPicture("syspages-supercap-testing");

    // Still unplugged: nothing more is written.
    Poll("200\n");
    // Power coming back after a disconnection is what moves the test to passed.
    Poll("650\n");
    EXPECT_EQ(Text("instructionsLabel"), "Disconnect the power supply");
    ASSERT_TRUE(SettlesAt(2, "Passed"));
    EXPECT_EQ(page->GetTestResult(), Vx::ITestModule::kPassed);

    // A further cycle passes through testing again.
    Poll("100\n");
    ASSERT_TRUE(SettlesAt(3, "Testing"));
    Poll("600\n");
    ASSERT_TRUE(SettlesAt(2, "Passed"));
}

TEST_F(SuperCapTestViewTest, APageStartingOnTheCapacitorGoesToTestingAtTheFirstPoll)
{
    // This time the first poll, during FirstIdle, already sees a disconnected reading. A page that
    // starts connected writes nothing at that poll.
    Start("100\n");
    EXPECT_EQ(Text("instructionsLabel"), "Connect the power supply");
    EXPECT_TRUE(SettlesAt(3, "Testing"));
}

TEST_F(SuperCapTestViewTest, AnUnreadableReadingShowsUnknownAndChangesNoState)
{
    Start();
    Poll("300\n");
    ASSERT_TRUE(SettlesAt(3, "Testing"));

    // With the file gone, the poll cannot read a value: the label shows unknown and the bar drops
    // to 0, while the instructions keep the last known state.
    tree.Remove(kVoltage);
    h.IdleAfter(20);
    EXPECT_EQ(Text("externalPowerStateLabel"), "External power: unknown");
    EXPECT_DOUBLE_EQ(Charge(), 0.0);
    EXPECT_EQ(Text("instructionsLabel"), "Connect the power supply");

    // The stored state is still "disconnected": power back means passed.
    Poll("600\n");
    EXPECT_TRUE(SettlesAt(2, "Passed"));
}

TEST_F(SuperCapTestViewTest, PollsAtMostEveryTwentyMillisecondsOfApplicationTime)
{
    Start();
    EXPECT_EQ(Text("externalPowerStateLabel"), "External power: connected");
    // The first poll ran at FirstIdle; the next one is due 20 ms later.
    tree.Write(kVoltage, "100\n");
    h.IdleAfter(19);
    EXPECT_EQ(Text("externalPowerStateLabel"), "External power: connected");
    h.IdleAfter(1);
    EXPECT_EQ(Text("externalPowerStateLabel"), "External power: disconnected");
}

TEST_F(SuperCapTestViewTest, ResetWritesUntestedAndLeavesTheInstructions)
{
    Start();
    Poll("300\n");
    ASSERT_TRUE(SettlesAt(3, "Testing"));
    // The reset writes status 0, but the instructions still follow the stored disconnected state.
    page->ResetTest();
    EXPECT_TRUE(SettlesAt(0, "Untested"));
    EXPECT_EQ(Text("instructionsLabel"), "Connect the power supply");

    // A failed status can only come from elsewhere; an unknown one has no text.
    main->OnValueChangedInternal(Vx::ParamDescriptor(kStatusID), Vx::Variant(std::int8_t{1}));
    EXPECT_TRUE(SettlesAt(1, "Failed"));
    VxTest::CaptureStderr capture;
    // The value 7 has no text, and the next id is not the page's own; each of these two writes
    // raises one assertion in the page's source.
    page->SetValue(Vx::ParamDescriptor(kStatusID), Vx::Variant(std::int8_t{7}), 0);
    page->SetValue(Vx::ParamDescriptor(kStatusID + 1), Vx::Variant(std::int8_t{2}), 0);
    const std::string err = capture.Finish();
    EXPECT_EQ(Text("testStatusLabel"), "");
    EXPECT_EQ(VxTest::AssertionsIn(err, "SuperCapTestView.cpp"), 2) << err;
}

TEST_F(SuperCapTestViewTest, AMissingChildStopsTheCreationWithItsName)
{
    const struct
    {
        const char* missing;
        const char* message;
    } cases[] = {
        {"testStatusLabel", "Null Pointer : Cannot fild testStatusLabel control"},
        {"instructionsLabel", "Null Pointer : Cannot fild instructionsLabel control"},
        {"externalPowerStateLabel", "Null Pointer : Cannot fild externalPowerStateLabel control"},
        {"supercapLifeProgressBar", "Null Pointer : Cannot find child supercapLifeProgressBar"},
    };
    // The four children the page looks up, each with the control type the skin gives it.
    const char* const classes[][2] = {{"testStatusLabel", "TestApp.MultiStateLabel.TestLabel"},
                                      {"instructionsLabel", "Framework.Label"},
                                      {"externalPowerStateLabel", "Framework.Label"},
                                      {"supercapLifeProgressBar", "Framework.ProgressBar"}};
    int index = 0;
    for (const auto& c : cases)
    {
        // Each case gets its own top-level name, so its description does not clash with the
        // earlier ones.
        const std::string top = "bare" + std::to_string(index++);
        const auto view =
            h.Describe(top.c_str(), nullptr, Vx::RectT<double>{0, 0, 600, 400}, "TestApp.System.SupercapTestView");
        for (const auto& child : classes)
        {
            // Every child is described except the one this case leaves out.
            if (std::string(child[0]) != c.missing)
                h.Describe(child[0], view, Vx::RectT<double>{0, 0, 100, 20}, child[1], 0xFF808080u, 4);
        }
        VxTest::CaptureStderr quiet;
        try
        {
            // Creation has to throw a runtime_error, and its message has to name both the missing
            // child and the page's source file.
            h.CreateTop(top.c_str());
            ADD_FAILURE() << c.missing << " missing, and no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("SuperCapTestView.cpp"), std::string::npos) << error.what();
        }
        quiet.Finish();
    }
}
} // namespace
