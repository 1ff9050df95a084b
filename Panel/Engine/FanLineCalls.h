#pragma once

// The fan reader's calls on the controller's line once the port is open, and
// the clock it frames the line's bytes by (the fan test's pauses and its 15 s
// run on it too), each as thin as the system call it names; the code above
// makes every decision.  The device runs the implementation over the real
// calls (FanLineCalls.cpp); tests put a line of their own in its place inside
// a FanLineCalls::Scoped (sim/SimFanLine), whose clock moves only as the
// reader waits or pauses, so that when each byte arrives and when the reader
// is off the processor is the test's to say.  The clock belongs here with the
// line: a reader timing a stand-in's line on the machine's clock would frame
// by how busy the machine is.
//
// Calls give 0 or more (the count, or 1 for input waiting) on success and a
// negative error number on failure, never -1 with errno.

#include "JuceBackend/juce_linuxfb_ScopedSystemCalls.h"

#include <cstddef>
#include <cstdint>

namespace Vx
{
class FanLineCalls
{
public:
    virtual ~FanLineCalls() = default;

    // The calls in use: a scope's stand-in, else the device's own.
    static FanLineCalls& Get() { return juce::getSystemCalls<FanLineCalls>(); }
    // The device's own calls.
    static FanLineCalls& GetDeviceCalls();
    // The name the scope template asks for.
    static FanLineCalls& getDeviceCalls() { return GetDeviceCalls(); }

    using Scoped = juce::ScopedSystemCalls<FanLineCalls>;

    virtual int Close(int fd) = 0;
    virtual long Write(int fd, const void* data, std::size_t length) = 0;
    virtual long Read(int fd, void* buffer, std::size_t length) = 0;
    // tcflush(TCIOFLUSH): discards both queues.
    virtual int Flush(int fd) = 0;
    // poll(2) for input up to timeoutMs: 1 when there is some, 0 when the
    // line stayed quiet that long.
    virtual int WaitForInput(int fd, int timeoutMs) = 0;
    // clock_gettime(CLOCK_MONOTONIC) in microseconds.
    virtual std::int64_t Now() = 0;
    // usleep(3).
    virtual int Sleep(std::uint32_t microseconds) = 0;
};
} // namespace Vx
