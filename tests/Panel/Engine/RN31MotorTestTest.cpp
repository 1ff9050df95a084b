// The platter motor test against the simulated control surface's motor, each
// test made by the application's test factory: the four ids at their speeds
// and directions, and the faults of the board and of the port.

#include "Panel/Engine/RN31MotorTest.h"
#include "Panel/Engine/TestAppCommon/TestIdentifiers.h"
#include "Panel/Main/TestRegistrations.h"
#include "sim/SimPlatterMotor.h"

#include "tests/Panel/Engine/MotorFanTestSupport.h"
#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

using namespace VxTest;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using String = Vx::StringT<char, unsigned short>;

namespace
{
// The board's motor, the control surface found at (0, 0) and the test
// factory as start-up fills it.
class MotorTest : public MidiWorld
{
protected:
    void SetUp() override
    {
        MidiWorld::SetUp();
        UnplugMidiThrough();
        motor = std::make_unique<Sim::SimPlatterMotor>(*board);
        CaptureStderr capture;
        InstallManager();
        ASSERT_EQ(manager->DetectPorts(), 0) << capture.Finish();
        capture.Finish();
        factory = Vx::MakeRCPtr<Vx::LTestFactory>();
        Vx::RegisterTestCreators(*factory);
    }

    void TearDown() override
    {
        motor.reset();
        MidiWorld::TearDown();
    }

    Vx::RCPtr<Vx::LThreadedTest> Make(const char* id)
    {
        Vx::RCPtr<Vx::LThreadedTest> test = factory->Create(String(id));
        EXPECT_FALSE(test.IsNull()) << id;
        return test;
    }

    // The measured speed of a log, NaN without the line.
    static double MeasuredSpeed(const Lines& lines)
    {
        static const std::regex measured("Measured platter speed: (-?[0-9]+\\.[0-9]{3}) RPM");
        for (const std::string& line : lines)
        {
            std::smatch match;
            if (std::regex_match(line, match, measured))
                return std::strtod(match[1].str().c_str(), nullptr);
        }
        return std::nan("");
    }

    static Lines StartLines(const char* direction, const char* speed)
    {
        return {"Sending MIDI commands:",
                std::string("    B046") + direction,
                std::string("    B045") + speed,
                "    B0693F",
                "    B0497F",
                "    B06A3F",
                "    B04A7F",
                "    B04100"};
    }

    std::unique_ptr<Sim::SimPlatterMotor> motor;
    Vx::RCPtr<Vx::LTestFactory> factory;
};

// The positions' timestamps are taken where the MIDI input thread receives
// them: on a loaded machine their spacing wanders by a few percent.
double Tolerance(double rpm)
{
    return std::abs(rpm) * 0.05;
}

const Lines kStopLines{"Sending MIDI commands:", "    B04200"};

// A clock of the test's own for a motor test fed by hand: it moves as the
// motor test pauses and as the test places each report, and the
// measurement's wait ends when the measurement is done, or once the test has
// nothing more to hand in.
class DrivenClock : public Vx::IRN31MotorClock
{
public:
    std::int64_t Now() override { return mNow.load(); }
    void Sleep(std::uint32_t milliseconds) override { mNow.fetch_add(std::int64_t{milliseconds} * 1000); }
    std::int32_t Wait(Vx::Event& event, std::uint32_t milliseconds) override
    {
        const std::int64_t until = mNow.load() + std::int64_t{milliseconds} * 1000;
        while (event.Wait(1) != 0)
        {
            // A report handed in before the end was told is seen here.
            if (mEnded.load() || mNow.load() >= until)
                return event.Wait(0);
        }
        return 0;
    }

    void SetMilliseconds(std::uint32_t milliseconds) { mNow.store(std::int64_t{milliseconds} * 1000); }
    void EndWaits() { mEnded.store(true); }

private:
    std::atomic<std::int64_t> mNow{0};
    std::atomic<bool> mEnded{false};
};

// Hands in a position report's two parts as the MIDI input thread would:
// read at atMs on the clock, with the timestamp given.
void Report(Vx::LRN31MotorTest& test, DrivenClock& clock, int position, std::uint32_t atMs, std::uint32_t timeStampMs)
{
    clock.SetMilliseconds(atMs);
    test.HandleMidiMessage(Message({0xB0, 0x11, (position >> 7) & 0x7F}), timeStampMs);
    test.HandleMidiMessage(Message({0xB0, 0x31, position & 0x7F}), timeStampMs);
}
} // namespace

