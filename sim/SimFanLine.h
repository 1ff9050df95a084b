#pragma once

// The fan controller's line as the fan reader sees it, on a clock the test
// drives, behind the fan line seam (Vx::FanLineCalls, put in place with a
// FanLineCalls::Scoped): no thread, no descriptor, no sleeping.  The test says
// when each run of bytes reaches the line and when the reader is held off the
// processor; the clock moves only while the reader waits or sleeps, so a read
// goes the same way on any machine, however busy, and ends at a moment the
// test can name to the microsecond.
//
// The model, in microseconds of the line's clock:
//  - A run of bytes arrives whole at its moment.  On the wire a byte takes
//    87 us at 115200 baud (byteTime): a run per byte shows that.
//  - WaitForInput returns at once when something arrived by now, else at the
//    first arrival within its timeout (1), else at the timeout (0), and the
//    clock moves there.
//  - A hold that begins by the moment the wait would return and ends after
//    now keeps the reader off the processor: the wait returns at the hold's
//    end (that of the last hold it runs into), with the readiness as of the
//    moment the poll returned, as a descheduled thread sees it.  The
//    reader's other calls take no time, so holds start at a wait or a sleep.
//  - Read hands what arrived by now, oldest first, up to its length; with
//    nothing there it gives 0 at once (the reader reads only after a wait
//    said there is input).  Flush drops what arrived by now.  Sleep moves the
//    clock on, held as a wait is.  Write records the bytes.  Close gives the
//    descriptor to the device's own calls: the port was opened outside the
//    seam, and is the product's.
//  - From a hang-up on, a wait returns 1 at once and a read gives 0 once
//    the bytes before it are read, as on a terminal whose other end closed.
//
// A reader that kept waiting without the clock moving would never see its
// time run out here, as it would on the device: past a million waits at one
// moment, and for a wait that nothing could ever end, the wait fails
// (-EDEADLK) rather than hang the test.  Use from one thread at a time: set
// the line up before the reader starts, look at it after it ended.

#include "Panel/Engine/FanLineCalls.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace Sim
{

class SimFanLine final : public Vx::FanLineCalls
{
public:
    using Time = std::int64_t;
    using Bytes = std::vector<uint8_t>;

    /** One byte on the wire at 115200 baud, 10 bits with start and stop. */
    static constexpr Time byteTime = 87;

    /** The clock starts at start, where the reader first looks. */
    explicit SimFanLine (Time start = 0) : clock (start), lastWaitAt (start) {}

    /** The bytes reach the line at once at the moment at; before the clock's
        start they were waiting when the reader first looked. */
    void arrive (Time at, Bytes bytes);

    /** The reader is off the processor from from until to; throws
        std::invalid_argument for a hold that ends before it begins. */
    void holdReader (Time from, Time to);

    /** The controller's end of the line goes away at the moment at. */
    void hangUp (Time at);

    Time now() const noexcept { return clock; }

    /** Every byte the product wrote, in order. */
    const Bytes& getWritten() const noexcept { return written; }

    //==========================================================================
    int Close (int fd) override;
    long Write (int fd, const void* data, size_t length) override;
    long Read (int fd, void* buffer, size_t length) override;
    int Flush (int fd) override;
    int WaitForInput (int fd, int timeoutMs) override;
    std::int64_t Now() override { return clock; }
    int Sleep (std::uint32_t microseconds) override;

private:
    struct Run
    {
        Time at;
        Bytes bytes;
        size_t taken = 0;
    };

    struct Hold
    {
        Time from;
        Time to;
    };

    bool hasInputBy (Time moment) const;
    // The clock moves to where a reader blocked until moment runs again.
    void resumeAfter (Time moment);

    Time clock;
    // Not yet read or dropped, by arrival; ties in the order given.
    std::deque<Run> runs;
    // By their start.
    std::vector<Hold> holds;
    std::optional<Time> hungUpAt;
    Bytes written;

    Time lastWaitAt;
    int waitsAtOneMoment = 0;
};

} // namespace Sim
