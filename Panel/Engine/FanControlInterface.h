#pragma once

#include <cstddef>
#include <cstdint>

namespace Vx
{
// The fan controller on the serial port /dev/ttyS1: the speed command 00 ss
// (ss = 0 ... 255) and the report 01 f1 f1 f2 f2 (both fans' RPM, high byte
// first), which the controller sends unasked.  The line runs at 115200 8N1,
// raw; a read returns once a byte is there or empty after 0.5 s.
class FanControlInterface
{
public:
    // The port's system path (reached through the path seam).
    static const char* const kPortPath;

    FanControlInterface() = default;
    ~FanControlInterface();
    FanControlInterface(const FanControlInterface&) = delete;
    FanControlInterface& operator=(const FanControlInterface&) = delete;

    // Opens and sets up the port; false (closed) when either fails, and for
    // a file that is no terminal.
    bool Open();
    void Close();
    bool IsOpen() const noexcept { return mDescriptor >= 0; }

    // Sends 00 ss: a fraction below 0 stops the fans, one above 0 runs them
    // at 30 % or more, above 1 at full speed.  False when the port is closed,
    // the write fails, or the fraction is no number (nothing is written).
    bool SetSpeed(double fraction);
    // Drops what the line holds, then waits up to about timeoutMs (plus one
    // read's 0.5 s) for one whole report; false when none came in time.
    bool ReadSpeeds(std::uint32_t timeoutMs, std::uint32_t& fan1, std::uint32_t& fan2);

    // The system calls on a descriptor, as the controller's line needs them.
    static int CloseDescriptor(int descriptor);
    static long WriteDescriptor(int descriptor, const void* data, std::size_t length);
    static long ReadDescriptor(int descriptor, void* buffer, std::size_t length);
    // Discards both queues.
    static int FlushDescriptor(int descriptor);

private:
    static int OpenPort();

    int mDescriptor = -1;
};
} // namespace Vx