TEST_F(MotorTest, Forward45PassesWithItsLog)
{
    TestRun run(Make(Vx::TID_MOTOR_FORWARD_45_RPM));
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
    Lines lines = run.Lines();
    const double speed = MeasuredSpeed(lines);
    EXPECT_NEAR(speed, 45.0, Tolerance(45.0));
    Lines expected{"Creating MidiClient",
                   "Opening MIDI devices: input=\"Control Surface\", output=\"Control Surface\""};
    for (const std::string& line : StartLines("00", "01"))
        expected.push_back(line);
    expected.insert(expected.end(), {"Waiting 1000 ms for motor speed to stabilize", "Taking platter speed measurement",
                                     String::Format("Measured platter speed: %.3f RPM", speed).GetCString()});
    expected.insert(expected.end(), kStopLines.begin(), kStopLines.end());
    EXPECT_EQ(lines, expected);

    // Told what the log says, and stopped at the end.
    EXPECT_FALSE(motor->isRunning());
    EXPECT_EQ(motor->getNumStarts(), 1);
    EXPECT_EQ(motor->getNumStops(), 1);
    EXPECT_EQ(motor->getDirection(), 0);
    EXPECT_EQ(motor->getSpeed(), 1);
    EXPECT_EQ(motor->getParameterA(), 8191);
    EXPECT_EQ(motor->getParameterB(), 8191);
}

// Each id's nominal speed and direction, with the position wrapping round
// 16384 during the measurement (forward past 16383, in reverse past 0).
TEST_F(MotorTest, EachIdPassesAtItsSpeedAndDirectionAcrossTheWrap)
{
    struct Case
    {
        const char* id;
        int direction, speed;
        double rpm;
        int startPosition;
    };
    for (const Case c : {Case{Vx::TID_MOTOR_FORWARD_33_RPM, 0, 0, 100.0 / 3.0, 14000},
                         Case{Vx::TID_MOTOR_FORWARD_45_RPM, 0, 1, 45.0, 13300},
                         Case{Vx::TID_MOTOR_BACKWARD_33_RPM, 1, 0, -100.0 / 3.0, 2500},
                         Case{Vx::TID_MOTOR_BACKWARD_45_RPM, 1, 1, -45.0, 3200}})
    {
        SCOPED_TRACE(c.id);
        motor->setStartPosition(c.startPosition);
        TestRun run(Make(c.id));
        EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
        const Lines lines = run.Lines();
        EXPECT_NEAR(MeasuredSpeed(lines), c.rpm, Tolerance(c.rpm));
        const Lines start = StartLines(c.direction == 0 ? "00" : "01", c.speed == 0 ? "00" : "01");
        EXPECT_TRUE(std::search(lines.begin(), lines.end(), start.begin(), start.end()) != lines.end());
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()), kStopLines);
        EXPECT_EQ(motor->getDirection(), c.direction);
        EXPECT_EQ(motor->getSpeed(), c.speed);
        EXPECT_FALSE(motor->isRunning());
    }
}

TEST_F(MotorTest, AWrongSpeedOrDirectionFails)
{
    struct Case
    {
        const char* what;
        Sim::SimPlatterMotor::Faults faults;
        double rpm;
    };
    Sim::SimPlatterMotor::Faults at36;
    at36.countsPerSecond = 2160; // 36 RPM
    Sim::SimPlatterMotor::Faults backwards;
    backwards.wrongDirection = true;
    Sim::SimPlatterMotor::Faults at45;
    at45.countsPerSecond = 2700;
    for (const Case& c :
         {Case{"36 RPM", at36, 36.0}, Case{"the other way", backwards, -100.0 / 3.0}, Case{"45 RPM", at45, 45.0}})
    {
        SCOPED_TRACE(c.what);
        motor->setFaults(c.faults);
        TestRun run(Make(Vx::TID_MOTOR_FORWARD_33_RPM));
        EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
        const Lines lines = run.Lines();
        EXPECT_NEAR(MeasuredSpeed(lines), c.rpm, Tolerance(c.rpm));
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()), kStopLines);
        EXPECT_FALSE(motor->isRunning());
    }
}

