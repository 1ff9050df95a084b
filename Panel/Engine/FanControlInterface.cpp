#include "Panel/Engine/FanControlInterface.h"

#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/FanLineCalls.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <iterator>
#include <termios.h>

namespace Vx
{
namespace
{
constexpr unsigned char kSpeedCommand = 0x00;
// A fan below this runs unreliably: it is stopped or runs at this much.
constexpr double kMinimumRunningFraction = 0.3;
constexpr std::uint32_t kPollPauseMicroseconds = 20000;
// How often the reader makes sure the line holds nothing new while it waits.
// A read's bytes came after the last time it did: the more often, the
// closer that bound, and the fewer reads on a busy processor whose bytes
// might span a quiet (and are void).
constexpr int kWatchMs = 1;
// A read that may have missed a pause starts the wait for a report again,
// up to this many times the time asked for in all.
constexpr std::int64_t kMostTimeouts = 4;

// Raw 115200 8N1 without flow control; a read waits up to 0.5 s for a byte.
bool SetUpLine(int descriptor)
{
    if (fcntl(descriptor, F_SETFL, 0) != 0)
        return false;
    termios settings{};
    if (tcgetattr(descriptor, &settings) != 0)
        return false;
    cfsetospeed(&settings, B115200);
    cfsetispeed(&settings, B115200);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    settings.c_cflag |= CS8;
    // No input translation: a report's speed bytes may be any value, and a
    // port comes up turning carriage returns into line feeds.
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 5;
    return tcsetattr(descriptor, TCSANOW, &settings) == 0;
}
} // namespace

const char* const FanControlInterface::kPortPath = "/dev/ttyS1";

FanControlInterface::~FanControlInterface()
{
    Close();
}

int FanControlInterface::OpenPort()
{
    const int descriptor = open(MapSystemPath(kPortPath).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return descriptor;
    if (!SetUpLine(descriptor))
    {
        FanLineCalls::Get().Close(descriptor);
        return -1;
    }
    return descriptor;
}

bool FanControlInterface::Open()
{
    Close();
    mDescriptor = OpenPort();
    return mDescriptor >= 0;
}

void FanControlInterface::Close()
{
    if (mDescriptor >= 0)
        FanLineCalls::Get().Close(mDescriptor);
    mDescriptor = -1;
}

bool FanControlInterface::SetSpeed(double fraction)
{
    if (mDescriptor < 0 || std::isnan(fraction))
        return false;
    if (fraction < 0.0)
        fraction = 0.0;
    else if (fraction > 0.0 && fraction < kMinimumRunningFraction)
        fraction = kMinimumRunningFraction;
    else if (fraction > 1.0)
        fraction = 1.0;
    const unsigned char command[2] = {kSpeedCommand,
                                      static_cast<unsigned char>(static_cast<unsigned>(fraction * 255.0))};
    // A short write still reached the controller in part: not a failure.
    return FanLineCalls::Get().Write(mDescriptor, command, sizeof(command)) >= 0;
}

bool FanControlInterface::ReadSpeeds(std::uint32_t timeoutMs, std::uint32_t& fan1, std::uint32_t& fan2)
{
    if (mDescriptor < 0)
        return false;
    FanLineCalls& line = FanLineCalls::Get();
    constexpr FanReportFramer::Time kQuietGap = kQuietGapMs * 1000;

    // A report already waiting may be old: only a fresh one counts.  What
    // comes later came after the flush began; what it dropped, before it
    // ended.
    FanReportFramer::Time emptyAt = line.Now();
    line.Flush(mDescriptor);
    // The line is quiet from here on until it carries something.
    FanReportFramer::Time quietFrom = line.Now();

    const FanReportFramer::Time timeout = static_cast<FanReportFramer::Time>(timeoutMs) * 1000;
    FanReportFramer::Time limit = emptyAt + timeout;
    const FanReportFramer::Time mostLimit = emptyAt + kMostTimeouts * timeout;

    FanReportFramer framer;
    std::uint8_t buffer[64];
    for (;;)
    {
        const FanReportFramer::Time waitAt = line.Now();
        const int ready = line.WaitForInput(mDescriptor, kWatchMs);
        if (ready == 0)
        {
            // Nothing came from the last read to the watch's end after the
            // wait began, however late the thread ran again; if it ran late
            // and the line still holds nothing, nothing came until now.
            emptyAt = waitAt + kWatchMs * 1000;
            const FanReportFramer::Time checkAt = line.Now();
            if (checkAt - emptyAt > kWatchMs * 1000 / 2 && line.WaitForInput(mDescriptor, 0) == 0)
                emptyAt = checkAt;
            if (emptyAt - quietFrom >= kQuietGap)
            {
                quietFrom = emptyAt;
                framer.Quiet();
                if (framer.HasReport())
                {
                    fan1 = framer.GetFan1();
                    fan2 = framer.GetFan2();
                    return true;
                }
            }
        }
        else if (ready > 0)
        {
            const FanReportFramer::Time readAt = line.Now();
            const long got = line.Read(mDescriptor, buffer, sizeof(buffer));
            if (got > 0)
            {
                const FanReportFramer::Time readEnd = line.Now();
                if (!framer.Take(buffer, static_cast<std::size_t>(got), emptyAt, readEnd))
                {
                    // Off the line around these bytes, the reader may have
                    // missed the report it waits for: it waits as long again
                    // from here, within the most.
                    limit = std::min(std::max(limit, readEnd + timeout), mostLimit);
                }
                quietFrom = readEnd;
                // A full buffer may have left bytes behind, as old as these.
                if (static_cast<std::size_t>(got) < sizeof(buffer))
                    emptyAt = readAt;
            }
            else
            {
                // Readable yet nothing read: a line that hung up.  Not spun on.
                line.Sleep(kPollPauseMicroseconds);
            }
        }
        else if (ready != -EINTR)
        {
            return false;
        }
        // A report whose last byte came in time may still wait a little for
        // the quiet that confirms it; never longer, whatever the line carries.
        const FanReportFramer::Time now = line.Now();
        if (now >= limit + 2 * kQuietGap || (now >= limit && !framer.AwaitsQuiet()))
            return false;
    }
}

void FanReportFramer::Quiet() noexcept
{
    mTakenSinceQuiet = false;
    switch (mState)
    {
    case State::AfterReport:
        std::copy(std::begin(mFrame), std::end(mFrame), std::begin(mReport));
        mHasReport = true;
        mState = State::Hunting;
        break;
    case State::InReport:
        // A pause inside a frame: either the controller paused inside its
        // report, or the framer started at a data byte 0x01 after a pause
        // inside one.  The bytes around the pause cannot be told apart, so
        // the frame is void, and so is this quiet as a report's start.
        mState = State::OutOfStep;
        break;
    case State::OutOfStep:
    case State::Hunting:
        mState = State::Hunting;
        break;
    }
}

void FanReportFramer::Take(std::uint8_t byte) noexcept
{
    switch (mState)
    {
    case State::OutOfStep:
        break;
    case State::Hunting:
    case State::AfterReport:
        if (byte == kReportStart)
        {
            mFrame[0] = byte;
            mFilled = 1;
            mState = State::InReport;
        }
        else if (mState == State::AfterReport)
        {
            // Reports follow each other with nothing between: out of step.
            mState = State::OutOfStep;
        }
        break;
    case State::InReport:
        mFrame[mFilled++] = byte;
        if (mFilled == kReportSize)
            mState = State::AfterReport;
        break;
    }
}

bool FanReportFramer::Take(const std::uint8_t* bytes, std::size_t count, Time after, Time by) noexcept
{
    if (count == 0)
        return true;
    const Time earliest = mTakenSinceQuiet ? mLastAfter : after;
    mTakenSinceQuiet = true;
    mLastAfter = after;
    if (by - earliest > static_cast<Time>(kQuietGapMs) * 1000)
    {
        // A quiet may lie among these bytes or just before them: what is
        // framed is void, and so is that quiet as a report's start, as for a
        // quiet seen inside a frame.
        mState = State::OutOfStep;
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        Take(bytes[i]);
    return true;
}
} // namespace Vx
