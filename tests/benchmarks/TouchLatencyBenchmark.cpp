// From a finger's move written to the simulated device's touch panel to the
// page flip that shows the follow-finger test's marker at its new place, on
// the device's own turned panel behind the accelerator, split into:
//   input - the write, the event thread's wake-up, libinput's reader, the OS
//           window and the root window, until the page has moved the marker;
//   wait  - from there to the start of the message-loop step that paints
//           (repaint request, the screen's 1 ms timer, anything queued before);
//   paint - that step: the OS window's paint of what is dirty into the back
//           buffer and the flip request;
//   flip  - from the request to the flip's completion (the accelerator's
//           quarter turn and, with vsync, the next vertical blank at 60 Hz).
// Argument: 1 for flips paced by the 60 Hz vertical blank, 0 for immediate.

#include "tests/Panel/UI/VB05Common/TouchPagesSupportApp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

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
struct World : VxTest::TouchPagesOnDevice
{
    explicit World(bool vsync) : mVsync(vsync) {}
    void TestBody() override {}

    void Start()
    {
        SetUp();
        sim.drm.flipLatency = std::chrono::microseconds(mVsync ? -1 : 0);
        ctp->SetStep(1);
        TouchDown(0, 640, 400);
        sim.input.touchFrame();
        DispatchUntil([&] { return follow->GetMostPressedCount() == 1; });
        WaitUntilPainted();
    }
    void Stop() { TearDown(); }

    using TouchPagesOnDevice::MarkerCentre;
    using TouchPagesOnDevice::Screen;
    using TouchPagesOnDevice::sim;
    using TouchPagesOnDevice::TouchMotion;
    using TouchPagesOnDevice::WaitUntilPainted;

    bool mVsync;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void MoveOneFingerToTheFlip(benchmark::State& state)
{
    QuietTrace quiet;
    World world(state.range(0) != 0);
    world.Start();
    auto& screen = world.Screen();

    double input = 0, wait = 0, paint = 0, flip = 0;
    int step = 0;
    for (auto _ : state)
    {
        const int x = 400 + (step % 2) * 200 + (step % 7);
        const int y = 300 + (step % 3) * 100;
        ++step;

        const auto written = Clock::now();
        world.TouchMotion(0, x, y);
        world.sim.input.touchFrame();

        Clock::time_point moved{}, paintStart{}, paintEnd{};
        const auto deadline = written + std::chrono::seconds(2);
        bool done = false;
        while (!done)
        {
            if (Clock::now() > deadline)
            {
                state.SkipWithError("the moved marker was not flipped within 2 s");
                break;
            }
            const auto start = Clock::now();
            const bool painting = screen.isTimerRunning();
            if (!juce::dispatchNextMessageOnSystemQueue(true))
            {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            const auto end = Clock::now();
            if (moved == Clock::time_point{})
            {
                const auto centre = world.MarkerCentre(0);
                if (centre.x == x && centre.y == y)
                    moved = end;
                continue;
            }
            // The screen's timer fired in this step: it painted and flipped.
            if (paintEnd == Clock::time_point{})
            {
                if (painting && !screen.isTimerRunning())
                {
                    paintStart = start;
                    paintEnd = end;
                }
                continue;
            }
            if (!screen.isBusy() && !screen.isTimerRunning())
            {
                const auto flipped = end;
                state.SetIterationTime(Ms(flipped - written) / 1000.0);
                input += Ms(moved - written);
                wait += Ms(paintStart - moved);
                paint += Ms(paintEnd - paintStart);
                flip += Ms(flipped - paintEnd);
                done = true;
            }
        }
        if (!done)
            break;
        // The next move starts from a quiet screen.
        world.WaitUntilPainted();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["input_ms"] = input / n;
    state.counters["wait_ms"] = wait / n;
    state.counters["paint_ms"] = paint / n;
    state.counters["flip_ms"] = flip / n;
    state.counters["total_ms"] = (input + wait + paint + flip) / n;
    world.Stop();
}

BENCHMARK(MoveOneFingerToTheFlip)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
} // namespace

BENCHMARK_MAIN();