TEST_F(MotorTest, ASilentBoardFailsTheMeasurementAndIsStopped)
{
    Sim::SimPlatterMotor::Faults silent;
    silent.silent = true;
    motor->setFaults(silent);
    TestRun run(Make(Vx::TID_MOTOR_BACKWARD_33_RPM));
    ASSERT_TRUE(run.Log().WaitForLine("Failed to measure platter speed", 1, 10s));
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
    const Lines lines = run.Lines();
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"Taking platter speed measurement", "Failed to measure platter speed",
                     "Sending MIDI commands:", "    B04200"}));
    // The settle time, the 2 s wait and the 2 s pause after the stop.
    EXPECT_GE(run.ElapsedSeconds(), 4.9);
    EXPECT_FALSE(motor->isRunning());
    EXPECT_EQ(motor->getNumStops(), 1);
}

// A board that steps back a count now and then while turning forward: each
// step back counts as one count back, not as nearly a whole wrap forward.
TEST_F(MotorTest, AStepBackNowAndThenCountsAsAStepBack)
{
    Sim::SimPlatterMotor::Faults stepBack;
    stepBack.stepBackEvery = 7;
    motor->setFaults(stepBack);
    TestRun run(Make(Vx::TID_MOTOR_FORWARD_33_RPM));
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
    EXPECT_NEAR(MeasuredSpeed(run.Lines()), 100.0 / 3.0, Tolerance(100.0 / 3.0));
}

// Positions handed in with one timestamp throughout, a second apart on the
// clock: no time passed between the timestamps, so there is no speed to
// divide out, and the measurement ends without one.
TEST_F(MotorTest, PositionsWithoutElapsedTimeAreNoMeasurement)
{
    Sim::SimPlatterMotor::Faults silent;
    silent.silent = true;
    motor->setFaults(silent);
    DrivenClock clock;
    const Vx::RCPtr<Vx::LRN31MotorTest> test(
        Vx::LRN31MotorTest::Create(Vx::LRN31MotorTest::kDirectionForward, Vx::LRN31MotorTest::kSpeed33, clock));
    TestRun run(Vx::RCPtr<Vx::LThreadedTest>(test.Get()));
    ASSERT_TRUE(run.Log().WaitForLine("Taking platter speed measurement"));
    // A low part before any high part gives no position.
    test->HandleMidiMessage(Message({0xB0, 0x31, 0x10}), 500);
    Report(*test, clock, 0, 1000, 500);
    Report(*test, clock, 2000, 2100, 500);
    // Ended by the reports, within the wait.
    EXPECT_TRUE(run.Log().WaitForLine("Failed to measure platter speed", 1, 10s));
    clock.EndWaits();
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
    const Lines lines = run.Lines();
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"Failed to measure platter speed", "Sending MIDI commands:", "    B04200"}));
    EXPECT_TRUE(std::isnan(MeasuredSpeed(lines)));
}

// A good platter's last report read 60 ms late by a busy MIDI input thread:
// the measurement says 33 1/3 RPM, as every report before it does (from the
// first and the last report alone it said 31.4 RPM, and the unit failed).
TEST_F(MotorTest, ALateLastReportIsNoChangeOfSpeed)
{
    Sim::SimPlatterMotor::Faults silent;
    silent.silent = true;
    motor->setFaults(silent);
    DrivenClock clock;
    const Vx::RCPtr<Vx::LRN31MotorTest> test(
        Vx::LRN31MotorTest::Create(Vx::LRN31MotorTest::kDirectionForward, Vx::LRN31MotorTest::kSpeed33, clock));
    TestRun run(Vx::RCPtr<Vx::LThreadedTest>(test.Get()));
    ASSERT_TRUE(run.Log().WaitForLine("Taking platter speed measurement"));
    // 20 counts every 10 ms; the report that ends the second comes late.
    for (std::uint32_t i = 0; i < 100; ++i)
        Report(*test, clock, 20 * static_cast<int>(i), 1000 + 10 * i, 1000 + 10 * i);
    Report(*test, clock, 2000, 2000 + 60, 2000 + 60);
    clock.EndWaits();
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
    EXPECT_NEAR(MeasuredSpeed(run.Lines()), 100.0 / 3.0, 0.5);
}

