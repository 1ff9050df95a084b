// The fan controller's serial link.  What the line itself does runs on a
// pseudo-terminal with the simulated controller on the other end: the line's
// set-up, the speed command's bytes, a report's bytes as they were sent.  The
// reading of one report runs on a line of the test's own (sim/SimFanLine)
// whose clock moves only as the reader waits: each case says when each byte
// arrives, when the reader looks and when it is off the processor, and the
// moment the read ends, however busy the machine running the test.

#include "Panel/Engine/FanControlInterface.h"

#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/FanLineCalls.h"
#include "sim/SimFanController.h"
#include "sim/SimFanLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Speeds = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
using Time = Sim::SimFanLine::Time;

constexpr Time operator""_ms(unsigned long long ms)
{
    return static_cast<Time>(ms) * 1000;
}

constexpr Time kByte = Sim::SimFanLine::byteTime;

// Fan 1 stopped, fan 2 at 272 RPM.  Taken from its data byte 0x01 on,
// 01 10 01 00 00 reads as fan 1 at 4097 RPM, inside the full-speed window.
const char* const kStopped = "01 00 00 01 10";
// Fan 1 at 4660 RPM, fan 2 at 4000.
const char* const kReport = "01 12 34 0F A0";

// Bytes in hexadecimal that reach the line from a moment on: at once, or
// apart (one byte time apart, as on the wire).
struct Arrival
{
    Time at;
    std::string bytes;
    Time apart = 0;
};

struct Hold
{
    Time from;
    Time to;
};

// What a read gave, and the moment on the line's clock it returned.
struct Outcome
{
    Speeds speeds;
    Time at = 0;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out)
{
    if (outcome.speeds)
        *out << "fan 1 " << outcome.speeds->first << ", fan 2 " << outcome.speeds->second;
    else
        *out << "no speeds";
    *out << " at " << outcome.at << " us";
}

Outcome Got(std::uint32_t fan1, std::uint32_t fan2, Time at)
{
    return {std::make_pair(fan1, fan2), at};
}

Outcome Nothing(Time at)
{
    return {std::nullopt, at};
}

// A controller pausing inside each report of fan 1 stopped: 01 00 00 from
// first on every period, 01 10 pause later, up to until.
std::vector<Arrival> PausedInside(Time first, Time pause, Time period, Time until)
{
    std::vector<Arrival> line;
    for (Time at = first; at < until; at += period)
        line.insert(line.end(), {{at, "01 00 00"}, {at + pause, "01 10"}});
    return line;
}

// The reader off the processor from each from to from + length, every period
// up to until.
std::vector<Hold> HeldEvery(Time from, Time length, Time period, Time until)
{
    std::vector<Hold> holds;
    for (Time at = from; at < until; at += period)
        holds.push_back({at, at + length});
    return holds;
}

// A system tree of the test's own with the controller's terminal end at
// /dev/ttyS1.
class FanLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vx-fanlink-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        Vx::SetSystemPathRoot(root);
        ASSERT_TRUE(controller.isOpen()) << "no pseudo-terminal";
        ASSERT_TRUE(controller.linkInto(root));
    }

    void TearDown() override
    {
        Vx::SetSystemPathRoot("");
        std::error_code error;
        fs::remove_all(root, error);
    }

    // Commands the controller took, up to count of them.
    std::vector<int> Commands(size_t count)
    {
        EXPECT_TRUE(controller.waitForSpeedCommands(count));
        return controller.getSpeedCommands();
    }

    // A read of up to timeoutMs that looks at the line at look, the port open
    // on the controller's terminal but every call of the read on a line of
    // the test's own.  A read that fails leaves the speeds as they were.
    Outcome Read(std::uint32_t timeoutMs, const std::vector<Arrival>& arrivals, const std::vector<Hold>& holds = {},
                 Time look = 0)
    {
        Sim::SimFanLine line(look);
        for (const Arrival& arrival : arrivals)
        {
            Bytes bytes;
            std::istringstream words(arrival.bytes);
            for (std::string word; words >> word;)
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
            if (arrival.apart == 0)
            {
                line.arrive(arrival.at, bytes);
                continue;
            }
            for (std::size_t i = 0; i < bytes.size(); ++i)
                line.arrive(arrival.at + static_cast<Time>(i) * arrival.apart, {bytes[i]});
        }
        for (const Hold& hold : holds)
            line.holdReader(hold.from, hold.to);

        if (!fans.IsOpen())
        {
            EXPECT_TRUE(fans.Open());
        }
        const Vx::FanLineCalls::Scoped scope(line);
        std::uint32_t fan1 = 7, fan2 = 7;
        const bool read = fans.ReadSpeeds(timeoutMs, fan1, fan2);
        if (!read)
        {
            EXPECT_EQ(fan1, 7u);
            EXPECT_EQ(fan2, 7u);
        }
        return {read ? Speeds(std::make_pair(fan1, fan2)) : std::nullopt, line.now()};
    }

    std::string root;
    Sim::SimFanController controller;
    Vx::FanControlInterface fans;
};
} // namespace

