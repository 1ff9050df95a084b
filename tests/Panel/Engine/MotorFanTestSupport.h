#pragma once

// Running one device test to its end on its worker thread and keeping what
// it reported.

#include "Panel/Engine/TestAppCommon/ThreadedTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace VxTest
{
class TestLog : public Vx::IThreadedTestCallbacks
{
public:
    void OnTestStarted() override {}
    void OnTestCompleted() override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mCompleted = true;
        mChanged.notify_all();
    }
    void OnTestLog(const Vx::StringT<char, unsigned short>& text) override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mLines.emplace_back(text.GetCString());
        mChanged.notify_all();
    }

    std::vector<std::string> Lines()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    // Waits until the line has been logged count times; false when limit passes first.
    bool WaitForLine(const std::string& line, int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, limit, [&] {
            int seen = 0;
            for (const std::string& logged : mLines)
                seen += logged == line ? 1 : 0;
            return seen >= count;
        });
    }
    bool WaitForCompletion(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, limit, [&] { return mCompleted; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
    bool mCompleted = false;
};

// A test started with a log; the test is aborted should it outlive the
// limit, so that a fault never hangs the suite.
class TestRun
{
public:
    explicit TestRun(const Vx::RCPtr<Vx::LThreadedTest>& test) : mTest(test)
    {
        mTest->SetCallbacks(&mLog);
        EXPECT_TRUE(mTest->Start());
        mStart = std::chrono::steady_clock::now();
    }
    ~TestRun()
    {
        if (mTest->IsRunning())
            mTest->Abort();
        mTest->SetCallbacks(nullptr);
    }
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    // The result word once the test ended; kResultInProgress when it did not.
    std::int32_t Finish(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const bool ended = mLog.WaitForCompletion(limit);
        mElapsed = std::chrono::steady_clock::now() - mStart;
        EXPECT_TRUE(ended) << "the test did not end in time";
        return ended ? mTest->GetResult() : Vx::LThreadedTest::kResultInProgress;
    }
    // From the start to the end that Finish saw.
    double ElapsedSeconds() const { return std::chrono::duration<double>(mElapsed).count(); }

    TestLog& Log() { return mLog; }
    std::vector<std::string> Lines() { return mLog.Lines(); }

private:
    Vx::RCPtr<Vx::LThreadedTest> mTest;
    TestLog mLog;
    std::chrono::steady_clock::time_point mStart;
    std::chrono::steady_clock::duration mElapsed{};
};
} // namespace VxTest
