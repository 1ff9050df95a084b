// The fan controller's serial reports as the port delivers them: the input's
// bytes (at most 16) reach the line on a pseudo-terminal once the reader has
// dropped what the line held, and one report is read.  A report taken is
// five bytes of the input from a report mark 01, exactly.
#include "JuceBackend/SystemPath.h"
#include "Panel/Engine/FanControlInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// The controller's end, in packet mode: it learns of the reader's flush.
int Controller()
{
    static const int controller = [] {
        const int descriptor = ::posix_openpt(O_RDWR | O_NOCTTY);
        int packetMode = 1;
        char pattern[] = "/tmp/vx-fuzz-fan-XXXXXX";
        if (descriptor < 0 || ::grantpt(descriptor) != 0 || ::unlockpt(descriptor) != 0 ||
            ::ioctl(descriptor, TIOCPKT, &packetMode) != 0 || ::mkdtemp(pattern) == nullptr)
            std::abort();
        const std::string root = pattern;
        if (::mkdir((root + "/dev").c_str(), 0700) != 0 ||
            ::symlink(::ptsname(descriptor), (root + "/dev/ttyS1").c_str()) != 0)
            std::abort();
        Vx::SetSystemPathRoot(root);
        return descriptor;
    }();
    return controller;
}

// The reader's end, opened once through the link; the link's folder is gone
// again before the first input, so no process leaves one behind.
Vx::FanControlInterface& Reader()
{
    static Vx::FanControlInterface* const fans = [] {
        Controller();
        auto* opened = new Vx::FanControlInterface();
        const bool open = opened->Open();
        const std::string root = Vx::GetSystemPathRoot();
        if (root.rfind("/tmp/vx-fuzz-fan-", 0) != 0)
            std::abort();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        Vx::SetSystemPathRoot("");
        if (!open)
            std::abort();
        return opened;
    }();
    return *fans;
}

// Sends the bytes once the reader has flushed its input.
void SendAfterFlush(const std::uint8_t* data, std::size_t size)
{
    for (;;)
    {
        pollfd ready{Controller(), POLLIN, 0};
        if (::poll(&ready, 1, 2000) != 1)
            std::abort();
        unsigned char packet[64];
        const ssize_t got = ::read(Controller(), packet, sizeof packet);
        if (got > 0 && packet[0] != TIOCPKT_DATA && (packet[0] & TIOCPKT_FLUSHREAD) != 0)
            break;
    }
    if (size > 0 && ::write(Controller(), data, size) != static_cast<ssize_t>(size))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16)
        return 0;
    Vx::FanControlInterface& fans = Reader();

    std::thread controller(SendAfterFlush, data, size);
    std::uint32_t fan1 = 0x10000;
    std::uint32_t fan2 = 0x10000;
    const bool read = fans.ReadSpeeds(60, fan1, fan2);
    controller.join();
    if (!read)
        return 0;
    for (std::size_t i = 0; i + 4 < size; ++i)
    {
        if (data[i] == 0x01 && fan1 == data[i + 1] * 256u + data[i + 2] && fan2 == data[i + 3] * 256u + data[i + 4])
            return 0;
    }
    std::abort();
}
