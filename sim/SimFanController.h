#pragma once

// The fan controller behind the device's serial port, on a pseudo-terminal:
// the product opens the terminal end (a link at /dev/ttyS1 of the simulated
// tree leads to it) and a thread of the controller plays the other end.  It
// takes speed commands 00 ss and reports 01 f1 f1 f2 f2 (both fans' RPM,
// high byte first) unasked every 100 ms: 4700 RPM at ss = 255, in
// proportion below.  Tests make it stay silent, send garbage before a report,
// cut reports short or split them, or keep a fan stuck at one speed.  It runs
// on the machine's clock; a test that says when each byte reaches the reader
// puts sim/SimFanLine behind the fan line seam instead.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Sim
{

class SimFanController final
{
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr int fullSpeedRpm = 4700;

    /** Opens the pseudo-terminal pair and starts the controller; the terminal
        end is raw until the product sets its line up. */
    SimFanController();
    ~SimFanController();

    SimFanController (const SimFanController&) = delete;
    SimFanController& operator= (const SimFanController&) = delete;

    /** False when no pseudo-terminal could be opened (then it does nothing). */
    bool isOpen() const noexcept { return master >= 0; }

    /** The terminal end, /dev/pts/<n>. */
    const std::string& getTerminalPath() const noexcept { return terminalPath; }

    /** Puts a link to the terminal end at root + "/dev/ttyS1"; false when
        it cannot. */
    bool linkInto (const std::string& root) const;

    //==========================================================================
    struct Faults
    {
        /** No reports at all. */
        bool silent = false;
        /** Sent before every report. */
        Bytes garbage;
        /** Only this many bytes of each report (0 ... 4). */
        std::optional<int> cutReportsTo;
        /** Each report in two writes this far apart, the first of
            splitReportsAt bytes (1 ... 4). */
        std::optional<std::chrono::milliseconds> splitReportsBy;
        int splitReportsAt = 2;
        /** Fan 1 reports this speed whatever it is told; fan 2 this one
            whatever fan 1 does. */
        std::optional<int> fan1StuckAt;
        std::optional<int> fan2StuckAt;
    };

    void setFaults (const Faults& faults);

    /** Fan 2 runs this share of fan 1's speed (default 1). */
    void setFan2Ratio (double ratio);

    /** Waits until the terminal end has nothing left to read (the product
        took it or flushed it); false when limit passes first. */
    bool waitUntilDrained (std::chrono::milliseconds limit = std::chrono::seconds (2)) const;

    //==========================================================================
    /** Every byte the product wrote, in order. */
    Bytes getReceivedBytes() const;
    /** The speed bytes of the commands taken so far. */
    std::vector<int> getSpeedCommands() const;
    /** Waits for at least count commands; false when limit passes first. */
    bool waitForSpeedCommands (size_t count, std::chrono::milliseconds limit = std::chrono::seconds (5)) const;

    int getFan1Rpm() const;

private:
    void run();
    void takeByte (uint8_t byte);
    Bytes makeReport() const;

    int master = -1;
    int keepOpen = -1; // a terminal-end descriptor that keeps the line up
    std::string terminalPath;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    Faults faults;
    double fan2Ratio = 1.0;
    bool stopping = false;
    int speedByte = 0;
    bool commandStarted = false;
    Bytes received;
    std::vector<int> speedCommands;

    std::thread thread;
};

} // namespace Sim
