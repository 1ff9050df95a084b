// The serial page from the operator's click to the result: programming the
// simulated control surface and the boot loader's environment (the simulated
// tools), both read-backs, and the statuses delivered through the main
// control; beside the time the board's bytes take on a MIDI wire, and split
// by the page's trace into the MIDI steps, the boot loader's tools and the rest.

#include "Panel/UI/TestAppCommon/SerialTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Device.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// 31250 baud, ten bits a byte.
constexpr double kWireMillisecondsPerByte = 10.0 * 1000.0 / 31250.0;
// The manufacturing-data message, the identity request and the board's reply.
constexpr int kWireBytes = 26 + 6 + 37;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The trace lines go nowhere while the clock runs, but each is kept with the
// time it was read, so that a round's trace shows where its time went.
class QuietTrace
{
public:
    using Line = std::pair<Clock::time_point, std::string>;

    QuietTrace() : saved(dup(2))
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        dup2(ends[1], 2);
        close(ends[1]);
        reader = std::thread([this, in = ends[0]] { Read(in); });
    }
    ~QuietTrace()
    {
        dup2(saved, 2);
        close(saved);
        if (reader.joinable())
            reader.join();
    }

    // The lines written so far, once they have all been read.
    std::vector<Line> Take()
    {
        static constexpr char kMark[] = "-- end of the lines taken --\n";
        std::unique_lock<std::mutex> lock(mutex);
        const std::size_t marksBefore = marks;
        lock.unlock();
        // Written unlocked: a full pipe waits for the reader, which locks.
        const bool written =
            reader.joinable() && write(2, kMark, sizeof kMark - 1) == static_cast<ssize_t>(sizeof kMark - 1);
        lock.lock();
        if (written)
            marked.wait(lock, [&] { return marks > marksBefore; });
        return std::exchange(lines, {});
    }

private:
    void Read(int in)
    {
        std::string pending;
        char chunk[4096];
        ssize_t got;
        while ((got = read(in, chunk, sizeof chunk)) > 0)
        {
            const Clock::time_point now = Clock::now();
            pending.append(chunk, static_cast<std::size_t>(got));
            const std::lock_guard<std::mutex> lock(mutex);
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            {
                if (pending.compare(0, end, "-- end of the lines taken --") == 0)
                    ++marks;
                else
                    lines.emplace_back(now, pending.substr(0, end));
            }
            marked.notify_all();
        }
        close(in);
    }

    int saved;
    std::mutex mutex;
    std::condition_variable marked;
    std::vector<Line> lines;
    std::size_t marks = 0;
    std::thread reader;
};

// A round's time by the page's trace: from its first MIDI step to its first
// boot loader step, and from there to the boot loader's read-back; the rest
// of the round is the click's other steps, the statuses' way back and the
// harness's idle passes.
struct Breakdown
{
    double midi = 0;
    double tools = 0;

    bool Add(const std::vector<QuietTrace::Line>& lines, Clock::time_point start)
    {
        const char* const marks[] = {"Programming MIDI serial number", "Programming bootloader serial number",
                                     "Bootloader Serial: "};
        Clock::time_point at[3];
        std::size_t found = 0;
        for (const auto& [when, line] : lines)
        {
            if (found < 3 && when >= start && line.rfind(marks[found], 0) == 0)
                at[found++] = when;
        }
        if (found < 3)
            return false;
        midi += Milliseconds(at[0], at[1]);
        tools += Milliseconds(at[1], at[2]);
        return true;
    }
};

// The tests' world, outside a test.
struct Page : VxTest::MidiPageWorld
{
    using PageWorld::h;
    using PageWorld::Settle;
    using PageWorld::Value;

    void TestBody() override {}

    bool Start()
    {
        InstallManager();
        StartEngine();
        CreateMain("serialMain");
        view = h.Find<Vx::LSerialTestView>({"viewDevice", "serialTest"});
        if (device.IsNull() || view.IsNull())
            return false;
        device->AttachPage(view, 100);
        Settle();
        view->SetReadyForScan(true);
        return true;
    }

    ~Page() override
    {
        CloseTop();
        view = nullptr;
    }

    Vx::RCPtr<Vx::LSerialTestView> view;
};

void ProgramFromTheClickToTheResult(benchmark::State& state)
{
    QuietTrace quiet;
    Page page;
    if (!page.Start())
    {
        state.SkipWithError("the page was not made");
        return;
    }
    const auto box = page.h.Find<Vx::LTextBox>({"viewDevice", "serialTest", "serialNumberInputTextBox"});
    const auto button = page.h.Find({"viewDevice", "serialTest", "programmSerialButton"});
    double totalMilliseconds = 0;
    double settleMilliseconds = 0;
    Breakdown breakdown;
    int round = 0;
    Clock::time_point start;
    auto addBreakdown = [&] {
        if (round == 0 || breakdown.Add(quiet.Take(), start))
            return true;
        state.SkipWithError("the round's trace lacks a step");
        return false;
    };
    for (auto _ : state)
    {
        // A new number each round, so that every round changes both copies.
        state.PauseTiming();
        if (!addBreakdown())
            return;
        char scan[24];
        std::snprintf(scan, sizeof scan, "ABCD%015d", ++round);
        page.view->ResetTest();
        page.Settle();
        box->SetText(Vx::StringT<char, unsigned short>(scan));
        state.ResumeTiming();

        start = Clock::now();
        VxTest::SendFrom(button, Vx::Nid::kLeftClick);
        const Clock::time_point clicked = Clock::now();
        page.Settle();
        const Clock::time_point settled = Clock::now();
        totalMilliseconds += Milliseconds(start, settled);
        settleMilliseconds += Milliseconds(clicked, settled);
        if (page.Value(100) != 2)
        {
            static char why[64];
            std::snprintf(why, sizeof why, "the page did not pass: %d %d %d", page.Value(100), page.Value(101),
                          page.Value(102));
            state.SkipWithError(why);
            return;
        }
    }
    if (!addBreakdown())
        return;
    const auto rounds = static_cast<double>(state.iterations());
    const double perRound = totalMilliseconds / rounds;
    const double wire = kWireBytes * kWireMillisecondsPerByte;
    state.counters["round_ms"] = perRound;
    state.counters["wire_ms"] = wire;
    state.counters["times_wire"] = perRound / wire;
    state.counters["midi_ms"] = breakdown.midi / rounds;
    state.counters["tools_ms"] = breakdown.tools / rounds;
    state.counters["rest_ms"] = perRound - (breakdown.midi + breakdown.tools) / rounds;
    state.counters["settle_ms"] = settleMilliseconds / rounds;
}
BENCHMARK(ProgramFromTheClickToTheResult)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The part of a round the boot loader's copy takes: its two tool runs (here
// the simulated tools, shell scripts), which no wire time bounds.
void BootloaderToolsOfOneRound(benchmark::State& state)
{
    QuietTrace quiet;
    VxTest::ScopedSimTools tools;
    double totalMilliseconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Vx::StringT<char, unsigned short> value;
        if (!Vx::VB05::SetSerialNumber(Vx::StringT<char, unsigned short>("123456789012345")) ||
            !Vx::VB05::GetSerialNumber(value))
        {
            state.SkipWithError("the tools failed");
            return;
        }
        totalMilliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["round_ms"] = totalMilliseconds / static_cast<double>(state.iterations());
}
BENCHMARK(BootloaderToolsOfOneRound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
} // namespace

BENCHMARK_MAIN();