// The board's motor traces what it was told and what it reported, with the
// times: a run that fails keeps it to be looked into.
TEST_F(MotorTest, TheBoardsMotorTracesItsCommandsAndReports)
{
    char pattern[] = "/tmp/motor-trace-XXXXXX";
    const int made = ::mkstemp(pattern);
    ASSERT_GE(made, 0);
    ::close(made);
    const std::string path(pattern);
    ASSERT_TRUE(motor->traceTo(path));
    TestRun run(Make(Vx::TID_MOTOR_FORWARD_45_RPM));
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultSucceeded);
    const int reports = motor->getNumReports();
    ASSERT_TRUE(motor->traceTo({}));

    std::ifstream file(path);
    static const std::regex line("([0-9]+\\.[0-9]{3}) (command B0 [0-9A-F]{2} [0-9A-F]{2}|report [0-9]+)");
    Lines commands;
    int reported = 0;
    double last = 0.0;
    for (std::string text; std::getline(file, text);)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        const double at = std::strtod(match[1].str().c_str(), nullptr);
        EXPECT_GE(at, last) << text;
        last = at;
        const std::string what = match[2].str();
        if (what.rfind("report", 0) == 0)
        {
            ++reported;
            // Only while the platter turns: after the start, before the stop.
            EXPECT_EQ(commands.size(), 7u) << text;
        }
        else
            commands.push_back(what.substr(8));
    }
    EXPECT_EQ(commands,
              (Lines{"B0 46 00", "B0 45 01", "B0 69 3F", "B0 49 7F", "B0 6A 3F", "B0 4A 7F", "B0 41 00", "B0 42 00"}));
    EXPECT_GT(reports, 0);
    EXPECT_EQ(reported, reports);
    std::remove(path.c_str());

    EXPECT_FALSE(motor->traceTo("/nonexistent/motor-trace.txt"));
}

TEST_F(MotorTest, APortThatCannotOpenFailsButTheStopIsStillSent)
{
    // Found at start-up, gone when the test runs.
    board->unplug();
    TestRun run(Make(Vx::TID_MOTOR_FORWARD_33_RPM));
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
    EXPECT_EQ(run.Lines(), (Lines{"Creating MidiClient",
                                  "Opening MIDI devices: input=\"Control Surface\", output=\"Control Surface\"",
                                  "Failed to open MIDI devices", "Sending MIDI commands:", "    B04200"}));
    EXPECT_EQ(motor->getNumStarts(), 0);
}

TEST_F(MotorTest, WithoutTheControlSurfaceNoPortIsNamed)
{
    scope.reset();
    TestRun run(Make(Vx::TID_MOTOR_FORWARD_45_RPM));
    EXPECT_EQ(run.Finish(), Vx::LThreadedTest::kResultFailed);
    EXPECT_EQ(run.Lines(), (Lines{"Creating MidiClient", "Opening MIDI devices: input=\"\", output=\"\"",
                                  "Failed to open MIDI devices", "Sending MIDI commands:", "    B04200"}));
    EXPECT_EQ(motor->getNumStarts(), 0);
}

TEST_F(MotorTest, TheFactoryMakesANewTestOfItsIdEachTime)
{
    struct Case
    {
        const char* id;
        int direction, speed;
    };
    for (const Case c : {Case{Vx::TID_MOTOR_FORWARD_33_RPM, 0, 0}, Case{Vx::TID_MOTOR_FORWARD_45_RPM, 0, 1},
                         Case{Vx::TID_MOTOR_BACKWARD_33_RPM, 1, 0}, Case{Vx::TID_MOTOR_BACKWARD_45_RPM, 1, 1}})
    {
        SCOPED_TRACE(c.id);
        const Vx::RCPtr<Vx::LRN31MotorTest> one(Make(c.id));
        const Vx::RCPtr<Vx::LRN31MotorTest> two(Make(c.id));
        ASSERT_FALSE(one.IsNull());
        ASSERT_FALSE(two.IsNull());
        EXPECT_NE(one.Get(), two.Get());
        EXPECT_EQ(one->GetDirection(), c.direction);
        EXPECT_EQ(one->GetSpeedType(), c.speed);
        EXPECT_EQ(one->GetResult(), Vx::LThreadedTest::kResultNotRun);
    }
}
