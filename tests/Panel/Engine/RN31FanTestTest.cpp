// The fan test, made by the application's test factory, against the
// simulated fan controller on a pseudo-terminal at /dev/ttyS1; where time
// matters (a reader held off the processor, the 15 s a fan is given), on a
// line of the test's own whose clock moves only as the test pauses and reads.

#include "Panel/Engine/RN31FanTest.h"

#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/FanLineCalls.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Main/TestRegistrations.h"
#include "sim/SimFanController.h"
#include "sim/SimFanLine.h"

#include "tests/Panel/Engine/MotorFanTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace VxTest;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using String = Vx::StringT<char, unsigned short>;
using Time = Sim::SimFanLine::Time;

namespace
{
namespace fs = std::filesystem;

constexpr Time kMs = 1000;
// Full speed twice (the controller may miss the first), then stopped.
const Sim::SimFanLine::Bytes kFullSpeedThenStop{0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00};

const Lines kStartLines{"Initializing FAN control interface", "Setting FAN speed to 100%", "Min RPM to pass: 3995",
                        "Max RPM to pass: 5405", "Waiting for FANs to start..."};

class FanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vx-fantest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        Vx::SetSystemPathRoot(root);
        ASSERT_TRUE(controller.isOpen()) << "no pseudo-terminal";
        ASSERT_TRUE(controller.linkInto(root));
        factory = Vx::MakeRCPtr<Vx::LTestFactory>();
        Vx::RegisterTestCreators(*factory);
    }

    void TearDown() override
    {
        Vx::SetSystemPathRoot("");
        std::error_code error;
        fs::remove_all(root, error);
    }

    Vx::RCPtr<Vx::LThreadedTest> Make()
    {
        const Vx::RCPtr<Vx::LThreadedTest> test = factory->Create(String(Vx::TID_FAN_FULL_SPEED));
        EXPECT_FALSE(test.IsNull());
        return test;
    }

    void StuckAt(int rpm)
    {
        Sim::SimFanController::Faults faults;
        faults.fan1StuckAt = rpm;
        controller.setFaults(faults);
    }

    // The controller's commands once it took count of them.
    std::vector<int> Commands(size_t count)
    {
        EXPECT_TRUE(controller.waitForSpeedCommands(count));
        return controller.getSpeedCommands();
    }

    static Lines With(Lines lines, std::initializer_list<std::string> more)
    {
        lines.insert(lines.end(), more);
        return lines;
    }

    std::string root;
    Sim::SimFanController controller;
    Vx::RCPtr<Vx::LTestFactory> factory;
};
} // namespace

TEST_F(FanTest, FullSpeedPassesAndTheFansAreStoppedAfterwards)
{
    // Fan 2 is not looked at.
    controller.setFan2Ratio(0.0);
    TestRun run(Make());
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
    EXPECT_EQ(run.Lines(), With(kStartLines, {"FAN1 RPM: 4700"}));
    EXPECT_EQ(Commands(3), (std::vector<int>{0xFF, 0xFF, 0x00}));
}

TEST_F(FanTest, TheWindowsEdgesPassAndJustOutsideKeepsPolling)
{
    for (const int rpm : {3995, 5405})
    {
        StuckAt(rpm);
        TestRun run(Make());
        EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded) << rpm;
        EXPECT_EQ(run.Lines().back(), "FAN1 RPM: " + std::to_string(rpm));
    }

    StuckAt(3994);
    TestRun run(Make());
    ASSERT_TRUE(run.Log().WaitForLine("FAN1 RPM: 3994", 3));
    StuckAt(3995);
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
    EXPECT_EQ(run.Lines().back(), "FAN1 RPM: 3995");
}

TEST_F(FanTest, GarbageBeforeTheReportsStillPasses)
{
    Sim::SimFanController::Faults faults;
    faults.garbage = {0x00, 0x7F, 0xFE};
    controller.setFaults(faults);
    TestRun run(Make());
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
    EXPECT_EQ(run.Lines().back(), "FAN1 RPM: 4700");
}

// Reports with a pause inside cannot be framed for sure: the test fails as
// it does for a silent controller, rather than pass on misframed speeds.
TEST_F(FanTest, ReportsWithAPauseInsideFailTheFirstRead)
{
    Sim::SimFanController::Faults faults;
    faults.splitReportsBy = 50ms;
    controller.setFaults(faults);
    TestRun run(Make());
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
    EXPECT_EQ(run.Lines(), With(kStartLines, {"Failed read FAN speeds"}));
}

