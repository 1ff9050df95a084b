// The audio output page from the operator's click on an output button to the
// first frame the simulated four-output card plays with the signal on that
// channel, at both rates: counted in the card's own frames from the one
// playing at the click, as periods of 256 frames and as milliseconds at the
// rate.  (The wall time until the recording shows it is not the figure.)
//
// Where the periods go: the card's recording moves on a period at a time, so
// the click lands in a period that has already been counted; the first block
// rendered with the new selection is the one after the next period, and the
// audio device's render ring of two periods plays it two periods later; the
// card then plays it behind what its playback buffer holds ahead of it (the
// buffer less the block itself).  card_buffer_periods is that buffer.

#include "tests/Panel/UI/TestAppCommon/AudioOutPagesSupport.h"

#include "VxFramework/Notification/NotificationIds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
using namespace VxTest::AudioPages;
using Clock = std::chrono::steady_clock;

constexpr double kPeriodFrames = 256.0;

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

// The first frame from the mark on whose channel 0 is not silent, looked
// for in one reading of the recording: false while there is none yet.  (The
// recording's end read again afterwards may have grown, and would pass for a
// signal frame that is not there.)
bool FirstSignalFrame(const AudioPagesWorld& world, size_t mark, size_t& first)
{
    const auto channels = world.ChannelsSince(mark);
    const size_t at = FirstAbove(channels[0], 0.0f);
    if (at == channels[0].size())
        return false;
    first = mark + at;
    return true;
}

// The periods the card's last playback stream buffers, from its log.
double CardBufferPeriods(const AudioPagesWorld& world)
{
    double periods = 0;
    bool playback = false;
    for (const auto& line : world.sim.log(kCardId))
    {
        if (line.rfind("open ", 0) == 0)
            playback = line.find(" playback") != std::string::npos;
        const size_t at = line.find(" period=");
        unsigned long period = 0, buffer = 0;
        if (playback && line.rfind("hw_params", 0) == 0 && at != std::string::npos &&
            std::sscanf(line.c_str() + at, " period=%lu buffer=%lu", &period, &buffer) == 2 && period > 0)
            periods = static_cast<double>(buffer) / static_cast<double>(period);
    }
    return periods;
}

void ClickToSignal(benchmark::State& state)
{
    QuietTrace quiet;
    AudioPagesWorld world;
    world.sim.setCards({Rn12Card()});
    world.Start();
    const int tab = static_cast<int>(state.range(0));
    if (world.view.IsNull())
    {
        state.SkipWithError("the page was not made");
        return;
    }
    if (tab == 1)
    {
        VxTest::SendFrom(world.view->GetTabControl()->GetTabButton(1), Vx::Nid::kLeftClick);
        world.Settle();
    }
    const auto output = world.InPage(tab, {"outputChannelSelectPanel", "output1"});
    const double rate = tab == 0 ? 44100.0 : 96000.0;
    double totalPeriods = 0, worstPeriods = 0;
    for (auto _ : state)
    {
        // Silence for a while, then the click.
        world.Play(static_cast<size_t>(8 * kPeriodFrames));
        const size_t mark = world.RecordedFrames();
        const auto start = Clock::now();
        VxTest::SendFrom(output, Vx::Nid::kLeftClick);
        size_t first = 0;
        while (!FirstSignalFrame(world, mark, first))
        {
            if (Clock::now() - start > std::chrono::seconds(5))
            {
                state.SkipWithError("the signal never came");
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double periods = static_cast<double>(first - mark) / kPeriodFrames;
        totalPeriods += periods;
        worstPeriods = std::max(worstPeriods, periods);
        // Off again, and the silence back on the card.
        VxTest::SendFrom(output, Vx::Nid::kLeftClick);
        world.Play(static_cast<size_t>(8 * kPeriodFrames));
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["periods"] = totalPeriods / rounds;
    state.counters["worst_periods"] = worstPeriods;
    state.counters["period_ms"] = kPeriodFrames * 1000.0 / rate;
    state.counters["latency_ms"] = totalPeriods / rounds * kPeriodFrames * 1000.0 / rate;
    state.counters["card_buffer_periods"] = CardBufferPeriods(world);
}
BENCHMARK(ClickToSignal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
} // namespace

BENCHMARK_MAIN();
