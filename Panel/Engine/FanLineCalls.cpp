// The device's own calls: each forwards to the system call it names and turns
// -1 with errno into a negative error number.  Nothing else happens here.

#include "Panel/Engine/FanLineCalls.h"

#include "VxFramework/ObjectBase/NoDestructor.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace Vx
{
namespace
{
long ResultOf(long result)
{
    return result < 0 ? -errno : result;
}

class KernelFanLineCalls final : public FanLineCalls
{
public:
    int Close(int fd) override { return static_cast<int>(ResultOf(::close(fd))); }

    long Write(int fd, const void* data, std::size_t length) override { return ResultOf(::write(fd, data, length)); }

    long Read(int fd, void* buffer, std::size_t length) override { return ResultOf(::read(fd, buffer, length)); }

    int Flush(int fd) override { return static_cast<int>(ResultOf(::tcflush(fd, TCIOFLUSH))); }

    int WaitForInput(int fd, int timeoutMs) override
    {
        pollfd wait{fd, POLLIN, 0};
        return static_cast<int>(ResultOf(::poll(&wait, 1, timeoutMs)));
    }

    std::int64_t Now() override
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }

    int Sleep(std::uint32_t microseconds) override { return static_cast<int>(ResultOf(::usleep(microseconds))); }
};
} // namespace

FanLineCalls& FanLineCalls::GetDeviceCalls()
{
    static NoDestructor<KernelFanLineCalls> calls;
    return *calls;
}
} // namespace Vx
