/*
 * Drives LThreadPool with jobs that add their name to a shared Journal when they run, so the
 * journal's order is the order of execution. A held job blocks in ThreadMain until the test sets
 * its open light. That lets a test keep every worker busy, queue more items behind it and then let
 * them go; started tells when a worker has picked a job up. WaitFor sleeps on the journal's event
 * until a given number of entries exist, so the tests never rely on fixed pauses.
 */
#include "VxFramework/Utilities/Threading/ThreadPool.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint32_t kLongWait = 10000;

// Records the order in which jobs ran.
struct Journal
{
    std::mutex lock;
    std::vector<std::string> entries;
    // Auto-reset and set once per Add: several Adds between two waits leave a single set, which is
    // why WaitFor rechecks the count each time it wakes.
    Vx::Event entry{Vx::Event::kAutoReset};

    void Add(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            entries.push_back(name);
        }
        // Set only after the entry is stored, so a woken WaitFor always finds it.
        entry.Set();
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
    // Waits until `count` entries are there.
    bool WaitFor(std::size_t count)
    {
        while (Get().size() < count)
            if (entry.Wait(kLongWait) != 0)
                return false;
        return true;
    }
};

class Job : public Vx::LThreadWorker
{
public:
    Job(Journal& journal, std::string name, bool held = false, Vx::TrafficLight* gone = nullptr)
        : mJournal(journal), mName(std::move(name)), mGone(gone)
    {
        // Not held: open is set before any worker can reach ThreadMain, so the job runs straight
        // through.
        if (!held)
            open.Set();
    }
    ~Job() override
    {
        // mGone lets a test see when the last reference to the job went.
        if (mGone != nullptr)
            mGone->Set();
    }
    std::int32_t ThreadMain(Vx::RCPtr<Vx::LRefCountedObject>&) override
    {
        started.Set();
        open.Wait(Vx::Event::WAIT_FOREVER);
        mJournal.Add(mName);
        return 0;
    }

    Vx::TrafficLight open;
    Vx::TrafficLight started;

private:
    Journal& mJournal;
    std::string mName;
    Vx::TrafficLight* mGone;
};

Vx::RCPtr<Job> MakeJob(Journal& journal, const char* name, bool held = false)
{
    return Vx::RCPtr<Job>(new Job(journal, name, held));
}
} // namespace

TEST(LThreadPool, IdleWorkerStartsTheItemAtOnce)
{
    Journal journal;
    const auto pool = Vx::MakeRCPtr<Vx::LThreadPool>(1, 7);
    const auto job = MakeJob(journal, "direct");
    EXPECT_EQ(pool->TryStartOnIdleWorker(job, nullptr, 5), 0);
    ASSERT_TRUE(journal.WaitFor(1));
    pool->QueueWork(MakeJob(journal, "queued"), nullptr, 5);
    ASSERT_TRUE(journal.WaitFor(2));
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"direct", "queued"}));
}

TEST(LThreadPool, QueuedItemsRunByPriorityThenAge)
{
    Journal journal;
    const auto pool = Vx::MakeRCPtr<Vx::LThreadPool>(1, 7);
    const auto busy = MakeJob(journal, "busy", true);
    pool->QueueWork(busy, nullptr, 5);
    // Waiting for started makes sure busy holds the only worker before the others are queued;
    // otherwise one of them could take the idle worker and run first.
    ASSERT_EQ(busy->started.Wait(kLongWait), 0);
    pool->QueueWork(MakeJob(journal, "first 5"), nullptr, 5);
    pool->QueueWork(MakeJob(journal, "7"), nullptr, 7);
    pool->QueueWork(MakeJob(journal, "second 5"), nullptr, 5);
    busy->open.Set();
    ASSERT_TRUE(journal.WaitFor(4));
    EXPECT_EQ(journal.Get(), (std::vector<std::string>{"busy", "7", "first 5", "second 5"}));
}

TEST(LThreadPool, SeveralWorkersShareTheLoad)
{
    Journal journal;
    const auto pool = Vx::MakeRCPtr<Vx::LThreadPool>(3, 7);
    std::vector<Vx::RCPtr<Job>> held;
    for (int i = 0; i < 3; ++i)
    {
        held.push_back(MakeJob(journal, "held", true));
        pool->QueueWork(held.back(), nullptr, 5);
    }
    for (const auto& job : held)
        ASSERT_EQ(job->started.Wait(kLongWait), 0) << "each item found its own idle worker";
    // i % 3 gives priorities 0, 1 and 2. All three workers are held, so all twenty jobs queue, and
    // 23 entries means every job ran.
    for (int i = 0; i < 20; ++i)
        pool->QueueWork(MakeJob(journal, "queued"), nullptr, i % 3);
    for (const auto& job : held)
        job->open.Set();
    ASSERT_TRUE(journal.WaitFor(23));
}

