// What a log line costs a log list: 10,000 lines appended to a list box 100
// pixels high with rows of 20, each followed by EnsureItemVisible of the new
// line, as the test views append their logs; beside it, the same lines
// appended to a std::vector<std::string>, the floor of keeping a line, and
// the appends without EnsureItemVisible, which leave the view where it is.
// The harness's window records every invalidation as the OS window's
// repaint requests; they are taken every 64 lines, as a repaint would.
//
// Printed: the rows the list keeps and the controls made during the appends
// (both stay as they were once the rows fill the view), the time of one
// append, the last 1,000 appends over the first 1,000 after the rows filled
// (about 1 when no step walks over all items), and one append over one
// vector append.  LogListAppendParts times the two calls of each line apart
// (the clock read between them adds a little): add_us is AddString (the
// record, the extent and the bars' ranges, the text measured), ensure_us is
// EnsureItemVisible (the scroll: docked rows and bars laid out again, the
// rows' texts rewritten, the bars' positions, the repaint).

#include "tests/VxFramework/Controls/ListsSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kLines = 10000;
constexpr int kBlock = 1000;
// Lines that fill the five rows and scroll once.
constexpr int kFill = 6;

const std::vector<std::string>& Lines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> made;
        made.reserve(kLines);
        for (int i = 0; i < kLines; ++i)
            made.push_back("12:00:00.000 Test step " + std::to_string(i) + " passed");
        return made;
    }();
    return lines;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The best per-line time of a vector's appends of the lines.
double VectorSeconds()
{
    double best = 1e300;
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::string> log;
        const Clock::time_point start = Clock::now();
        for (const std::string& line : Lines())
            log.push_back(line);
        benchmark::DoNotOptimize(log.data());
        best = std::min(best, Seconds(Clock::now() - start) / kLines);
    }
    return best;
}

struct ListRun
{
    double perLine = 1e300;
    double first = 1e300;
    double last = 1e300;
    double rows = 0;
    double made = 0;
    double add = 1e300;
    double ensure = 1e300;
};

// A new log list holding the first lines, until its rows fill the view.
struct FilledList
{
    FilledList()
    {
        h.DescribeList();
        h.Create();
        for (int i = 0; i < kFill; ++i)
            box().EnsureItemVisible(box().AddString(Lines()[static_cast<std::size_t>(i)].c_str()));
    }
    Vx::LListBox& box() { return *h.box; }
    // The window's invalidations taken, as a repaint would take them.
    void TakeRepaints()
    {
        Vx::RgnLight dirty;
        h.osWindow.TakeInvalidations();
        h.window->TakeDirtyRegion(dirty);
    }

    VxTest::ListHarness h;
};

// The lines appended to a new log list; the best of the runs so far kept.
void AppendLines(benchmark::State& state, bool ensureVisible, ListRun& run)
{
    state.PauseTiming();
    FilledList list;
    Vx::LListBox& box = list.box();
    const std::vector<std::string>& lines = Lines();
    const int madeBefore = VxTest::CountedRow::Made();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    Clock::time_point firstEnd = start;
    Clock::time_point lastStart = start;
    for (int i = kFill; i < kLines; ++i)
    {
        if (i == kFill + kBlock)
            firstEnd = Clock::now();
        if (i == kLines - kBlock)
            lastStart = Clock::now();
        const std::int32_t index = box.AddString(lines[static_cast<std::size_t>(i)].c_str());
        if (ensureVisible)
            box.EnsureItemVisible(index);
        if (i % 64 == 0)
            list.TakeRepaints();
    }
    const Clock::time_point end = Clock::now();
    state.PauseTiming();
    run.perLine = std::min(run.perLine, Seconds(end - start) / (kLines - kFill));
    run.first = std::min(run.first, Seconds(firstEnd - start));
    run.last = std::min(run.last, Seconds(end - lastStart));
    run.rows = box.GetRowCount();
    run.made = VxTest::CountedRow::Made() - madeBefore;
    state.ResumeTiming();
}

// The same appends, each call timed on its own.
void AppendLinesInParts(benchmark::State& state, ListRun& run)
{
    state.PauseTiming();
    FilledList list;
    Vx::LListBox& box = list.box();
    const std::vector<std::string>& lines = Lines();
    state.ResumeTiming();
    Clock::duration add{};
    Clock::duration ensure{};
    for (int i = kFill; i < kLines; ++i)
    {
        const Clock::time_point start = Clock::now();
        const std::int32_t index = box.AddString(lines[static_cast<std::size_t>(i)].c_str());
        const Clock::time_point added = Clock::now();
        box.EnsureItemVisible(index);
        const Clock::time_point ensured = Clock::now();
        add += added - start;
        ensure += ensured - added;
        if (i % 64 == 0)
            list.TakeRepaints();
    }
    state.PauseTiming();
    run.add = std::min(run.add, Seconds(add) / (kLines - kFill));
    run.ensure = std::min(run.ensure, Seconds(ensure) / (kLines - kFill));
    state.ResumeTiming();
}

void Report(benchmark::State& state, const ListRun& run)
{
    state.counters["rows"] = run.rows;
    state.counters["controls_made"] = run.made;
    state.counters["append_us"] = run.perLine * 1e6;
    state.counters["last_over_first"] = run.last / run.first;
    state.counters["over_vector"] = run.perLine / VectorSeconds();
}

void LogListAppend(benchmark::State& state)
{
    ListRun run;
    for (auto _ : state)
        AppendLines(state, true, run);
    Report(state, run);
}
BENCHMARK(LogListAppend)->Iterations(3)->Unit(benchmark::kMillisecond);

void LogListAppendWithoutScrolling(benchmark::State& state)
{
    ListRun run;
    for (auto _ : state)
        AppendLines(state, false, run);
    Report(state, run);
}
BENCHMARK(LogListAppendWithoutScrolling)->Iterations(3)->Unit(benchmark::kMillisecond);

void LogListAppendParts(benchmark::State& state)
{
    ListRun run;
    for (auto _ : state)
        AppendLinesInParts(state, run);
    state.counters["add_us"] = run.add * 1e6;
    state.counters["ensure_us"] = run.ensure * 1e6;
}
BENCHMARK(LogListAppendParts)->Iterations(3)->Unit(benchmark::kMillisecond);

void VectorAppend(benchmark::State& state)
{
    double best = 1e300;
    for (auto _ : state)
        best = std::min(best, VectorSeconds());
    state.counters["append_us"] = best * 1e6;
}
BENCHMARK(VectorAppend)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