TEST_F(FanLink, SpeedCommandBytes)
{
    ASSERT_TRUE(fans.Open());
    struct Case
    {
        double fraction;
        int speedByte;
    };
    // Stopped, or at 30 % or more; at most full speed.
    const Case cases[] = {{1.0, 0xFF},  {0.1, 0x4C},  {0.0, 0x00},
                          {-1.0, 0x00}, {2.5, 0xFF},  {0.3, 0x4C},
                          {0.5, 0x7F},  {1e-9, 0x4C}, {std::numeric_limits<double>::infinity(), 0xFF}};
    std::vector<int> expected;
    for (const Case& c : cases)
    {
        EXPECT_TRUE(fans.SetSpeed(c.fraction)) << c.fraction;
        expected.push_back(c.speedByte);
    }
    EXPECT_EQ(Commands(expected.size()), expected);
    Bytes wire;
    for (const int speedByte : expected)
        wire.insert(wire.end(), {0x00, static_cast<std::uint8_t>(speedByte)});
    EXPECT_EQ(controller.getReceivedBytes(), wire);
}

// No number is no speed: nothing is written, and the caller is told.
TEST_F(FanLink, ANaNFractionWritesNothingAndFails)
{
    ASSERT_TRUE(fans.Open());
    EXPECT_FALSE(fans.SetSpeed(std::nan("")));
    EXPECT_TRUE(fans.SetSpeed(1.0));
    EXPECT_EQ(Commands(1), std::vector<int>{0xFF});
    EXPECT_EQ(controller.getReceivedBytes(), (Bytes{0x00, 0xFF}));
}

TEST_F(FanLink, TheLineIsSetUpRaw115200EightNOne)
{
    ASSERT_TRUE(fans.Open());
    const int descriptor = open(controller.getTerminalPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(descriptor, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(descriptor, &settings), 0);
    close(descriptor);
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B115200));
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(settings.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY),
              0u);
    EXPECT_EQ(settings.c_oflag, 0u);
    EXPECT_EQ(settings.c_lflag, 0u);
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 5);
}

