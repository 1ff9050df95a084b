/*
 * Plays the fan controller on a pseudo-terminal. The constructor opens the pair, makes the
 * terminal end raw and holds it open, then starts a thread on the master end. That thread polls
 * for the product's bytes, turns each 00 ss pair into a speed command and, every 100 ms, writes a
 * report shaped by the current faults. Test calls and the thread share the received bytes, the
 * commands, the faults and the speed under one mutex. The thread gives up the mutex while it
 * polls, reads, writes or sleeps, so test calls wait only for the bookkeeping.
 */
#include "sim/SimFanController.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Sim
{

namespace
{
    constexpr uint8_t speedCommand = 0x00;
    constexpr uint8_t speedReport = 0x01;
    constexpr auto reportInterval = std::chrono::milliseconds (100);

    // Each piece goes out in a single write and is never retried. Because the master end is
    // non-blocking, a full terminal buffer drops the rest of the piece.
    void writeAll (int descriptor, const SimFanController::Bytes& bytes)
    {
        // Nobody may be reading: what does not fit is lost, as on a wire.
        if (! bytes.empty())
            (void) ::write (descriptor, bytes.data(), bytes.size());
    }
} // namespace

SimFanController::SimFanController()
{
    master = posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);

    if (master < 0)
        return;

    if (grantpt (master) != 0 || unlockpt (master) != 0)
    {
        ::close (master);
        master = -1;
        return;
    }

    char name[128] = {};

    if (ptsname_r (master, name, sizeof (name)) != 0)
    {
        ::close (master);
        master = -1;
        return;
    }

    terminalPath = name;

    // Held open so that the line stays up while the product's port is closed;
    // raw, so that nothing is echoed back before the product sets it up.
    keepOpen = ::open (name, O_RDWR | O_NOCTTY | O_CLOEXEC);

    if (keepOpen >= 0)
    {
        termios settings {};

        if (tcgetattr (keepOpen, &settings) == 0)
        {
            cfmakeraw (&settings);
            tcsetattr (keepOpen, TCSANOW, &settings);
        }
    }

    // Without this flag, a write into a terminal buffer that nobody drains would block the thread.
    fcntl (master, F_SETFL, fcntl (master, F_GETFL) | O_NONBLOCK);
    thread = std::thread ([this]
                          { run(); });
}

SimFanController::~SimFanController()
{
    // The thread must end before the descriptors close, so that it never polls or writes a closed
    // master.
    if (thread.joinable())
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            stopping = true;
        }

        changed.notify_all();
        thread.join();
    }

    if (keepOpen >= 0)
        ::close (keepOpen);

    if (master >= 0)
        ::close (master);
}

bool SimFanController::linkInto (const std::string& root) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path link = fs::path (root) / "dev" / "ttyS1";
    fs::create_directories (link.parent_path(), error);
    // The old link goes first, because create_symlink fails on an existing path. Each call resets
    // error, so only the symlink's outcome decides the result.
    fs::remove (link, error);
    fs::create_symlink (terminalPath, link, error);
    return ! error && isOpen();
}

void SimFanController::setFaults (const Faults& newFaults)
{
    const std::lock_guard<std::mutex> sl (lock);
    faults = newFaults;
}

void SimFanController::setFan2Ratio (double ratio)
{
    const std::lock_guard<std::mutex> sl (lock);
    fan2Ratio = ratio;
}

bool SimFanController::waitUntilDrained (std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    for (;;)
    {
        int queued = 0;

        // FIONREAD on the kept terminal-end descriptor counts the bytes queued for the product's
        // side. Without that descriptor, draining cannot be judged.
        if (keepOpen < 0 || ioctl (keepOpen, FIONREAD, &queued) != 0)
            return false;

        if (queued == 0)
            return true;

        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

SimFanController::Bytes SimFanController::getReceivedBytes() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return received;
}

std::vector<int> SimFanController::getSpeedCommands() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return speedCommands;
}

bool SimFanController::waitForSpeedCommands (size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> sl (lock);
    return changed.wait_for (sl, limit, [&]
                             { return speedCommands.size() >= count; });
}

int SimFanController::getFan1Rpm() const
{
    const std::lock_guard<std::mutex> sl (lock);
    // Same formula as the report: speed byte 128 gives 4700 * 128 / 255 = 2359 RPM, with integer
    // division.
    return faults.fan1StuckAt.value_or (fullSpeedRpm * speedByte / 255);
}

// Under the lock.
void SimFanController::takeByte (uint8_t byte)
{
    received.push_back (byte);

    // The byte after a 00 is always a speed byte, even if it is 00 itself: 00 00 sets speed 0, and
    // only the next 00 starts a new command. Bytes outside a command are only recorded.
    if (commandStarted)
    {
        commandStarted = false;
        speedByte = byte;
        speedCommands.push_back (byte);
        changed.notify_all();
    }
    else if (byte == speedCommand)
    {
        commandStarted = true;
    }
}

// Under the lock.
SimFanController::Bytes SimFanController::makeReport() const
{
    // With fan1 2359 and ratio 0.5, fan2 is (int) 1179.5 = 1179. 2359 is sent high byte first as
    // 09 37.
    const int fan1 = faults.fan1StuckAt.value_or (fullSpeedRpm * speedByte / 255);
    const int fan2 = faults.fan2StuckAt.value_or ((int) (fan1 * fan2Ratio));
    Bytes report { speedReport, (uint8_t) (fan1 >> 8), (uint8_t) fan1, (uint8_t) (fan2 >> 8), (uint8_t) fan2 };

    if (faults.cutReportsTo.has_value())
        report.resize ((size_t) std::clamp (*faults.cutReportsTo, 0, 4));

    return report;
}

void SimFanController::run()
{
    auto nextReport = std::chrono::steady_clock::now() + reportInterval;
    std::unique_lock<std::mutex> sl (lock);

    while (! stopping)
    {
        sl.unlock();
        pollfd descriptor { master, POLLIN, 0 };
        // The 10 ms timeout bounds how long the thread takes to notice stopping and a due report.
        const int ready = ::poll (&descriptor, 1, 10);
        uint8_t buffer[256];
        ssize_t got = 0;

        if (ready > 0 && (descriptor.revents & POLLIN) != 0)
            got = ::read (master, buffer, sizeof (buffer));

        sl.lock();

        for (ssize_t i = 0; i < got; ++i)
            takeByte (buffer[i]);

        if (std::chrono::steady_clock::now() < nextReport)
            continue;

        // Advancing from the previous due time rather than from now keeps the cadence. A thread
        // that falls behind sends one report per pass until it catches up.
        nextReport += reportInterval;

        if (faults.silent)
            continue;

        // The faults and the report are copied under the mutex so that the writes and the sleep
        // can run without it.
        const auto garbage = faults.garbage;
        const auto report = makeReport();
        const auto split = faults.splitReportsBy;
        const auto at = (size_t) std::clamp (faults.splitReportsAt, 1, 4);

        sl.unlock();
        writeAll (master, garbage);

        // A report no longer than the split point, such as one cut to 2 bytes with the split at 2,
        // goes out whole.
        if (split.has_value() && report.size() > at)
        {
            writeAll (master, Bytes (report.begin(), report.begin() + (std::ptrdiff_t) at));
            std::this_thread::sleep_for (*split);
            writeAll (master, Bytes (report.begin() + (std::ptrdiff_t) at, report.end()));
        }
        else
        {
            writeAll (master, report);
        }

        sl.lock();
    }
}

} // namespace Sim