// So does a stopped fan whose reader a busy machine holds off the line across
// the pauses, on a line of the test's own: fan 1 stopped and fan 2 at
// 272 RPM, 01 00 00 then 01 10 20 ms later, every 100 ms, the reader off the
// processor from late in each pause inside a report until the next report
// has begun.  Read at once, 01 10 01 00 00 would be fan 1 at 4097 RPM, inside
// the window; the first read, after the second's wait for the fans and the
// pause before each read, waits on after each hold, to four times its 500 ms.
TEST_F(FanTest, AReaderHeldOffAcrossThePausesFailsTheFirstRead)
{
    Sim::SimFanLine line;
    for (Time at = 90 * kMs; at < 5000 * kMs; at += 100 * kMs)
    {
        line.arrive(at, {0x01, 0x00, 0x00});
        line.arrive(at + 20 * kMs, {0x01, 0x10});
        line.holdReader(at + 16 * kMs, at + 101 * kMs);
    }
    {
        const Vx::FanLineCalls::Scoped scope(line);
        TestRun run(Make());
        EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
        EXPECT_EQ(run.Lines(), With(kStartLines, {"Failed read FAN speeds"}));
    }
    EXPECT_EQ(line.now(), 1500 * kMs + 4 * 500 * kMs);
    EXPECT_EQ(line.getWritten(), kFullSpeedThenStop);
}

TEST_F(FanTest, ASilentControllerFailsTheFirstRead)
{
    Sim::SimFanController::Faults faults;
    faults.silent = true;
    controller.setFaults(faults);
    TestRun run(Make());
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
    EXPECT_EQ(run.Lines(), With(kStartLines, {"Failed read FAN speeds"}));
    EXPECT_EQ(Commands(3), (std::vector<int>{0xFF, 0xFF, 0x00}));
}

// A fan has 15 s from the second's wait for the fans to reach the window, on
// a line of the test's own whose clock the test's pauses and reads move: fan 1
// reports 3000 RPM every 100 ms, and 4700 RPM from a moment on, or never.
TEST_F(FanTest, AFanHasFifteenSecondsToReachTheWindow)
{
    struct Case
    {
        Time inWindowFrom;
        std::int32_t result;
    };
    for (const Case c :
         {Case{15500 * kMs, Vx::LThreadedTest::kResultSucceeded}, Case{30000 * kMs, Vx::LThreadedTest::kResultFailed}})
    {
        SCOPED_TRACE(c.inWindowFrom);
        Sim::SimFanLine line;
        for (Time at = 50 * kMs; at < 20000 * kMs; at += 100 * kMs)
            line.arrive(at, at < c.inWindowFrom ? Sim::SimFanLine::Bytes{0x01, 0x0B, 0xB8, 0x00, 0x00}
                                                : Sim::SimFanLine::Bytes{0x01, 0x12, 0x5C, 0x00, 0x00});
        Lines lines;
        {
            const Vx::FanLineCalls::Scoped scope(line);
            TestRun run(Make());
            EXPECT_EQ(run.Finish(), c.result);
            lines = run.Lines();
        }
        EXPECT_GE(lines.size(), kStartLines.size() + 20) << "a reading every half second or so";
        EXPECT_EQ(line.getWritten(), kFullSpeedThenStop);
        if (c.result == Vx::LThreadedTest::kResultSucceeded)
        {
            EXPECT_EQ(lines.back(), "FAN1 RPM: 4700");
            EXPECT_LT(line.now(), 16000 * kMs);
        }
        else
        {
            EXPECT_EQ(lines.back(), "FAN1 RPM: 3000");
            // Given up at the first look past 15 s: a pause and a read later at most.
            EXPECT_GE(line.now(), 16000 * kMs);
            EXPECT_LT(line.now(), 16700 * kMs);
        }
    }
}

TEST_F(FanTest, WithoutATerminalTheInterfaceFailsToInitialize)
{
    for (const bool regularFile : {false, true})
    {
        fs::remove(root + "/dev/ttyS1");
        if (regularFile)
            std::ofstream(root + "/dev/ttyS1") << "x";
        TestRun run(Make());
        EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
        EXPECT_EQ(run.Lines(),
                  (Lines{"Initializing FAN control interface", "Failed to initialize FAN control interface"}));
    }
    EXPECT_TRUE(controller.getSpeedCommands().empty());
}

TEST_F(FanTest, TheFactoryMakesANewFullSpeedTestEachTime)
{
    const Vx::RCPtr<Vx::LRN31FanTest> one(Make());
    const Vx::RCPtr<Vx::LRN31FanTest> two(Make());
    ASSERT_FALSE(one.IsNull());
    ASSERT_FALSE(two.IsNull());
    EXPECT_NE(one.Get(), two.Get());
    EXPECT_EQ(one->GetSpeedFraction(), 1.0);
}
