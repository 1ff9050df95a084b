#pragma once

// The platter motor of a simulated controller board: it takes the motor's
// control changes on channel 1 (direction B0 46, speed B0 45, parameters
// B0 69/49 and B0 6A/4A, start B0 41, stop B0 42) and, while started, reports
// the platter position every 10 ms as B0 11 mm, B0 31 ll: 2000 counts a
// second at 33 1/3 RPM and 2700 at 45, in the commanded direction, wrapping
// at 16384 (3600 counts a turn).  The position follows the time since the
// start, so a late tick does not slow the platter down.  Tests make it turn
// at another rate or the other way, stay silent, or step back a count now
// and then.  A trace, when asked for, lists each command and each report
// with its time.

#include "sim/SimControllerBoard.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace Sim
{

class SimPlatterMotor
{
public:
    static constexpr int positionRange = 16384;
    static constexpr int countsPerSecond33 = 2000;
    static constexpr int countsPerSecond45 = 2700;

    /** Listens to the board's channel messages until it is destroyed. */
    explicit SimPlatterMotor (SimControllerBoard& board);
    ~SimPlatterMotor();

    SimPlatterMotor (const SimPlatterMotor&) = delete;
    SimPlatterMotor& operator= (const SimPlatterMotor&) = delete;

    //==========================================================================
    struct Faults
    {
        /** Counts a second instead of the commanded speed's (negative turns backwards). */
        std::optional<int> countsPerSecond;
        /** Turns against the commanded direction. */
        bool wrongDirection = false;
        /** Started, but reports nothing. */
        bool silent = false;
        /** Every n-th report is one count behind the one before it (0: never). */
        int stepBackEvery = 0;
    };

    void setFaults (const Faults& faults);

    /** Where a started motor begins (0 ... 16383). */
    void setStartPosition (int position);

    /** Appends a line for each command taken and each report sent to the
        file, from now on: the steady clock's milliseconds (the clock of the
        application's MIDI time stamps), then "command B0 41 00" or "report
        <position>".  An empty path ends the trace; false when the file
        cannot be opened. */
    bool traceTo (const std::filesystem::path& file);

    //==========================================================================
    bool isRunning() const;
    /** 0 forward, 1 reverse; 0 33 1/3 RPM, 1 45 RPM; as last commanded. */
    int getDirection() const;
    int getSpeed() const;
    /** The 14-bit parameters as last commanded (-1 before any). */
    int getParameterA() const;
    int getParameterB() const;
    int getNumStarts() const;
    int getNumStops() const;
    int getNumReports() const;

private:
    void received (const SimControllerBoard::Bytes& message);
    void run();
    int positionAt (std::chrono::steady_clock::time_point now) const;
    // Under the lock.
    void trace (std::chrono::steady_clock::time_point at, const char* text);

    SimControllerBoard& board;

    mutable std::mutex lock;
    std::condition_variable changed;
    Faults faults;
    int direction = 0, speed = 0;
    int parameterAHigh = -1, parameterALow = -1, parameterBHigh = -1, parameterBLow = -1;
    bool running = false;
    bool stopping = false;
    int startPosition = 0;
    int lastReported = 0;
    int numStarts = 0, numStops = 0, numReports = 0;
    std::chrono::steady_clock::time_point startTime;
    std::FILE* traceFile = nullptr;

    std::thread thread;
};

} // namespace Sim
