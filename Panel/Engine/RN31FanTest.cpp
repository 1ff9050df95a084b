/*
 * Checks fan 1's speed on the test's worker thread: it opens the controller's port, commands the
 * fraction, waits a second for the fans to start, then reads fan 1's RPM every half second until
 * it lies in the pass range or about 15 s pass. A failed open, speed command or read fails the
 * test. Each path ends by commanding a stop and closing the port.
 */
#include "Panel/Engine/RN31FanTest.h"

#include "Panel/Engine/FanControlInterface.h"
#include "Panel/Engine/FanLineCalls.h"

#include <cerrno>

namespace Vx
{
namespace
{
using String = StringT<char, unsigned short>;

constexpr double kFullSpeedRpm = 4700.0;
constexpr double kTolerance = 0.15;
constexpr std::int64_t kSettleMicroseconds = 1000000;
constexpr std::int64_t kLimitMicroseconds = 14999999;
constexpr std::int64_t kPollPauseMicroseconds = 500000;
constexpr std::uint32_t kReadTimeoutMs = 500;

// Pauses on the line's clock, the one the reads are timed by, to its end
// even where a signal cuts a sleep short.
void Pause(FanLineCalls& line, std::int64_t microseconds)
{
    // The end is fixed once, so each sleep asks only for what is left, and a sleep cut short by a
    // signal is resumed rather than restarted.
    const std::int64_t until = line.Now() + microseconds;
    for (std::int64_t now = line.Now(); now < until; now = line.Now())
    {
        const int slept = line.Sleep(static_cast<std::uint32_t>(until - now));
        if (slept < 0 && slept != -EINTR)
            break; // one that fails at once would spin
    }
}
} // namespace

LRN31FanTest::LRN31FanTest(double speedFraction) : mSpeedFraction(speedFraction) {}

RCPtr<LRN31FanTest> LRN31FanTest::Create(double speedFraction)
{
    return RCPtr<LRN31FanTest>(new LRN31FanTest(speedFraction));
}

std::int32_t LRN31FanTest::Abort()
{
    return LThreadedTest::Abort();
}

std::int32_t LRN31FanTest::Run()
{
    FanControlInterface fans;
    std::int32_t result = kResultFailed;

    Log(String("Initializing FAN control interface"));
    if (!fans.Open())
    {
        Log(String("Failed to initialize FAN control interface"));
    }
    else
    {
        // The percentage is truncated: a fraction of 0.555 logs 55 %.
        Log(String::Format("Setting FAN speed to %d%%",
                           static_cast<int>(static_cast<unsigned>(mSpeedFraction * 100.0))));
        // The controller may miss the first command after the line opens.
        static_cast<void>(fans.SetSpeed(mSpeedFraction));
        if (!fans.SetSpeed(mSpeedFraction))
        {
            Log(String("Failed to set FAN speed"));
        }
        else
        {
            // With a fraction of 0.5, target is 2350, tolerance truncates 352.5 to 352, and the
            // pass range is 1998 to 2702 RPM.
            const auto target = static_cast<std::uint32_t>(mSpeedFraction * kFullSpeedRpm);
            const auto tolerance = static_cast<std::uint32_t>(target * kTolerance);
            const std::uint32_t minimum = target - tolerance;
            const std::uint32_t maximum = target + tolerance;
            Log(String::Format("Min RPM to pass: %d", static_cast<int>(minimum)));
            Log(String::Format("Max RPM to pass: %d", static_cast<int>(maximum)));

            Log(String("Waiting for FANs to start..."));
            FanLineCalls& line = FanLineCalls::Get();
            // Time starts after the settle pause, so the 15 s limit covers only the polling loop.
            Pause(line, kSettleMicroseconds);

            const std::int64_t start = line.Now();
            std::uint32_t fan1 = 0;
            std::uint32_t fan2 = 0;
            bool failed = false;
            // fan1 starts at 0, so a fraction of 0 gives the range 0 to 0 and passes without a
            // read.
            while (fan1 < minimum || fan1 > maximum)
            {
                // The limit is checked before each read, so a read that starts just before the
                // limit can still end the loop in range.
                if (line.Now() - start > kLimitMicroseconds)
                {
                    failed = true;
                    break;
                }
                Pause(line, kPollPauseMicroseconds);
                // A read that fails ends the test at once instead of being retried.
                if (!fans.ReadSpeeds(kReadTimeoutMs, fan1, fan2))
                {
                    Log(String("Failed read FAN speeds"));
                    failed = true;
                    break;
                }
                Log(String::Format("FAN1 RPM: %d", static_cast<int>(fan1)));
            }
            if (!failed)
                result = kResultSucceeded;
        }
    }

    // Without an open port this sends nothing.
    static_cast<void>(fans.SetSpeed(0.0));
    fans.Close();
    return result;
}
} // namespace Vx
