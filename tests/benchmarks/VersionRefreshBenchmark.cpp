// One refresh of the version pages: every binding the application has (the
// nine common ones and the motor controller's firmware version start-up
// appends), each getter called in turn as a refresh does on the main thread,
// on the simulated device (its system tree, holding the parts as the
// simulator gives them, and its tools) with the simulated controller board
// answering the identity inquiries, and once with the board silent, where
// each inquiry runs to its time limit.

#include "Panel/Engine/RN31MotorFirmwareVersionBinding.h"
#include "Panel/Engine/TestAppCommon/VersionInfoBinding.h"
#include "Panel/Engine/VB05Common/ExternalCommand.h"

#include "sim/SimulatedDevice.h"
#include "tests/Panel/Engine/TestAppCommon/MidiProtocolTestSupport.h"
#include "tests/support/SimTools.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using String = Vx::StringT<char, unsigned short>;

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
    QuietTrace(const QuietTrace&) = delete;
    QuietTrace& operator=(const QuietTrace&) = delete;

private:
    int saved;
};

// The application's bindings: the common ones, then the motor's as start-up
// appends it (once per process, as there).
Vx::RCPtrArray<Vx::LIVersionInfoBinding> ApplicationBindings()
{
    static const bool appended = [] {
        Vx::VersionInfoBindingFactory::GetInstance().AddBinding(Vx::RCPtr<Vx::LIVersionInfoBinding>(
            new Vx::LVersionInfoBinding<Vx::BindToRN31MidiInquiryMotorFirmwareVersion>(
                Vx::BindToRN31MidiInquiryMotorFirmwareVersion(String("motorFirmwareVersionLabel"), 0))));
        return true;
    }();
    static_cast<void>(appended);
    return Vx::VersionInfoBindingFactory::GetInstance().GetBindings();
}

// The simulated device with the board plugged in and the application's MIDI
// manager: the MIDI protocol tests' world, outside a test.
struct Device : VxTest::MidiWorld
{
    void TestBody() override {}

    bool Start()
    {
        simulated.install();
        // The parts the pages read, as the simulator gives them.
        simulated.installVersionParts();
        SetUp();
        // The motor controller's firmware version, as the simulator gives it.
        auto identity = board->getIdentity();
        identity.additionalData = {0x00, 0x01, 0x02, 0x00, 0x05};
        board->setIdentity(identity);
        InstallManager();
        return manager->DetectPorts() == 0;
    }

    // The board takes the inquiries and never replies.
    void Silence() { board->setIdentityAnswer({}); }

    ~Device() override
    {
        scope.reset();
        manager = nullptr;
        board.reset();
        ::unsetenv("VX_SIM_ROOT");
        simulated.uninstall();
    }

    Sim::SimulatedDevice simulated;
    VxTest::ScopedSimTools tools;
};

struct Reading
{
    std::string label;
    std::string text;
    bool read = false;
    double milliseconds = 0;
};

// One refresh: each binding's getter in the order of the pages.
double Refresh(const Vx::RCPtrArray<Vx::LIVersionInfoBinding>& bindings, std::vector<Reading>& readings)
{
    readings.clear();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < bindings.GetCount(); ++i)
    {
        const auto before = std::chrono::steady_clock::now();
        String text("");
        const bool read = bindings[i]->GetVersion(text);
        readings.push_back(
            {bindings[i]->GetLabelName().GetCString(), text.GetCString(), read,
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count()});
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What a shell alone costs here through the command runner (an empty
// script): a scripted getter's floor, measured beside the refreshes so that
// their figure can be read against the machine's load.
double EmptyScriptMilliseconds()
{
    constexpr int kRuns = 10;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
    {
        Vx::ExternalCommand command(String(":"), false);
        command.Execute();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

// What each getter read and took, once per case, on standard output.
void Print(const char* what, const std::vector<Reading>& readings)
{
    std::printf("%s:\n", what);
    for (const Reading& reading : readings)
        std::printf("  %-36s %-7s %8.2f ms  \"%s\"\n", reading.label.c_str(), reading.read ? "read" : "not read",
                    reading.milliseconds, reading.text.c_str());
    std::fflush(stdout);
}

void RefreshAll(benchmark::State& state, bool silent)
{
    std::vector<Reading> readings;
    double totalMilliseconds = 0;
    double shellMilliseconds = 0;
    {
        QuietTrace quiet;
        Device device;
        if (!device.Start())
        {
            state.SkipWithError("the board's ports were not found");
            return;
        }
        if (silent)
            device.Silence();
        const auto bindings = ApplicationBindings();
        for (auto _ : state)
            totalMilliseconds += Refresh(bindings, readings);
        shellMilliseconds = EmptyScriptMilliseconds();
    }
    Print(silent ? "the board silent" : "the board answering", readings);
    state.counters["refresh_ms"] = totalMilliseconds / static_cast<double>(state.iterations());
    state.counters["bindings"] = static_cast<double>(readings.size());
    state.counters["shell_ms"] = shellMilliseconds;
}

void OneRefreshTheBoardAnswering(benchmark::State& state)
{
    RefreshAll(state, false);
}
BENCHMARK(OneRefreshTheBoardAnswering)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void OneRefreshTheBoardSilent(benchmark::State& state)
{
    RefreshAll(state, true);
}
BENCHMARK(OneRefreshTheBoardSilent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
} // namespace

BENCHMARK_MAIN();
