// The fan controller's serial link on a pseudo-terminal: the line's set-up,
// the speed command's bytes and the reading of one report, with the
// simulated controller (or the test itself) on the other end.

#include "Panel/Engine/FanControlInterface.h"

#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/FanLineCalls.h"
#include "sim/SimFanController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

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

    // Bytes the controller sends to a read that waits for them (with the
    // line seam in place): once the read has flushed the line (flushes in
    // all), after the quiet that comes before each of the controller's
    // reports, ten quiet gaps long, so that the read meets them in step.
    // Given done, sent again after each quiet until it is set, as the
    // controller repeats its reports: a reader that a busy machine holds
    // off around one sending voids what it read and takes a later one.
    void SendToTheRead(int flushes, const Bytes& bytes, const std::atomic<bool>* done = nullptr)
    {
        controller.waitForReaderFlushes(flushes);
        do
        {
            std::this_thread::sleep_for(50ms);
            controller.send(bytes);
        } while (done != nullptr && !*done);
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

TEST_F(FanLink, ReadsOneReportAfterAnythingElse)
{
    const Vx::FanLineCalls::Scoped line(controller);
    controller.setReporting(false);
    ASSERT_TRUE(fans.Open());
    std::atomic<bool> done{false};
    std::thread board([&] { SendToTheRead(1, {0x7F, 0x01, 0x12, 0x34, 0x0F, 0xA0}, &done); });
    std::uint32_t fan1 = 0, fan2 = 0;
    EXPECT_TRUE(fans.ReadSpeeds(1000, fan1, fan2));
    done = true;
    board.join();
    EXPECT_EQ(fan1, 4660u);
    EXPECT_EQ(fan2, 4000u);
}

// Speed bytes that are line ends or have the top bit set arrive as they were
// sent (1293 RPM is 05 0D, not 05 0A), whatever input translation the line
// had before: a serial port comes up translating carriage returns.
TEST_F(FanLink, ReportBytesArriveUntranslated)
{
    controller.setReporting(false);
    {
        const int descriptor = open(controller.getTerminalPath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(descriptor, 0);
        termios settings{};
        ASSERT_EQ(tcgetattr(descriptor, &settings), 0);
        settings.c_iflag |= ICRNL | INLCR | ISTRIP | IXON;
        ASSERT_EQ(tcsetattr(descriptor, TCSANOW, &settings), 0);
        close(descriptor);
    }
    const Vx::FanLineCalls::Scoped line(controller);
    ASSERT_TRUE(fans.Open());
    std::atomic<bool> done{false};
    std::thread board([&] { SendToTheRead(1, {0x01, 0x05, 0x0D, 0x0A, 0xFF}, &done); });
    std::uint32_t fan1 = 0, fan2 = 0;
    EXPECT_TRUE(fans.ReadSpeeds(1000, fan1, fan2));
    done = true;
    board.join();
    EXPECT_EQ(fan1, 0x050Du);
    EXPECT_EQ(fan2, 0x0AFFu);
}

TEST_F(FanLink, AReportAlreadyWaitingIsNotTaken)
{
    controller.setReporting(false);
    ASSERT_TRUE(fans.Open());
    controller.send({0x01, 0x12, 0x34, 0x0F, 0xA0});
    std::uint32_t fan1 = 7, fan2 = 7;
    EXPECT_FALSE(fans.ReadSpeeds(200, fan1, fan2));
    EXPECT_EQ(fan1, 7u);
    EXPECT_EQ(fan2, 7u);
}

TEST_F(FanLink, AReportCutShortOrEndingAfterTheLimitFails)
{
    const Vx::FanLineCalls::Scoped line(controller);
    controller.setReporting(false);
    ASSERT_TRUE(fans.Open());
    struct Case
    {
        const char* what;
        Bytes first, rest;
    };
    for (const Case& c :
         {Case{"cut short", {0x01, 0x12, 0x34}, {}}, Case{"its end late", {0x01, 0x12, 0x34, 0x0F}, {0xA0}},
          Case{"no report", {0x7F, 0x7F, 0x00}, {}}})
    {
        SCOPED_TRACE(c.what);
        // The first part while the read waits; the rest once it gave up.
        std::thread board([&, flushes = controller.getReaderFlushes() + 1] { SendToTheRead(flushes, c.first); });
        std::uint32_t fan1 = 0, fan2 = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(fans.ReadSpeeds(500, fan1, fan2));
        // The limit (up to four times over for reads that may have missed
        // a pause, on a busy machine), overrun by at most one quiet read.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2200ms);
        board.join();
        if (!c.rest.empty())
            controller.send(c.rest);
    }
}

TEST_F(FanLink, GarbageBeforeTheReportsFromTheController)
{
    Sim::SimFanController::Faults faults;
    faults.garbage = {0x55, 0x00, 0xFF, 0x02};
    controller.setFaults(faults);
    controller.setFan2Ratio(0.5);
    ASSERT_TRUE(fans.Open());
    ASSERT_TRUE(fans.SetSpeed(1.0));
    ASSERT_EQ(Commands(1), std::vector<int>{0xFF});
    std::uint32_t fan1 = 0, fan2 = 0;
    // The first report may have left before the command.
    for (int i = 0; i < 3 && fan1 != 4700u; ++i)
        ASSERT_TRUE(fans.ReadSpeeds(1000, fan1, fan2));
    EXPECT_EQ(fan1, 4700u);
    EXPECT_EQ(fan2, 2350u);
}

// A controller that pauses inside its reports gives no speeds, never wrong
// ones: fan 1 stopped (01 00 00, a pause, then fan 2's 01 10, a pause) must
// not read as 4097 RPM, inside the full-speed window.  The reads follow each
// other as the fan test's do.
TEST_F(FanLink, AControllerPausingInsideItsReportsGivesNoSpeeds)
{
    controller.setReporting(false);
    ASSERT_TRUE(fans.Open());
    std::atomic<bool> stop{false};
    std::thread board([&] {
        while (!stop)
        {
            controller.send({0x01, 0x00, 0x00});
            std::this_thread::sleep_for(100ms);
            controller.send({0x01, 0x10});
            std::this_thread::sleep_for(100ms);
        }
    });
    for (int i = 0; i < 4; ++i)
    {
        std::uint32_t fan1 = 7, fan2 = 7;
        EXPECT_FALSE(fans.ReadSpeeds(500, fan1, fan2)) << "read " << i << ": fan 1 " << fan1 << ", fan 2 " << fan2;
        EXPECT_EQ(fan1, 7u);
    }
    stop = true;
    board.join();

    // The simulated controller's split reports: 01 hh, a pause, ll f2 f2.
    Sim::SimFanController::Faults faults;
    faults.splitReportsBy = 60ms;
    controller.setFaults(faults);
    controller.setReporting(true);
    std::uint32_t fan1 = 7, fan2 = 7;
    EXPECT_FALSE(fans.ReadSpeeds(500, fan1, fan2)) << "fan 1 " << fan1 << ", fan 2 " << fan2;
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

// Fan 1 stopped and fan 2 at 272 RPM, each report paused inside after
// 01 00 00.  The reader, held off the line from a pause inside one report
// until the next report has begun, finds 01 10 01 00 00 at once, which must
// not read as fan 1 at 4097 RPM.
TEST_F(FanLink, AReaderHeldOffAcrossAPauseGivesNoSpeeds)
{
    const Vx::FanLineCalls::Scoped line(controller);
    Sim::SimFanController::Faults faults;
    faults.fan1StuckAt = 0;
    faults.fan2StuckAt = 272;
    faults.splitReportsBy = 20ms;
    faults.splitReportsAt = 3;
    faults.holdReaderAcrossPauses = -1;
    controller.setFaults(faults);
    ASSERT_TRUE(fans.Open());
    for (int i = 0; i < 3; ++i)
    {
        std::uint32_t fan1 = 7, fan2 = 7;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(fans.ReadSpeeds(500, fan1, fan2)) << "read " << i << ": fan 1 " << fan1 << ", fan 2 " << fan2;
        // Held off at every report, it waited on to four times as long.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms) << "read " << i;
    }
}

// Held off across the pause between two whole reports, twice, the reader
// waits on: the time it was off the line is no time the controller left
// without a report.  Reports come every 100 ms, so the third, which it finds
// as it came, is too late for a read that would not wait on.  A busy machine
// may hold the reader off at every later report too: a few reads, each held
// off twice, and one of them gives the speeds.
TEST_F(FanLink, AReaderHeldOffWaitsOnForTheNextReport)
{
    const Vx::FanLineCalls::Scoped line(controller);
    Sim::SimFanController::Faults faults;
    faults.fan1StuckAt = 0;
    faults.fan2StuckAt = 272;
    ASSERT_TRUE(fans.Open());
    int read = 0;
    for (int i = 0; i < 3 && read == 0; ++i)
    {
        faults.holdReaderAcrossPauses = 2;
        controller.setFaults(faults);
        std::uint32_t fan1 = 7, fan2 = 7;
        if (!fans.ReadSpeeds(200, fan1, fan2))
            continue;
        ++read;
        EXPECT_EQ(fan1, 0u);
        EXPECT_EQ(fan2, 272u);
    }
    EXPECT_EQ(read, 1);
    EXPECT_GE(controller.getReaderHolds(), 2);
}

namespace
{
using Speeds = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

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

// A controller reporting fan 1 stopped and fan 2 at 272 RPM back to back,
// the line's bytes coming in pieces that do not follow the reports, with a
// pause now and then: started inside a report, the data byte 0x01 must not
// be taken for a report's start (fan 1 at 4097 RPM would pass the fan test).
// A busy machine sends a piece late now and then, a pause inside the
// reports: the pieces end before a report or before its last byte, where
// such a pause misframes nothing.  After one ending before the data byte
// 0x01, any reader would start there: no reader can tell that pause from one
// between reports of other speeds.
TEST_F(FanLink, ReportsBackToBackAreReadInStep)
{
    controller.setReporting(false);
    ASSERT_TRUE(fans.Open());
    std::atomic<bool> stop{false};
    std::thread board([&] {
        Bytes stream;
        for (int i = 0; i < 40; ++i)
            stream.insert(stream.end(), {0x01, 0x00, 0x00, 0x01, 0x10});
        while (!stop)
        {
            for (std::size_t at = 0; at < stream.size() && !stop;)
            {
                const std::size_t size = at % 5 == 0 ? 9 : 1;
                const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(at);
                controller.send(Bytes(begin, begin + static_cast<std::ptrdiff_t>(std::min(size, stream.size() - at))));
                at += size;
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    // A read may find no report (the reader was off the line, or a piece
    // came late inside a report), never a wrong one.
    int read = 0;
    for (int i = 0; i < 60 && read < 25; ++i)
    {
        std::uint32_t fan1 = 7, fan2 = 7;
        if (!fans.ReadSpeeds(500, fan1, fan2))
            continue;
        ++read;
        EXPECT_EQ(fan1, 0u) << "read " << i;
        EXPECT_EQ(fan2, 272u) << "read " << i;
    }
    stop = true;
    board.join();
    EXPECT_EQ(read, 25);
}
