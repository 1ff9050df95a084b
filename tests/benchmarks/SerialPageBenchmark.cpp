// The serial page from the operator's click to the result: programming the
// simulated control surface and the boot loader's environment (the simulated
// tools), both read-backs, and the statuses delivered through the main
// control; beside the time the board's bytes take on a MIDI wire.

#include "Panel/UI/TestAppCommon/SerialTestView.h"

#include "Panel/Engine/VB05Common/Platform/VB05Device.h"
#include "VxFramework/Notification/NotificationIds.h"
#include "tests/Panel/UI/TestAppCommon/MidiPageWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// 31250 baud, ten bits a byte.
constexpr double kWireMillisecondsPerByte = 10.0 * 1000.0 / 31250.0;
// The manufacturing-data message, the identity request and the board's reply.
constexpr int kWireBytes = 26 + 6 + 37;

// The trace lines go nowhere while the clock runs.
class QuietTrace
{
public:
    QuietTrace() : saved(dup(2))
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietTrace()
    {
        dup2(saved, 2);
        close(saved);
    }

private:
    int saved;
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
    int round = 0;
    for (auto _ : state)
    {
        // A new number each round, so that every round changes both copies.
        state.PauseTiming();
        char scan[24];
        std::snprintf(scan, sizeof scan, "ABCD%015d", ++round);
        page.view->ResetTest();
        page.Settle();
        box->SetText(Vx::StringT<char, unsigned short>(scan));
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        VxTest::SendFrom(button, Vx::Nid::kLeftClick);
        page.Settle();
        totalMilliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (page.Value(100) != 2)
        {
            static char why[64];
            std::snprintf(why, sizeof why, "the page did not pass: %d %d %d", page.Value(100), page.Value(101),
                          page.Value(102));
            state.SkipWithError(why);
            return;
        }
    }
    const double perRound = totalMilliseconds / static_cast<double>(state.iterations());
    const double wire = kWireBytes * kWireMillisecondsPerByte;
    state.counters["round_ms"] = perRound;
    state.counters["wire_ms"] = wire;
    state.counters["times_wire"] = perRound / wire;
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