TEST(LThreadPool, WorkAfterShutdownIsDropped)
{
    Journal journal;
    const auto pool = Vx::MakeRCPtr<Vx::LThreadPool>(2, 7);
    pool->Shutdown();
    const auto job = MakeJob(journal, "late");
    pool->QueueWork(job, nullptr, 5);
    // The job is not held, so a worker that took it would set started at once.
    EXPECT_EQ(job->started.Wait(50), Vx::Event::WAIT_TIMEOUT);
    EXPECT_EQ(job->GetRefCount(), 1u) << "the pool kept nothing";
}

TEST(LThreadPool, DestroyingThePoolWaitsForTheRunningItem)
{
    Journal journal;
    auto pool = Vx::MakeRCPtr<Vx::LThreadPool>(1, 7);
    const auto job = MakeJob(journal, "running", true);
    pool->QueueWork(job, nullptr, 5);
    ASSERT_EQ(job->started.Wait(kLongWait), 0);
    // The item goes on once the release waits for it.
    std::atomic<pid_t> releasing{0};
    // The opener sets open only once the test thread sleeps inside the release below, so the item
    // can end only while the release is waiting for it.
    std::thread opener([&] {
        VxTest::WaitUntilAsleep(releasing);
        job->open.Set();
    });
    releasing = VxTest::CurrentThreadId();
    // The last reference goes here, on the test thread; the journal entry checked next shows the
    // release returned only after the item had run.
    pool = nullptr;
    EXPECT_EQ(journal.Get(), std::vector<std::string>{"running"});
    opener.join();
}

namespace
{
// Tells, from its destructor, whether the pool ended on the test thread and when it ended.
class WatchedPool : public Vx::LThreadPool
{
public:
    WatchedPool(Vx::TrafficLight& destroyed, std::atomic<bool>& onTestThread, std::thread::id testThread)
        : LThreadPool(1, 7), mDestroyed(destroyed), mOnTestThread(onTestThread), mTestThread(testThread)
    {
    }
    ~WatchedPool() override
    {
        mOnTestThread = std::this_thread::get_id() == mTestThread;
        mDestroyed.Set();
    }

private:
    Vx::TrafficLight& mDestroyed;
    std::atomic<bool>& mOnTestThread;
    std::thread::id mTestThread;
};
} // namespace

// The dispatcher holds the pool while items wait; when the owner lets go
// first, the pool ends on the dispatcher's own thread.
TEST(LThreadPool, PoolReleasedLastByItsDispatcherEndsSafely)
{
    Journal journal;
    Vx::TrafficLight destroyed;
    Vx::TrafficLight queuedGone;
    std::atomic<bool> onTestThread{true};
    const auto busy = MakeJob(journal, "busy", true);
    {
        VxTest::CaptureStderr capture;
        {
            Vx::RCPtr<Vx::LThreadPool> pool(new WatchedPool(destroyed, onTestThread, std::this_thread::get_id()));
            pool->QueueWork(busy, nullptr, 5);
            ASSERT_EQ(busy->started.Wait(kLongWait), 0);
            // Starts the dispatcher, which now holds the pool.
            pool->QueueWork(Vx::RCPtr<Job>(new Job(journal, "queued", false, &queuedGone)), nullptr, 5);
        }
        // The test's reference went with the scope; once busy ends, the dispatcher's reference is
        // the last.
        busy->open.Set();
        ASSERT_EQ(destroyed.Wait(kLongWait), 0);
        // The shutdown lets go of the queued job, run or not, before the pool
        // is gone; after that nothing touches the journal.
        ASSERT_EQ(queuedGone.Wait(kLongWait), 0);
        // A grace period so any late assertion text still lands in the capture.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string text = capture.Finish();
        EXPECT_EQ(text.find("JUCE Assertion failure"), std::string::npos) << text;
    }
    EXPECT_FALSE(onTestThread);
    // The queued item ran, unless the shutdown came before its worker woke.
    EXPECT_EQ(journal.Get().front(), "busy");
}

TEST(LThreadPool, NullWorkerIsRefused)
{
    Journal journal;
    const auto pool = Vx::MakeRCPtr<Vx::LThreadPool>(1, 7);
    VxTest::CaptureStderr capture;
    // The refused null leaves the pool usable: the next job still runs.
    pool->QueueWork(nullptr, nullptr, 5);
    EXPECT_EQ(pool->TryStartOnIdleWorker(nullptr, nullptr, 5), -1);
    EXPECT_NE(capture.Finish().find("JUCE Assertion failure in ThreadPool.cpp:"), std::string::npos);
    pool->QueueWork(MakeJob(journal, "after"), nullptr, 5);
    EXPECT_TRUE(journal.WaitFor(1));
}
