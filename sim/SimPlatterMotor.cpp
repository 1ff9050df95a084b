/*
 * Simulates the platter motor. The board's channel listener feeds received, which records each
 * command under the motor's own mutex. A thread of its own wakes every report interval, works out
 * the position from the time since the start, and sends it back through the board. Both threads
 * share all the state, the trace file included, under that one mutex, and the report thread lets
 * go of it around each send. The destructor removes the listener before it stops and joins the
 * thread, so no command arrives during teardown, and then it closes any trace.
 */
#include "sim/SimPlatterMotor.h"

#include <cstdio>
#include <utility>

namespace Sim
{

namespace
{
    constexpr uint8_t controlChange = 0xb0;
    constexpr uint8_t start = 0x41, stop = 0x42, speedCommand = 0x45, directionCommand = 0x46;
    constexpr uint8_t parameterAHighCommand = 0x69, parameterALowCommand = 0x49;
    constexpr uint8_t parameterBHighCommand = 0x6a, parameterBLowCommand = 0x4a;
    constexpr uint8_t positionHigh = 0x11, positionLow = 0x31;
    constexpr auto reportInterval = std::chrono::milliseconds (10);

    // C++ % keeps the sign of the dividend, so the range is added before the second %: wrap (-1)
    // is ((-1 % 16384) + 16384) % 16384 = 16383, and wrap (16390) is 6.
    int wrap (long long position)
    {
        const auto range = (long long) SimPlatterMotor::positionRange;
        return (int) (((position % range) + range) % range);
    }
} // namespace

SimPlatterMotor::SimPlatterMotor (SimControllerBoard& b) : board (b)
{
    // The listener is set before the thread starts, so a command that arrives at once is already
    // recorded when the first tick reads the state.
    board.setChannelMessageListener ([this] (const SimControllerBoard::Bytes& message)
                                     { received (message); });
    thread = std::thread ([this]
                          { run(); });
}

SimPlatterMotor::~SimPlatterMotor()
{
    // The listener goes first, so the board can no longer call received on an object that is being
    // torn down.
    board.setChannelMessageListener ({});

    {
        const std::lock_guard<std::mutex> sl (lock);
        // Set under the lock so that the report thread's wait predicate sees it. Without the lock
        // the notify below could slip in before that thread waits.
        stopping = true;
    }

    changed.notify_all();
    thread.join();
    // Closes any trace file. The thread is joined by now, so nothing else can write to it.
    traceTo ({});
}

bool SimPlatterMotor::traceTo (const std::filesystem::path& file)
{
    std::FILE* opened = nullptr;

    if (! file.empty())
    {
        // The file is opened outside the lock. On failure the current trace stays as it was.
        opened = std::fopen (file.c_str(), "a");

        if (opened == nullptr)
            return false;

        // Whole lines reach the file at once: a run that ends badly keeps its trace.
        std::setvbuf (opened, nullptr, _IOLBF, 0);
    }

    std::FILE* previous = nullptr;

    {
        const std::lock_guard<std::mutex> sl (lock);
        // Only the swap needs the lock. The old file is closed after it, so the report thread
        // never writes to a closed FILE.
        previous = std::exchange (traceFile, opened);
    }

    if (previous != nullptr)
        std::fclose (previous);

    return true;
}

void SimPlatterMotor::trace (std::chrono::steady_clock::time_point at, const char* text)
{
    if (traceFile == nullptr)
        return;

    // Microseconds since the steady clock's epoch, printed as milliseconds with three decimals:
    // 1234567 us gives "1234.567".
    const auto us = std::chrono::duration_cast<std::chrono::microseconds> (at.time_since_epoch()).count();
    std::fprintf (traceFile, "%lld.%03lld %s\n", (long long) (us / 1000), (long long) (us % 1000), text);
}

void SimPlatterMotor::setFaults (const Faults& newFaults)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Takes effect at the next tick and the next stop, because positionAt and run read the faults
    // each time.
    faults = newFaults;
}

void SimPlatterMotor::setStartPosition (int position)
{
    const std::lock_guard<std::mutex> sl (lock);
    // positionAt counts from startPosition, so a call while the motor runs moves the reported
    // position at once.
    startPosition = wrap (position);
}

bool SimPlatterMotor::isRunning() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return running;
}

int SimPlatterMotor::getDirection() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return direction;
}

int SimPlatterMotor::getSpeed() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return speed;
}

int SimPlatterMotor::getParameterA() const
{
    const std::lock_guard<std::mutex> sl (lock);
    // A 14-bit value from two 7-bit halves: high 3 and low 5 give 3 * 128 + 5 = 389. It stays -1
    // until both halves have arrived.
    return parameterAHigh < 0 || parameterALow < 0 ? -1 : parameterAHigh * 128 + parameterALow;
}

