// The platter motor's bytes, and the arithmetic of the motor test's
// measurement: counting positions, the speed and its window.

#include "Panel/Engine/RN31MotorMidiProtocol.h"
#include "Panel/Engine/RN31MotorTest.h"

#include "tests/support/Assertions.h"
#include "tests/support/CaptureStderr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace VxTest;
using Vx::LRN31MotorTest;
using Vx::RN31MotorMidiProtocol;

namespace
{
using Bytes = std::vector<int>;

Vx::MidiMessage Message(const Bytes& bytes)
{
    Vx::MidiMessage message;
    for (const int byte : bytes)
        message.Add(static_cast<signed char>(byte));
    return message;
}

Bytes BytesOf(const Vx::IArray<signed char>& bytes)
{
    Bytes out;
    for (std::uint32_t i = 0; i < bytes.GetCount(); ++i)
        out.push_back(static_cast<unsigned char>(bytes.GetDataConst()[i]));
    return out;
}

std::vector<Bytes> BytesOfAll(const Vx::IArray<Vx::MidiMessage>& messages)
{
    std::vector<Bytes> out;
    for (std::uint32_t i = 0; i < messages.GetCount(); ++i)
        out.push_back(BytesOf(messages[i]));
    return out;
}

using Samples = std::vector<LRN31MotorTest::PositionSample>;

// A second of reports every 10 ms from a platter turning forward at the
// counts a second, stamped from start when they were sent; stopAtMs stops
// the platter there.
Samples Reports(std::uint32_t start, int countsPerSecond, int stopAtMs = 1000)
{
    Samples samples;
    for (int ms = 0; ms <= 1000; ms += 10)
        samples.push_back({start + static_cast<std::uint32_t>(ms), countsPerSecond * std::min(ms, stopAtMs) / 1000});
    return samples;
}

// The reports read late: the first read n ms late, the last, or the first
// n ms of reports held up and read together.
void FirstLate(Samples& samples, std::uint32_t ms)
{
    samples.front().timeStampMs += ms;
}

void LastLate(Samples& samples, std::uint32_t ms)
{
    samples.back().timeStampMs += ms;
}

void ReadTogether(Samples& samples, std::uint32_t ms)
{
    const std::uint32_t at = samples.front().timeStampMs + ms;
    for (auto& sample : samples)
        if (sample.timeStampMs < at)
            sample.timeStampMs = at;
}

// The speed from the first and the last report alone.
double SpeedOfTheEnds(const Samples& samples)
{
    double speed = 0.0;
    EXPECT_TRUE(LRN31MotorTest::ComputeSpeed(samples.back().count - samples.front().count, samples.front().timeStampMs,
                                             samples.back().timeStampMs, speed));
    return speed;
}
} // namespace

TEST(MotorProtocol, CommandBytes)
{
    const RN31MotorMidiProtocol protocol;
    EXPECT_EQ(BytesOf(protocol.CreateStartMessage()), (Bytes{0xB0, 0x41, 0x00}));
    EXPECT_EQ(BytesOf(protocol.CreateStopMessage()), (Bytes{0xB0, 0x42, 0x00}));
    EXPECT_EQ(BytesOf(protocol.CreateCommand67Message()), (Bytes{0xB0, 0x43, 0x00}));
    EXPECT_EQ(BytesOf(protocol.CreateCommand68Message()), (Bytes{0xB0, 0x44, 0x00}));
    EXPECT_EQ(BytesOf(protocol.CreateSpeedMessage(0)), (Bytes{0xB0, 0x45, 0x00}));
    EXPECT_EQ(BytesOf(protocol.CreateSpeedMessage(1)), (Bytes{0xB0, 0x45, 0x01}));
    EXPECT_EQ(BytesOf(protocol.CreateDirectionMessage(0)), (Bytes{0xB0, 0x46, 0x00}));
    EXPECT_EQ(BytesOf(protocol.CreateDirectionMessage(1)), (Bytes{0xB0, 0x46, 0x01}));
}

TEST(MotorProtocol, SpeedAndDirectionOutsideZeroAndOneAreEmptyAndAsserted)
{
    const RN31MotorMidiProtocol protocol;
    for (const int value : {2, -1, 0x100})
    {
        CaptureStderr capture;
        EXPECT_EQ(protocol.CreateSpeedMessage(value).GetCount(), 0u) << value;
        EXPECT_EQ(protocol.CreateDirectionMessage(value).GetCount(), 0u) << value;
        const std::string err = capture.Finish();
        EXPECT_EQ(AssertionsIn(err, "Panel/Engine/RN31MotorMidiProtocol.cpp"), 2) << err;
    }
}

