#pragma once

// The fan controller behind the device's serial port, on a pseudo-terminal:
// the product opens the terminal end (a link at /dev/ttyS1 of the simulated
// tree leads to it) and a thread of the controller plays the other end.  It
// takes speed commands 00 ss and reports 01 f1 f1 f2 f2 (both fans' RPM,
// high byte first) unasked every 100 ms: 4700 RPM at ss = 255, in
// proportion below.  Tests make it stay silent, send garbage before a report,
// cut reports short or split them, or keep a fan stuck at one speed; or turn
// its reports off and send bytes of their own.
//
// It also stands behind the fan reader's line seam (Vx::FanLineCalls, put in
// place with a FanLineCalls::Scoped): the calls go to the system as the
// device's own do, and on demand the reader's waits are held off the line
// across the controller's pauses, as a busy processor holds a thread off.

#include "Panel/Engine/FanLineCalls.h"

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

class SimFanController final : public Vx::FanLineCalls
{
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr int fullSpeedRpm = 4700;

    /** Opens the pseudo-terminal pair and starts the controller; the terminal
        end is raw until the product sets its line up. */
    SimFanController();
    ~SimFanController() override;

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
        /** This many times (below 0: every time) the reader's wait is held
            until the next report has begun, once the reader took all the
            line held: between whole reports, or inside a split one three
            quarters into its pause.  The reader sleeps through the pause
            (and the rest of a split report) and finds what came meanwhile
            all at once. */
        int holdReaderAcrossPauses = 0;
    };

    void setFaults (const Faults& faults);

    /** Fan 2 runs this share of fan 1's speed (default 1). */
    void setFan2Ratio (double ratio);

    /** Stops (false) or resumes the reports; the test's own bytes go out
        with send. */
    void setReporting (bool on);
    bool send (const Bytes& bytes);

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

    //==========================================================================
    // The fan line seam: the system's calls, the reader's waits held off on
    // demand (Faults::holdReaderAcrossPauses).
    int Close (int fd) override;
    long Write (int fd, const void* data, size_t length) override;
    long Read (int fd, void* buffer, size_t length) override;
    int Flush (int fd) override;
    int WaitForInput (int fd, int timeoutMs) override;

    /** How many of the reader's waits were held. */
    int getReaderHolds() const;

    /** How many times the reader flushed the line (after the flush returned):
        what the controller sends from then on is there for it to read. */
    int getReaderFlushes() const;
    /** Waits until the reader flushed the line count times in all; false
        when limit passes first. */
    bool waitForReaderFlushes (int count, std::chrono::milliseconds limit = std::chrono::seconds (5)) const;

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
    bool reporting = true;
    bool stopping = false;
    int speedByte = 0;
    bool commandStarted = false;
    Bytes received;
    std::vector<int> speedCommands;

    // The reports whose first write went out, and whether the last of them
    // waits for its second write; three quarters into that pause.
    uint64_t reportsBegun = 0;
    bool inSplitPause = false;
    std::chrono::steady_clock::time_point holdReaderFrom;
    // The last report inside which the reader was held, and how often it was.
    uint64_t heldInReport = 0;
    int readerHolds = 0;
    int readerFlushes = 0;

    std::thread thread;
};

} // namespace Sim