// Speed bytes that are line ends or have the top bit set arrive as they were
// sent (1293 RPM is 05 0D, not 05 0A), whatever input translation the line
// had before: a serial port comes up translating carriage returns.
TEST_F(FanLink, ReportBytesArriveUntranslated)
{
    {
        const int descriptor = open(controller.getTerminalPath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(descriptor, 0);
        termios settings{};
        ASSERT_EQ(tcgetattr(descriptor, &settings), 0);
        settings.c_iflag |= ICRNL | INLCR | ISTRIP | IXON;
        ASSERT_EQ(tcsetattr(descriptor, TCSANOW, &settings), 0);
        close(descriptor);
    }
    // Reports 01 05 0D 0A FF, every 100 ms.
    Sim::SimFanController::Faults faults;
    faults.fan1StuckAt = 0x050D;
    faults.fan2StuckAt = 0x0AFF;
    controller.setFaults(faults);
    ASSERT_TRUE(fans.Open());
    std::uint32_t fan1 = 0, fan2 = 0;
    // The read ends at the first report framed; the limit only keeps a broken
    // build from waiting long.
    EXPECT_TRUE(fans.ReadSpeeds(5000, fan1, fan2));
    EXPECT_EQ(fan1, 0x050Du);
    EXPECT_EQ(fan2, 0x0AFFu);
}

// Whatever came before it, a report counts from its 0x01 on once the line
// fell quiet after it: the read ends one quiet gap (5 ms) after its last
// byte.
TEST_F(FanLink, ReadsOneReportAfterAnythingElse)
{
    const struct
    {
        const char* what;
        std::vector<Arrival> line;
        Outcome outcome;
    } cases[] = {
        {"other bytes before it", {{20_ms, "7F 01 12 34 0F A0"}}, Got(4660, 4000, 25_ms)},
        {"the controller's garbage before it, on the wire",
         {{20_ms, "55 00 FF 02 01 12 34 0F A0", kByte}},
         Got(4660, 4000, 20_ms + 8 * kByte + 5_ms)},
        {"a report cut short before it", {{20_ms, "01 12 34"}, {40_ms, kReport}}, Got(4660, 4000, 45_ms)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(500, c.line), c.outcome) << c.what;
}

// Only a report received whole between two quiets counts: a pause of the
// quiet gap inside one voids it, and a read that finds none gives up at its
// limit (200 ms).  A controller that pauses inside its reports gives no
// speeds, never wrong ones: fan 1 stopped (01 00 00, a pause, 01 10, a pause)
// must not read as 4097 RPM.
TEST_F(FanLink, AReportCutShortOrPausedInsideGivesNoSpeeds)
{
    const struct
    {
        const char* what;
        std::vector<Arrival> line;
        Outcome outcome;
    } cases[] = {
        {"cut short", {{20_ms, "01 12 34"}}, Nothing(200_ms)},
        {"a pause of 6 ms inside", {{20_ms, "01 12"}, {26_ms, "34 0F A0"}}, Nothing(200_ms)},
        {"a pause of 4 ms inside, shorter than the gap",
         {{20_ms, "01 12"}, {24_ms, "34 0F A0"}},
         Got(4660, 4000, 29_ms)},
        {"a controller pausing inside each report", PausedInside(20_ms, 20_ms, 40_ms, 300_ms), Nothing(200_ms)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(200, c.line), c.outcome) << c.what;
}

// Fan 1 stopped and fan 2 at 272 RPM, each report paused inside for 20 ms
// after 01 00 00, one every 100 ms.  A reader off the processor from late in
// a pause inside one report (having seen it quiet) until the next report has
// begun finds 01 10 01 00 00 at once, which must not read as fan 1 at
// 4097 RPM: it may have missed a pause, so it waits on as long again from
// there, to four times its limit (200 ms) in all.
TEST_F(FanLink, AReaderHeldOffAcrossAPauseGivesNoSpeeds)
{
    const struct
    {
        const char* what;
        std::vector<Hold> holds;
        Outcome outcome;
    } cases[] = {
        {"never held off", {}, Nothing(200_ms)},
        {"held off once", {{106_ms, 191_ms}}, Nothing(191_ms + 200_ms)},
        // The most falls between two holds.
        {"held off at every report", HeldEvery(106_ms, 85_ms, 100_ms, 1000_ms), Nothing(4 * 200_ms)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(200, PausedInside(90_ms, 20_ms, 100_ms, 1000_ms), c.holds), c.outcome) << c.what;
}

// Held off across the pause before a whole report, the reader cannot tell
// whether it paused where the report began: it waits as long again from
// there (200 ms) and takes a later report, the time it was off the line being
// no time the controller left without one; held off at every report, it
// gives up at four times its limit.
TEST_F(FanLink, AReaderHeldOffWaitsOnForTheNextReport)
{
    std::vector<Arrival> reports;
    for (Time at = 50_ms; at < 1000_ms; at += 100_ms)
        reports.push_back({at, kStopped});
    const struct
    {
        const char* what;
        std::vector<Hold> holds;
        Outcome outcome;
    } cases[] = {
        {"never held off", {}, Got(0, 272, 55_ms)},
        // Back before the report, it finds the line still empty: nothing to void.
        {"held off while the line stayed quiet", {{30_ms, 50_ms - 500}}, Got(0, 272, 55_ms)},
        {"held off at the first report", {{44_ms, 51_ms}}, Got(0, 272, 155_ms)},
        {"held off at the first two", {{44_ms, 51_ms}, {144_ms, 151_ms}}, Got(0, 272, 255_ms)},
        {"held off at every report", HeldEvery(44_ms, 7_ms, 100_ms, 1000_ms), Nothing(4 * 200_ms)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(200, reports, c.holds), c.outcome) << c.what;
}

// Fan 1 stopped and fan 2 at 272 RPM, ten reports back to back on the wire
// every 40 ms from 20 ms on: started inside them, the data byte 0x01 must not
// be taken for a report's start.  The reader takes them up only after a
// quiet; a pause inside them before a report's last byte voids them, one
// before a report ends them.
TEST_F(FanLink, ReportsBackToBackAreReadInStep)
{
    // The first ten reports paused for 6 ms before their byte pauseAt (none
    // at 50).
    const auto pausedAt = [](int pauseAt) {
        std::vector<Arrival> line;
        for (Time start = 20_ms; start < 200_ms; start += 40_ms)
            for (int i = 0; i < 50; ++i)
            {
                const Time pause = start == 20_ms && i >= pauseAt ? 6_ms : 0;
                line.push_back({start + i * kByte + pause, i % 5 == 0 || i % 5 == 3 ? "01" : i % 5 == 4 ? "10" : "00"});
            }
        return line;
    };
    const Time firstEnd = 20_ms + 49 * kByte;
    const Time secondEnd = 60_ms + 49 * kByte;
    EXPECT_EQ(Read(200, pausedAt(50)), Got(0, 272, firstEnd + 5_ms)) << "looked before them";
    for (int in = 1; in <= 5; ++in)
        EXPECT_EQ(Read(200, pausedAt(50), {}, 20_ms + (in - 1) * kByte), Got(0, 272, secondEnd + 5_ms))
            << "looked " << in << " bytes into them";
    EXPECT_EQ(Read(200, pausedAt(24)), Got(0, 272, secondEnd + 5_ms)) << "a pause before a report's last byte";
    EXPECT_EQ(Read(200, pausedAt(25)), Got(0, 272, 20_ms + 24 * kByte + 5_ms)) << "a pause before a report";

    // More than one read takes (64 bytes), at once.
    const auto reports = [](int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i)
            bytes += std::string(" ") + kStopped;
        return bytes;
    };
    EXPECT_EQ(Read(200, {{20_ms, reports(20)}}), Got(0, 272, 25_ms)) << "100 bytes at once";
    // Two full reads' worth ending inside a report, its rest read after a
    // hold: bytes a full read left behind may be as old as those it took, so
    // the last two reads' bytes may lie 5.5 ms apart.
    EXPECT_EQ(Read(200, {{20_ms, reports(25) + " 01 00 00"}, {20_ms + 200, "01 10"}, {60_ms, kStopped}},
                   {{20_ms + 100, 24_ms + 500}}),
              Got(0, 272, 65_ms))
        << "held off after two full reads";
}

// A report already there may be old, and bytes that come before the reader
// saw the line quiet may be the rest of one the flush cut: neither counts,
// the next report does.  The reader looks at 10 ms.
TEST_F(FanLink, AReportAlreadyWaitingIsNotTaken)
{
    const struct
    {
        const char* what;
        std::vector<Arrival> line;
    } cases[] = {
        {"whole before the read", {{9_ms, kReport}}},
        {"as the read looks", {{10_ms, kReport}}},
        {"begun before the read", {{9_ms, "01 12"}, {11_ms, "34 0F A0"}}},
        {"before the line was seen quiet", {{12_ms, kReport}}},
    };
    for (const auto& c : cases)
    {
        std::vector<Arrival> line = c.line;
        line.push_back({40_ms, kStopped});
        EXPECT_EQ(Read(200, line, {}, 10_ms), Got(0, 272, 45_ms)) << c.what;
    }
}

// A read that finds no report gives up at its limit (200 ms), unless a report
// whose last byte came in time waits for the quiet that confirms it: never
// more than two quiet gaps longer, whatever the line carries.
TEST_F(FanLink, AReadGivesUpAtItsLimit)
{
    std::vector<Arrival> backToBack;
    for (Time at = 20_ms; at < 400_ms; at += 500)
        backToBack.push_back({at, kStopped});
    const struct
    {
        const char* what;
        std::vector<Arrival> line;
        Outcome outcome;
    } cases[] = {
        {"a silent line", {}, Nothing(200_ms)},
        {"a report's last byte after the limit", {{190_ms, "01 12 34 0F"}, {201_ms, "A0"}}, Nothing(200_ms)},
        {"a report's last byte just in time", {{199_ms, kReport}}, Got(4660, 4000, 204_ms)},
        {"reports back to back, never a pause", backToBack, Nothing(200_ms + 10_ms)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(200, c.line), c.outcome) << c.what;
}

// A line that hung up is always readable and reads nothing: the reader pauses
// 20 ms between its looks rather than spin, and gives up at the first look
// past its limit.
TEST_F(FanLink, ALineThatHungUpIsNotSpunOn)
{
    ASSERT_TRUE(fans.Open());
    Sim::SimFanLine line;
    line.hangUp(25_ms);
    const Vx::FanLineCalls::Scoped scope(line);
    std::uint32_t fan1 = 7, fan2 = 7;
    EXPECT_FALSE(fans.ReadSpeeds(200, fan1, fan2));
    EXPECT_EQ(line.now(), 25_ms + 9 * 20_ms);
}

TEST_F(FanLink, WithoutATerminalNothingOpens)
{
    std::uint32_t fan1 = 0, fan2 = 0;
    // Closed: nothing is sent or read.
    EXPECT_FALSE(fans.SetSpeed(1.0));
    EXPECT_FALSE(fans.ReadSpeeds(100, fan1, fan2));

    // No device.
    fs::remove(root + "/dev/ttyS1");
    EXPECT_FALSE(fans.Open());
    EXPECT_FALSE(fans.IsOpen());

    // A file that is no terminal: it opens, but the line cannot be set up.
    std::ofstream(root + "/dev/ttyS1") << "not a terminal";
    EXPECT_FALSE(fans.Open());
    EXPECT_FALSE(fans.IsOpen());
    EXPECT_FALSE(fans.SetSpeed(1.0));
    std::ifstream in(root + "/dev/ttyS1");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a terminal");

    // Open again once the controller is back; closing twice is harmless.
    ASSERT_TRUE(controller.linkInto(root));
    EXPECT_TRUE(fans.Open());
    fans.Close();
    fans.Close();
    EXPECT_FALSE(fans.IsOpen());
}

namespace
{
// What the reader saw: a quiet ("|"), or a read's bytes in hexadecimal and
// when they arrived at the earliest and at the latest, in ms.
struct Seen
{
    std::string bytes;
    double afterMs = 0.0;
    double byMs = 0.0;
};

// The speeds the framer takes from what the reader saw, if any.
Speeds Frame(const std::vector<Seen>& seen)
{
    Vx::FanReportFramer framer;
    for (const Seen& s : seen)
    {
        if (framer.HasReport())
            break;
        if (s.bytes == "|")
        {
            framer.Quiet();
            continue;
        }
        std::vector<std::uint8_t> bytes;
        std::istringstream words(s.bytes);
        for (std::string word; words >> word;)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        framer.Take(bytes.data(), bytes.size(), static_cast<Vx::FanReportFramer::Time>(s.afterMs * 1000),
                    static_cast<Vx::FanReportFramer::Time>(s.byMs * 1000));
    }
    if (!framer.HasReport())
        return std::nullopt;
    return std::make_pair(framer.GetFan1(), framer.GetFan2());
}

// The bytes of the line in hexadecimal, "|" where it was quiet, each stretch
// between quiets read at once as it came.
Speeds Frame(const std::string& line)
{
    std::vector<Seen> seen{{}};
    std::istringstream words(line);
    for (std::string word; words >> word;)
    {
        if (word == "|")
            seen.insert(seen.end(), {{"|"}, {}});
        else
            seen.back().bytes += " " + word;
    }
    return Frame(seen);
}
} // namespace

// A data byte may be 0x01 too: only quiet on the line tells where reports
// begin and end.
TEST(FanReportFramer, ReportsCountOnlyBetweenQuietGaps)
{
    const struct
    {
        const char* what;
        const char* line;
        Speeds speeds;
    } cases[] = {
        {"one report", "| 01 00 00 01 10 |", std::make_pair(0u, 272u)},
        {"other bytes before it", "| 7F 01 12 34 0F A0 |", std::make_pair(4660u, 4000u)},
        {"back to back, the last counts", "| 01 00 01 00 02 01 00 03 00 04 |", std::make_pair(3u, 4u)},
        // A pause inside a frame voids it: the controller paused inside a
        // report, or the frame began at a data byte 0x01.
        {"its tail late", "| 01 12 | 34 0F A0 |", std::nullopt},
        {"in step again after a void frame", "| 01 12 | 34 0F A0 | 01 12 34 0F A0 |", std::make_pair(4660u, 4000u)},
        {"reports paused inside, taken up after the pause", "| 01 10 | 01 00 00 | 01 10 | 01 00 00 |", std::nullopt},
        {"reports paused inside, taken up at their start", "| 01 00 00 | 01 10 | 01 00 00 | 01 10 |", std::nullopt},
        {"taken up inside reports, in step after the pause",
         "00 01 10 01 00 00 01 10 | 01 00 00 01 10 01 00 00 01 10 |", std::make_pair(0u, 272u)},
        {"no quiet yet", "01 00 00 01 10 01 00 00 01 10", std::nullopt},
        {"no quiet after it", "| 01 00 00 01 10 01 00", std::nullopt},
        // A start taken at the data byte 0x01: the pause falls inside a frame.
        {"out of step", "| 01 10 01 00 00 01 10 | 01 00 00 01 10 01 00 00 01 10", std::nullopt},
        {"cut short", "| 01 12 34 |", std::nullopt},
        {"something else right after it", "| 01 00 00 01 10 55 |", std::nullopt},
        {"nothing but quiet", "| | |", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Frame(c.line), c.speeds) << c.what;
}

// Bytes that may lie more than the quiet gap (5 ms) apart may have a quiet
// between them that the reader did not see: a controller sending 01 00 00,
// a pause, 01 10, a pause (fan 1 stopped) and a reader off the processor
// across the pause after 01 10 would otherwise read fan 1 at 4097 RPM.
TEST(FanReportFramer, AQuietTheReaderMayHaveMissedVoidsTheFrame)
{
    const struct
    {
        const char* what;
        std::vector<Seen> seen;
        Speeds speeds;
    } cases[] = {
        {"read at once as they came", {{"|"}, {"01 10 01 00 00", 0, 1}, {"|"}}, std::make_pair(4097u, 0u)},
        {"read at once, a pause slept through", {{"|"}, {"01 10 01 00 00", 0, 25}, {"|"}}, std::nullopt},
        {"read in pieces as they came",
         {{"|"}, {"01 12", 0, 1}, {"34 0F A0", 1, 4.5}, {"|"}},
         std::make_pair(4660u, 4000u)},
        {"within the gap at most", {{"|"}, {"01 12", 0, 1}, {"34 0F A0", 1, 5}, {"|"}}, std::make_pair(4660u, 4000u)},
        // The first piece may have come right after 0 ms, the second just
        // before 6 ms: the reader was off the processor before the second
        // read, however soon after the first one it began.
        {"read in pieces, a pause slept through", {{"|"}, {"01 10", 0, 1}, {"01 00 00", 1, 6}, {"|"}}, std::nullopt},
        {"a report awaiting its quiet, then more read late",
         {{"|"}, {"01 00 00 01 10", 0, 1}, {"01 10 01 00 00", 1, 20}, {"|"}},
         std::nullopt},
        {"in step again at the next quiet",
         {{"|"}, {"01 10 01 00 00", 0, 25}, {"|"}, {"01 00 00 01 10", 30, 31}, {"|"}},
         std::make_pair(0u, 272u)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Frame(c.seen), c.speeds) << c.what;
}
