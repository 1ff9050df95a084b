#pragma once

// A test body for pages that run tests through the real engine: it logs its
// lines, then holds until the test lets it go (with its result) or the
// engine aborts it.

#include "Panel/Engine/TestAppCommon/ThreadedTest.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VxTest
{
struct HeldScript
{
    std::vector<std::string> lines;
    std::atomic<std::int32_t> result{Vx::LThreadedTest::kResultSucceeded};
    std::atomic<bool> open{false};
    // Closed again after each run, so that the next run holds too.
    bool closeAfterRun = false;
    std::atomic<int> runs{0};
    std::atomic<bool> abortSeen{false};
};

class HeldTest : public Vx::LThreadedTest
{
public:
    explicit HeldTest(std::shared_ptr<HeldScript> script) : mScript(std::move(script)) {}

protected:
    std::int32_t Run() override
    {
        ++mScript->runs;
        for (const std::string& line : mScript->lines)
            Log(Vx::StringT<char, unsigned short>(line.c_str()));
        while (!mScript->open)
        {
            if (IsAbortRequested())
            {
                mScript->abortSeen = true;
                return kResultAborted;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (mScript->closeAfterRun)
            mScript->open = false;
        return mScript->result.load();
    }

private:
    std::shared_ptr<HeldScript> mScript;
};
} // namespace VxTest