TEST(MotorProtocol, ParameterPairs)
{
    const RN31MotorMidiProtocol protocol;
    struct Case
    {
        double x;
        int high, low;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Scaled by 8191: 1.0 is the middle, only x above 2.0 reaches the top.
    // Far beyond the range (and NaN) the value is clamped before it is
    // converted, never overflowing the conversion.
    for (const Case c : {Case{1.0, 0x3F, 0x7F}, Case{0.5, 0x1F, 0x7F}, Case{-0.2, 0x00, 0x00}, Case{3.0, 0x7F, 0x7F},
                         Case{2.0, 0x7F, 0x7E}, Case{0.0, 0x00, 0x00}, Case{1e12, 0x7F, 0x7F}, Case{-1e12, 0x00, 0x00},
                         Case{inf, 0x7F, 0x7F}, Case{-inf, 0x00, 0x00}, Case{nan, 0x00, 0x00}})
    {
        EXPECT_EQ(BytesOfAll(protocol.CreateParameterAMessages(c.x)),
                  (std::vector<Bytes>{{0xB0, 0x69, c.high}, {0xB0, 0x49, c.low}}))
            << c.x;
        EXPECT_EQ(BytesOfAll(protocol.CreateParameterBMessages(c.x)),
                  (std::vector<Bytes>{{0xB0, 0x6A, c.high}, {0xB0, 0x4A, c.low}}))
            << c.x;
    }
}

TEST(MotorProtocol, PositionReport)
{
    EXPECT_EQ(RN31MotorMidiProtocol::DecodePosition(Message({0xB0, 0x11, 0x1C}), Message({0xB0, 0x31, 0x10})), 3600);
    EXPECT_EQ(RN31MotorMidiProtocol::DecodePosition(Message({0xB0, 0x11, 0x7F}), Message({0xB0, 0x31, 0x7F})), 16383);
    EXPECT_EQ(RN31MotorMidiProtocol::DecodePosition(Message({0xB0, 0x11, 0x00}), Message({0xB0, 0x31, 0x00})), 0);
    // Parts in the wrong place, cut short, too long or on another channel.
    for (const auto& pair : std::vector<std::pair<Bytes, Bytes>>{{{0xB0, 0x31, 0x10}, {0xB0, 0x11, 0x1C}},
                                                                 {{0xB0, 0x11}, {0xB0, 0x31, 0x10}},
                                                                 {{0xB0, 0x11, 0x1C}, {0xB0, 0x31}},
                                                                 {{0xB0, 0x11, 0x1C, 0x00}, {0xB0, 0x31, 0x10}},
                                                                 {{0xB1, 0x11, 0x1C}, {0xB0, 0x31, 0x10}},
                                                                 {{}, {}}})
        EXPECT_EQ(RN31MotorMidiProtocol::DecodePosition(Message(pair.first), Message(pair.second)), -1);
}

TEST(MotorMeasurement, CountsTheShorterWayRound)
{
    struct Case
    {
        int direction, last, position, delta;
    };
    for (const Case c : {
             Case{0, 100, 120, 20},
             Case{0, 16000, 100, 484},  // across the wrap forward
             Case{1, 100, 16000, -484}, // across the wrap in reverse
             Case{1, 120, 100, -20},
             Case{0, 500, 499, -1}, // a step back while turning forward
             Case{1, 499, 500, 1},  // and forward while turning back
             Case{0, 0, 16383, -1}, // a step back across the wrap
             Case{0, 42, 42, 0},
             Case{0, 0, 8192, 8192}, // half a turn goes the commanded way
             Case{1, 0, 8192, -8192},
             Case{0, 8192, 0, 8192},
             Case{1, 8192, 0, -8192},
         })
        EXPECT_EQ(LRN31MotorTest::CountDelta(c.direction, c.last, c.position), c.delta)
            << c.direction << " " << c.last << " -> " << c.position;
}

TEST(MotorMeasurement, SpeedFromCountsAndTimestamps)
{
    double speed = 0.0;
    ASSERT_TRUE(LRN31MotorTest::ComputeSpeed(2000, 100, 1100, speed));
    EXPECT_NEAR(speed, 33.333, 0.0005);
    ASSERT_TRUE(LRN31MotorTest::ComputeSpeed(-2700, 0, 1000, speed));
    EXPECT_NEAR(speed, -45.0, 1e-9);
    // Timestamps that wrap round the 32-bit millisecond clock.
    ASSERT_TRUE(LRN31MotorTest::ComputeSpeed(2000, 0xFFFFFE0Cu, 1000 - 500, speed));
    EXPECT_NEAR(speed, 33.333, 0.0005);
    // No time between the first and last positions is no measurement, not
    // a division by zero.
    speed = 7.0;
    EXPECT_FALSE(LRN31MotorTest::ComputeSpeed(2000, 500, 500, speed));
    EXPECT_FALSE(LRN31MotorTest::ComputeSpeed(0, 500, 500, speed));
    EXPECT_EQ(speed, 7.0);
}

// A good platter's reports read late by a busy scheduler: from the first
// and the last report alone the speed looks 5 % off or more, and the good
// unit would fail; the line through all of them keeps it within 3 %.
TEST(MotorMeasurement, LateReportsAreNoChangeOfSpeed)
{
    struct Case
    {
        const char* what;
        std::uint32_t start;
        void (*late)(Samples&, std::uint32_t);
        std::uint32_t ms;
    };
    for (const Case& c :
         {Case{"the first read 60 ms late", 5000, FirstLate, 60}, Case{"the last read 60 ms late", 5000, LastLate, 60},
          Case{"the last read 60 ms late across the clock's wrap", 0xFFFFFE0Cu, LastLate, 60},
          Case{"the first 100 ms read together", 5000, ReadTogether, 100}})
    {
        SCOPED_TRACE(c.what);
        Samples samples = Reports(c.start, 2000);
        c.late(samples, c.ms);
        EXPECT_FALSE(LRN31MotorTest::CheckSpeed(0, 0, SpeedOfTheEnds(samples)));
        double speed = 0.0;
        ASSERT_TRUE(LRN31MotorTest::FitSpeed(samples, speed));
        EXPECT_NEAR(speed, 100.0 / 3.0, 1.0);
        EXPECT_TRUE(LRN31MotorTest::CheckSpeed(0, 0, speed));
    }
}

// The line still fails a faulty platter: one turning at 36 RPM, which a late
// last report would have passed, and one that stops for the last 300 ms.
TEST(MotorMeasurement, TheLineStillFailsAFaultyPlatter)
{
    Samples fast = Reports(5000, 2160);
    LastLate(fast, 60);
    EXPECT_TRUE(LRN31MotorTest::CheckSpeed(0, 0, SpeedOfTheEnds(fast)));
    Samples stopping = Reports(5000, 2000, 700);
    for (const Samples& samples : {fast, stopping})
    {
        double speed = 0.0;
        ASSERT_TRUE(LRN31MotorTest::FitSpeed(samples, speed));
        EXPECT_FALSE(LRN31MotorTest::CheckSpeed(0, 0, speed)) << speed;
    }
    // A steady platter reads its own speed, in either direction.
    Samples backwards = Reports(5000, 2700);
    for (auto& sample : backwards)
        sample.count = -sample.count;
    double speed = 0.0;
    ASSERT_TRUE(LRN31MotorTest::FitSpeed(backwards, speed));
    EXPECT_NEAR(speed, -45.0, 1e-9);
}

// The speed is the line's slope: a last report stamped at the first one's
// millisecond, or before it, is one report off the line (a second early, it
// pulls the speed down by some 6 %), not a span of no time or of the wrong
// sign.
TEST(MotorMeasurement, TheSpeedIsTheSlopeWhereverTheLastReportIsStamped)
{
    const struct
    {
        const char* what;
        std::int32_t lastAtMs;
        double tolerance;
    } cases[] = {
        {"in step", 1000, 1e-9},
        {"at the first one's millisecond", 0, 2.1},
        {"before the first one", -5, 2.1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Samples samples = Reports(5000, 2000);
        samples.back().timeStampMs = 5000 + static_cast<std::uint32_t>(c.lastAtMs);
        double speed = 0.0;
        EXPECT_TRUE(LRN31MotorTest::FitSpeed(samples, speed));
        EXPECT_NEAR(speed, 100.0 / 3.0, c.tolerance);
    }
}

// Fewer than two reports, or reports all read at one moment, are no
// measurement.
TEST(MotorMeasurement, NoLineWithoutTime)
{
    double speed = 7.0;
    EXPECT_FALSE(LRN31MotorTest::FitSpeed({}, speed));
    EXPECT_FALSE(LRN31MotorTest::FitSpeed({{500, 0}}, speed));
    EXPECT_FALSE(LRN31MotorTest::FitSpeed({{500, 0}, {500, 20}, {500, 40}}, speed));
    EXPECT_EQ(speed, 7.0);
}

TEST(MotorMeasurement, SpeedWindows)
{
    struct Case
    {
        int direction, speedType;
        double speed;
        bool passes;
    };
    for (const Case c : {
             Case{0, 0, 33.333, true},
             Case{0, 0, 35.0, true},
             Case{0, 0, 35.001, false},
             Case{0, 0, 95.0 / 3.0, true},
             Case{0, 0, 31.66, false},
             Case{0, 0, 36.0, false},
             Case{1, 0, -33.333, true},
             Case{1, 0, 33.333, false},
             Case{0, 0, -33.333, false},
             Case{0, 1, 42.75, true},
             Case{0, 1, 47.25, true},
             Case{0, 1, 42.749, false},
             Case{0, 1, 47.251, false},
             Case{1, 1, -45.0, true},
             Case{1, 1, 45.0, false},
             Case{0, 1, 33.333, false},
             Case{0, 0, 45.0, false},
         })
        EXPECT_EQ(LRN31MotorTest::CheckSpeed(c.direction, c.speedType, c.speed), c.passes)
            << c.direction << " " << c.speedType << " " << c.speed;

    CaptureStderr capture;
    EXPECT_FALSE(LRN31MotorTest::CheckSpeed(0, 2, 33.333));
    const std::string err = capture.Finish();
    EXPECT_EQ(AssertionsIn(err, "Panel/Engine/RN31MotorTest.cpp"), 1) << err;
}
