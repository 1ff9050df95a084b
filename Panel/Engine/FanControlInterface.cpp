#include "Panel/Engine/FanControlInterface.h"

#include "JuceBackend/SystemPath.h"
#include "VxFramework/Utilities/Threading/Thread.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace Vx
{
namespace
{
constexpr unsigned char kSpeedCommand = 0x00;
constexpr unsigned char kSpeedReport = 0x01;
constexpr std::size_t kReportSize = 5;
// A fan below this runs unreliably: it is stopped or runs at this much.
constexpr double kMinimumRunningFraction = 0.3;
constexpr std::uint32_t kPollPauseMicroseconds = 20000;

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

void SleepMicroseconds(std::uint32_t microseconds)
{
    usleep(microseconds);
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
        CloseDescriptor(descriptor);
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
        CloseDescriptor(mDescriptor);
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
    return WriteDescriptor(mDescriptor, command, sizeof(command)) >= 0;
}

bool FanControlInterface::ReadSpeeds(std::uint32_t timeoutMs, std::uint32_t& fan1, std::uint32_t& fan2)
{
    if (mDescriptor < 0)
        return false;
    // A report already waiting may be old: only a fresh one counts.
    FlushDescriptor(mDescriptor);

    Stopwatch stopwatch;
    stopwatch.Start();
    const std::int64_t limit = static_cast<std::int64_t>(timeoutMs) * 1000;

    unsigned char report[kReportSize] = {0xFF};
    long got = ReadDescriptor(mDescriptor, report, 1);
    while (stopwatch.GetElapsedMicroseconds() < limit && report[0] != kSpeedReport)
    {
        SleepMicroseconds(kPollPauseMicroseconds);
        got = ReadDescriptor(mDescriptor, report, 1);
    }
    if (got != 1 || report[0] != kSpeedReport)
        return false;

    std::size_t remaining = kReportSize - 1;
    while (stopwatch.GetElapsedMicroseconds() < limit && remaining > 0)
    {
        SleepMicroseconds(kPollPauseMicroseconds);
        const long read = ReadDescriptor(mDescriptor, report + (kReportSize - remaining), remaining);
        if (read > 0)
            remaining -= static_cast<std::size_t>(read);
    }
    if (remaining > 0)
        return false;

    fan1 = report[1] * 256u + report[2];
    fan2 = report[3] * 256u + report[4];
    return true;
}

int FanControlInterface::CloseDescriptor(int descriptor)
{
    return close(descriptor);
}

long FanControlInterface::WriteDescriptor(int descriptor, const void* data, std::size_t length)
{
    return static_cast<long>(write(descriptor, data, length));
}

long FanControlInterface::ReadDescriptor(int descriptor, void* buffer, std::size_t length)
{
    return static_cast<long>(read(descriptor, buffer, length));
}

int FanControlInterface::FlushDescriptor(int descriptor)
{
    return tcflush(descriptor, TCIOFLUSH);
}
} // namespace Vx
