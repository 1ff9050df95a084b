/*
 * Simulates a serial line on a virtual clock in microseconds. Tests schedule runs of bytes to
 * arrive at set times, spans during which the reader is held, and a hang-up. The reader's Read,
 * WaitForInput and Sleep see only what has arrived by the clock, and they move the clock forward
 * instead of waiting. Bytes the reader writes are only collected.
 */
#include "sim/SimFanLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Sim
{

namespace
{
    // Far more than any reader's calls at one moment: each wait that finds
    // nothing moves the clock, and each that finds input is followed by a
    // read that takes it.
    constexpr int mostWaitsAtOneMoment = 1000000;
} // namespace

void SimFanLine::arrive (Time at, Bytes bytes)
{
    // upper_bound keeps runs sorted by arrival, with runs at the same time in the order they were
    // added.
    const auto later = std::upper_bound (runs.begin(), runs.end(), at, [] (Time t, const Run& run)
                                         { return t < run.at; });
    runs.insert (later, Run { at, std::move (bytes) });
}

void SimFanLine::holdReader (Time from, Time to)
{
    if (to < from)
        throw std::invalid_argument ("SimFanLine::holdReader: the hold ends at " + std::to_string (to)
                                     + " us, before it begins at " + std::to_string (from) + " us");

    const auto later = std::upper_bound (holds.begin(), holds.end(), from, [] (Time t, const Hold& hold)
                                         { return t < hold.from; });
    holds.insert (later, Hold { from, to });
}

void SimFanLine::hangUp (Time at)
{
    // Only the earliest hang-up counts.
    hungUpAt = hungUpAt.has_value() ? std::min (*hungUpAt, at) : at;
}

bool SimFanLine::hasInputBy (Time moment) const
{
    return ! runs.empty() && runs.front().at <= moment;
}

void SimFanLine::resumeAfter (Time moment)
{
    auto resumes = moment;

    // A hold counts only if it has not already ended and begins by the resume time. Each hold that
    // counts can push that time later. With the clock at 0, a move to 50 and holds 40–120 and
    // 100–200, the clock resumes at 200.
    for (const auto& hold : holds)
        if (hold.to > clock && hold.from <= resumes)
            resumes = std::max (resumes, hold.to);

    clock = resumes;
}

//==============================================================================
int SimFanLine::Close (int fd)
{
    // Close is forwarded to the device calls.
    return Vx::FanLineCalls::GetDeviceCalls().Close (fd);
}

long SimFanLine::Write (int, const void* data, size_t length)
{
    if (data == nullptr && length > 0)
        return -EFAULT;

    const auto* bytes = static_cast<const uint8_t*> (data);
    written.insert (written.end(), bytes, bytes + length);
    return (long) length;
}

long SimFanLine::Read (int, void* buffer, size_t length)
{
    if (buffer == nullptr && length > 0)
        return -EFAULT;

    auto* out = static_cast<uint8_t*> (buffer);
    size_t got = 0;

    // One read can span several arrived runs. A run left part-taken keeps its offset, and a read
    // with nothing arrived returns 0 at once.
    while (got < length && hasInputBy (clock))
    {
        auto& run = runs.front();
        const auto count = std::min (length - got, run.bytes.size() - run.taken);
        std::memcpy (out + got, run.bytes.data() + run.taken, count);
        got += count;
        run.taken += count;

        if (run.taken == run.bytes.size())
            runs.pop_front();
    }

    return (long) got;
}

int SimFanLine::Flush (int)
{
    // Whole arrived runs are dropped, including a part-taken one. Runs still due later stay.
    while (hasInputBy (clock))
        runs.pop_front();

    return 0;
}

int SimFanLine::WaitForInput (int, int timeoutMs)
{
    if (clock != lastWaitAt)
    {
        lastWaitAt = clock;
        waitsAtOneMoment = 0;
    }

    // A reader that keeps waiting without the clock moving gets -EDEADLK instead of spinning
    // forever.
    if (++waitsAtOneMoment > mostWaitsAtOneMoment)
        return -EDEADLK;

    if (hasInputBy (clock) || (hungUpAt.has_value() && *hungUpAt <= clock))
        return 1;

    // The first thing that ends the wait: an arrival or the hang-up.
    std::optional<Time> next;

    if (! runs.empty())
        next = runs.front().at;

    if (hungUpAt.has_value())
        next = next.has_value() ? std::min (*next, *hungUpAt) : *hungUpAt;

    if (timeoutMs < 0)
    {
        // An endless wait with nothing scheduled would never end.
        if (! next.has_value())
            return -EDEADLK;

        resumeAfter (*next);
        return 1;
    }

    // With the clock at 1000 and a timeout of 5 ms, the wait ends by 6000. An arrival at 4000
    // resumes there and returns 1; one at 7000 leaves the clock at 6000 and returns 0. A hold can
    // push either later.
    const auto timeout = clock + (Time) timeoutMs * 1000;
    const bool ready = next.has_value() && *next <= timeout;
    resumeAfter (ready ? *next : timeout);
    return ready ? 1 : 0;
}

int SimFanLine::Sleep (std::uint32_t microseconds)
{
    resumeAfter (clock + (Time) microseconds);
    return 0;
}

} // namespace Sim