int SimPlatterMotor::getParameterB() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return parameterBHigh < 0 || parameterBLow < 0 ? -1 : parameterBHigh * 128 + parameterBLow;
}

int SimPlatterMotor::getNumStarts() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numStarts;
}

int SimPlatterMotor::getNumStops() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numStops;
}

int SimPlatterMotor::getNumReports() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return numReports;
}

// Under the board's lock.
void SimPlatterMotor::received (const SimControllerBoard::Bytes& message)
{
    // Only three-byte control changes on channel 1 are taken. Anything else is ignored and is not
    // traced.
    if (message.size() != 3 || message[0] != controlChange)
        return;

    const auto value = message[2];
    const std::lock_guard<std::mutex> sl (lock);

    switch (message[1])
    {
        case start:
            // A start while running keeps the original start time, so the position does not jump,
            // but it is still counted.
            if (! running)
            {
                running = true;
                startTime = std::chrono::steady_clock::now();
                // The step-back fault then counts from where this run begins.
                lastReported = startPosition;
            }
            ++numStarts;
            break;
        case stop:
            if (running)
                startPosition = positionAt (std::chrono::steady_clock::now());
            running = false;
            ++numStops;
            break;
        case speedCommand:
            speed = value;
            break;
        case directionCommand:
            direction = value;
            break;
        case parameterAHighCommand:
            parameterAHigh = value;
            break;
        case parameterALowCommand:
            parameterALow = value;
            break;
        case parameterBHighCommand:
            parameterBHigh = value;
            break;
        case parameterBLowCommand:
            parameterBLow = value;
            break;
        default:
            // Other controller numbers are neither traced nor signalled.
            return;
    }

    if (traceFile != nullptr)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "command %02X %02X %02X", message[0], message[1], value);
        trace (std::chrono::steady_clock::now(), text);
    }

    changed.notify_all();
}

int SimPlatterMotor::positionAt (std::chrono::steady_clock::time_point now) const
{
    // Any speed other than 1 turns at the 33 1/3 RPM rate. A fault rate replaces both rates, and a
    // negative one makes the travel negative.
    int rate = speed == 1 ? countsPerSecond45 : countsPerSecond33;

    if (faults.countsPerSecond.has_value())
        rate = *faults.countsPerSecond;

    // The fault flips whatever direction was commanded: direction 1 with wrongDirection turns
    // forward.
    const bool backwards = (direction == 1) != faults.wrongDirection;
    const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds> (now - startTime).count();
    // Integer division truncates. At 2000 counts a second, 1.5 s (1500000 us) gives 3000 counts,
    // so a start at 16000 forward reports wrap (19000) = 2616.
    const auto travelled = (long long) rate * elapsedUs / 1000000;
    return wrap (startPosition + (backwards ? -travelled : travelled));
}

void SimPlatterMotor::run()
{
    std::unique_lock<std::mutex> sl (lock);
    // The first deadline is now, so the first pass through the loop does not wait.
    auto next = std::chrono::steady_clock::now();

    for (;;)
    {
        // Wakes at the deadline or on stopping. Other notifications fail the predicate and go back
        // to waiting.
        changed.wait_until (sl, next, [this]
                            { return stopping; });

        if (stopping)
            return;

        next += reportInterval;
        const auto now = std::chrono::steady_clock::now();

        if (next < now)
            next = now + reportInterval;

        // The ticks go on while the motor is stopped or silent, but no report is counted or sent.
        if (! running || faults.silent)
            continue;

        ++numReports;
        int position = positionAt (now);

        // With stepBackEvery 5, reports 5, 10, 15 and so on are one count below the previous
        // report, wrapping 0 to 16383.
        if (faults.stepBackEvery > 0 && numReports % faults.stepBackEvery == 0)
            position = wrap (lastReported - 1);

        lastReported = position;
        if (traceFile != nullptr)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "report %d", position);
            trace (now, text);
        }

        // The board's listener takes the board's lock under the sequencer's:
        // never send while holding this one, which that listener takes.
        sl.unlock();
        // The position goes out as two 7-bit halves: 1000 is sent as high 7 (1000 >> 7) and low
        // 104 (1000 & 0x7f), and 7 * 128 + 104 = 1000.
        board.send ({ controlChange, positionHigh, (uint8_t) ((position >> 7) & 0x7f) });
        board.send ({ controlChange, positionLow, (uint8_t) (position & 0x7f) });
        // Relocked before the next wait, whose predicate checks stopping first, so a destructor
        // that ran during the send is seen.
        sl.lock();
    }
}

} // namespace Sim
