/*
 * Tests RetriggerableThreader and LEventGatedThreader. RetriggerableThreader runs one worker at a
 * time on its own thread and refuses a new trigger while a run is in progress. LEventGatedThreader
 * runs its worker when its gate is set. GateWorker blocks at its start until the test sets open,
 * and records each run, the parameter it saw and its result, so a test can hold a job in progress
 * while it triggers, kills or drops references. Some tests check the job names traced to stderr,
 * and two check that an owner whose last reference goes on the threader's own thread is destroyed
 * there without a later touch of freed memory.
 */
#include "VxFramework/Utilities/Threading/Threader.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/ThreadEnd.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using Text = Vx::StringT<char, unsigned short>;
constexpr std::uint32_t kLongWait = 10000;

// A job that can be held at its start and reports its end.
class GateWorker : public Vx::LThreadWorker
{
public:
    explicit GateWorker(std::string name = "gate worker") : mName(std::move(name)) {}

    // The parameter is read and the run counted only after open, and finished is set last, so a
    // test that waits on finished sees both; 42 comes back through GetLastResult.
    std::int32_t ThreadMain(Vx::RCPtr<Vx::LRefCountedObject>& parameter) override
    {
        started.Set();
        open.Wait(Vx::Event::WAIT_FOREVER);
        sawParameter = parameter.Get();
        ++runs;
        finished.Set();
        return 42;
    }
    // The name the threader prints in its trace, as in Entering: job 0.
    Text ToString() const override { return Text(mName.c_str()); }

    Vx::TrafficLight open;
    Vx::TrafficLight started;
    // Auto-reset: each run sets it once, so each Wait on it matches one run.
    Vx::Event finished{Vx::Event::kAutoReset};
    std::atomic<int> runs{0};
    std::atomic<Vx::LRefCountedObject*> sawParameter{nullptr};

private:
    std::string mName;
};

// An empty object whose address tells the first trigger's parameter apart from the null of later
// ones.
class Parameter : public virtual Vx::LRefCountedObject
{
};
} // namespace

TEST(RetriggerableThreader, RefusesATriggerWhileBusy)
{
    Vx::RetriggerableThreader threader("busy");
    const auto worker = Vx::MakeRCPtr<GateWorker>();
    const Vx::RCPtr<Vx::LRefCountedObject> parameter(new Parameter);
    ASSERT_EQ(threader.Trigger(worker, parameter, Vx::kThreadPriorityNormal), Vx::VXR_OK);
    EXPECT_TRUE(threader.IsRunning());
    // The worker is held at open, so the first run is still going and this trigger is refused.
    EXPECT_EQ(threader.Trigger(worker, nullptr, Vx::kThreadPriorityNormal), Vx::VXR_E_FAIL);

    worker->open.Set();
    ASSERT_EQ(worker->finished.Wait(kLongWait), 0);
    // finished is set from inside ThreadMain, so the threader may still count as busy; spin until
    // it is not before the next trigger.
    while (threader.IsRunning())
        std::this_thread::yield();
    EXPECT_EQ(worker->sawParameter.load(), parameter.Get()) << "the refused trigger changed nothing";
    EXPECT_EQ(threader.GetLastResult(), 42);
    EXPECT_EQ(threader.Trigger(worker, nullptr, Vx::kThreadPriorityNormal), Vx::VXR_OK);
    // open stays set, so the second run goes straight through.
    ASSERT_EQ(worker->finished.Wait(kLongWait), 0);
    EXPECT_EQ(worker->runs, 2);
}

TEST(RetriggerableThreader, CompletionEventIsSetWhenTheJobHasFinished)
{
    Vx::RetriggerableThreader threader("completion");
    const auto worker = Vx::MakeRCPtr<GateWorker>();
    const Vx::RCPtr<Vx::LEvent> done(new Vx::LEvent(false));
    done->Set(); // reset by the trigger
    // open is set first, so the run needs no help and done alone marks its end.
    worker->open.Set();
    ASSERT_EQ(threader.TriggerWithEvent(worker, nullptr, done, Vx::kThreadPriorityNormal), Vx::VXR_OK);
    ASSERT_EQ(done->Wait(kLongWait), 0);
    EXPECT_EQ(worker->runs, 1);
    EXPECT_FALSE(threader.IsRunning()) << "busy is cleared before the event is set";
    EXPECT_EQ(worker->GetRefCount(), 1u) << "the threader let go of the worker";
}

TEST(RetriggerableThreader, KillWaitsForTheRunningJob)
{
    Vx::RetriggerableThreader threader("kill");
    const auto worker = Vx::MakeRCPtr<GateWorker>();
    ASSERT_EQ(threader.Trigger(worker, nullptr, Vx::kThreadPriorityNormal), Vx::VXR_OK);
    ASSERT_EQ(worker->started.Wait(kLongWait), 0);
    // The job goes on once Kill waits for it.
    std::atomic<pid_t> killing{0};
    // The opener sets open only once the test thread sleeps in Kill, so the job ends while Kill is
    // waiting for it.
    std::thread opener([&] {
        VxTest::WaitUntilAsleep(killing);
        worker->open.Set();
    });
    killing = VxTest::CurrentThreadId();
    EXPECT_TRUE(threader.Kill());
    EXPECT_EQ(worker->runs, 1);
    opener.join();
    // A killed threader takes no more work.
    EXPECT_EQ(threader.Trigger(worker, nullptr, Vx::kThreadPriorityNormal), Vx::VXR_E_FAIL);
    EXPECT_FALSE(threader.IsRunning());
}

namespace
{
// Runs twelve jobs and ends the process: 0 when exactly the first eleven were
// traced, each entered and completed, else 1 with both texts.
[[noreturn]] void RunTwelveJobsAndCheckTheTrace()
{
    // Only jobs 0 to 10 appear, each as an Entering line followed by a Completed line.
    std::string expected;
    for (int job = 0; job < 11; ++job)
    {
        const std::string name = "job " + std::to_string(job);
        expected += "Entering: " + name + "\nCompleted: " + name + "\n";
    }
    std::string text;
    bool ran = true;
    {
        Vx::RetriggerableThreader threader("traced");
        VxTest::CaptureStderr capture;
        // Stops at the first job that fails to start or to finish within the long wait, so a false
        // ran tells why the trace is short.
        for (int job = 0; job < 12 && ran; ++job)
        {
            const auto worker = Vx::MakeRCPtr<GateWorker>("job " + std::to_string(job));
            worker->open.Set();
            // A fresh manual event per job, so an earlier job's set cannot pass for this one.
            const Vx::RCPtr<Vx::LEvent> done(new Vx::LEvent(false));
            ran = threader.TriggerWithEvent(worker, nullptr, done, Vx::kThreadPriorityNormal) == Vx::VXR_OK &&
                  done->Wait(kLongWait) == 0;
        }
        text = capture.Finish();
    }
    if (!ran || text != expected)
    {
        std::fprintf(stderr, "all jobs ran: %d\ntraced:\n%s\nexpected:\n%s", ran ? 1 : 0, text.c_str(),
                     expected.c_str());
        std::fflush(stderr);
        // _Exit skips destructors and exit handlers, so nothing runs after the report and the exit
        // code alone carries the result.
        std::_Exit(1);
    }
    std::_Exit(0);
}
} // namespace

// The count of traced jobs is the process's own, so the check runs in a fresh
// process: earlier tests' jobs would otherwise have used it up, and an empty
// trace would pass.
TEST(RetriggerableThreader, OnlyTheFirstElevenJobsOfTheProcessAreTraced)
{
    // The threadsafe style re-runs the test binary for the child instead of forking this process,
    // so the child's job count starts from zero; the old style is put back afterwards for later
    // tests.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunTwelveJobsAndCheckTheTrace(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(RetriggerableThreader, MissingWorkerIsReportedAndTheThreaderStaysUsable)
{
    Vx::RetriggerableThreader threader("empty");
    const Vx::RCPtr<Vx::LEvent> done(new Vx::LEvent(false));
    std::string text;
    {
        VxTest::CaptureStderr capture;
        // A null worker still returns VXR_OK and sets done; the fault shows only in the text on
        // stderr.
        ASSERT_EQ(threader.TriggerWithEvent(nullptr, nullptr, done, Vx::kThreadPriorityNormal), Vx::VXR_OK);
        ASSERT_EQ(done->Wait(kLongWait), 0);
        text = capture.Finish();
    }
    EXPECT_NE(text.find("RetriggerableThreader (empty) Missing mThreadWorkerRCPtr!!!!\n"), std::string::npos) << text;
    EXPECT_NE(text.find("JUCE Assertion failure in Threader.cpp:"), std::string::npos)
        << text;
    // The same threader then runs a real worker, so the missing one left it idle.
    const auto worker = Vx::MakeRCPtr<GateWorker>();
    worker->open.Set();
    EXPECT_EQ(threader.TriggerWithEvent(worker, nullptr, done, Vx::kThreadPriorityNormal), Vx::VXR_OK);
    EXPECT_EQ(done->Wait(kLongWait), 0);
}

namespace
{
// A test-like owner: it holds its own threader and is that threader's worker,
// so the job's end may drop the owner's last reference on the threader's
// own thread.
class SelfOwningJob : public Vx::LThreadWorker
{
public:
    SelfOwningJob(Vx::TrafficLight& destroyed, std::atomic<bool>& onOwnThread,
                  const VxTest::ThreadEndSignal& threadEnded)
        : mDestroyed(destroyed), mOnOwnThread(onOwnThread), mThreadEnded(threadEnded), mThreader("self owning")
    {
    }
    ~SelfOwningJob() override
    {
        // Set when the last reference goes: true only if that happened on the thread the job ran
        // on.
        mOnOwnThread = std::this_thread::get_id() == mJobThread;
        mDestroyed.Set();
    }

    std::int32_t ThreadMain(Vx::RCPtr<Vx::LRefCountedObject>&) override
    {
        mJobThread = std::this_thread::get_id();
        // Armed on the threader's thread, so the test can wait for that thread to have ended.
        mThreadEnded.ArmOnThisThread();
        release.Wait(Vx::Event::WAIT_FOREVER);
        return 0;
    }

    // The threader holds its own reference to this job while it runs, so the job can outlive the
    // test's pointer.
    Vx::VxRESULT Start() { return mThreader.Trigger(Vx::RCPtr<Vx::LThreadWorker>(this), nullptr, 5); }

    Vx::TrafficLight release;

private:
    Vx::TrafficLight& mDestroyed;
    std::atomic<bool>& mOnOwnThread;
    const VxTest::ThreadEndSignal& mThreadEnded;
    std::thread::id mJobThread;
    // Destroyed inside the job's destructor, which runs on this threader's own thread when the
    // run's end drops the last reference.
    Vx::RetriggerableThreader mThreader;
};
} // namespace

TEST(RetriggerableThreader, OwnerReleasedLastOnItsOwnThreadIsDestroyedSafely)
{
    Vx::TrafficLight destroyed;
    std::atomic<bool> onOwnThread{false};
    const VxTest::ThreadEndSignal threadEnded;
    {
        VxTest::CaptureStderr capture;
        Vx::RCPtr<SelfOwningJob> job(new SelfOwningJob(destroyed, onOwnThread, threadEnded));
        ASSERT_EQ(job->Start(), Vx::VXR_OK);
        // Kept raw to reach release after the test's reference is gone; the running job's
        // reference keeps it valid until release is set.
        SelfOwningJob* raw = job.Get();
        job = nullptr; // the running job now holds the last reference
        raw->release.Set();
        ASSERT_EQ(destroyed.Wait(kLongWait), 0);
        // The detached thread leaves while the sanitizers watch: a touch of
        // the freed threader on its way out would be reported.
        ASSERT_TRUE(threadEnded.Wait(std::chrono::milliseconds(kLongWait)));
        const std::string text = capture.Finish();
        EXPECT_EQ(text.find("JUCE Assertion failure"), std::string::npos) << text;
    }
    EXPECT_TRUE(onOwnThread);
}

namespace
{
// The first run blocks on open so the gate can be set during it; later runs return at once, and
// each run sets ran.
class CountingWorker : public Vx::LThreadWorker
{
public:
    std::int32_t ThreadMain(Vx::RCPtr<Vx::LRefCountedObject>&) override
    {
        if (++runs == 1)
            open.Wait(Vx::Event::WAIT_FOREVER);
        ran.Set();
        return 0;
    }

    std::atomic<int> runs{0};
    Vx::TrafficLight open;
    Vx::Event ran{Vx::Event::kAutoReset};
};
} // namespace

TEST(LEventGatedThreader, SetsDuringARunCauseExactlyOneMoreRun)
{
    // true makes the gate auto-reset, so sets made during a run merge into a single pending one.
    const Vx::RCPtr<Vx::LEvent> gate(new Vx::LEvent(true));
    const auto worker = Vx::MakeRCPtr<CountingWorker>();
    const auto threader = Vx::MakeRCPtr<Vx::LEventGatedThreader>(gate, worker, nullptr, 5);
    gate->Set();
    while (worker->runs == 0)
        std::this_thread::yield();
    // Three sets during the first run; the gate stays set only once, so they make one more run,
    // not three.
    gate->Set();
    gate->Set();
    gate->Set();
    worker->open.Set();
    while (worker->runs < 2)
        ASSERT_EQ(worker->ran.Wait(kLongWait), 0);
    // Time for a third run to show up if the extra sets were counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(worker->runs, 2);
    threader->Kill();
    EXPECT_EQ(worker->GetRefCount(), 1u) << "Kill releases the worker";
}

namespace
{
// Like a transport that delivers on a gated thread: the owner is the
// thread's parameter, a reference it holds on itself, so a run's end may drop
// the owner's last reference on the threader's own thread.
class GatedOwner : public virtual Vx::LRefCountedObject
{
public:
    // The threader gets this object as its parameter, through a reference made in an inner scope
    // so only the threader keeps it; AdjustContainedRefCount(1) is undone by the -1 in
    // RemoveContainedReferences.
    GatedOwner(Vx::TrafficLight& destroyed, std::atomic<bool>& onOwnThread, const VxTest::ThreadEndSignal& threadEnded)
        : worker(new Worker(threadEnded)), mDestroyed(destroyed), mOnOwnThread(onOwnThread)
    {
        {
            const Vx::RCPtr<Vx::LRefCountedObject> self(this);
            mThreader = Vx::MakeRCPtr<Vx::LEventGatedThreader>(gate, worker, self, 5);
        }
        AdjustContainedRefCount(1);
    }
    ~GatedOwner() override
    {
        mOnOwnThread = std::this_thread::get_id() == worker->thread.load();
        mDestroyed.Set();
    }

    Vx::VxRESULT RemoveContainedReferences() override
    {
        // Moves the threader out so mThreader is null before the release, and undoes the contained
        // count only if a threader was still held, so a second call changes nothing here.
        Vx::RCPtr<Vx::LEventGatedThreader> threader = std::move(mThreader);
        if (threader != nullptr)
        {
            AdjustContainedRefCount(-1);
            threader = nullptr;
        }
        return LRefCountedObject::RemoveContainedReferences();
    }

    class Worker : public Vx::LThreadWorker
    {
    public:
        explicit Worker(const VxTest::ThreadEndSignal& threadEnded) : mThreadEnded(threadEnded) {}

        std::int32_t ThreadMain(Vx::RCPtr<Vx::LRefCountedObject>&) override
        {
            thread = std::this_thread::get_id();
            mThreadEnded.ArmOnThisThread();
            started.Set();
            release.Wait(Vx::Event::WAIT_FOREVER);
            return 0;
        }

        // Written on the job thread and read in the owner's destructor, hence atomic.
        std::atomic<std::thread::id> thread;
        Vx::TrafficLight started;
        Vx::TrafficLight release;

    private:
        const VxTest::ThreadEndSignal& mThreadEnded;
    };

    // Auto-reset gate; the test sets it once to start the run.
    const Vx::RCPtr<Vx::LEvent> gate{new Vx::LEvent(true)};
    const Vx::RCPtr<Worker> worker;

private:
    Vx::TrafficLight& mDestroyed;
    std::atomic<bool>& mOnOwnThread;
    Vx::RCPtr<Vx::LEventGatedThreader> mThreader;
};
} // namespace

TEST(LEventGatedThreader, OwnerReleasedLastOnItsOwnThreadIsDestroyedSafely)
{
    Vx::TrafficLight destroyed;
    std::atomic<bool> onOwnThread{false};
    const VxTest::ThreadEndSignal threadEnded;
    {
        VxTest::CaptureStderr capture;
        Vx::RCPtr<GatedOwner> owner(new GatedOwner(destroyed, onOwnThread, threadEnded));
        // A copy so the test can still reach release after its owner reference is dropped.
        const Vx::RCPtr<GatedOwner::Worker> worker = owner->worker;
        // Starts the run; started then shows the job thread holds the owner as its parameter.
        owner->gate->Set();
        ASSERT_EQ(worker->started.Wait(kLongWait), 0);
        owner = nullptr; // the running job's parameter now holds the last reference
        worker->release.Set();
        ASSERT_EQ(destroyed.Wait(kLongWait), 0);
        // The detached thread leaves while the sanitizers watch: a touch of
        // the freed threader on its way out would be reported.
        ASSERT_TRUE(threadEnded.Wait(std::chrono::milliseconds(kLongWait)));
        const std::string text = capture.Finish();
        EXPECT_EQ(text.find("JUCE Assertion failure"), std::string::npos) << text;
    }
    EXPECT_TRUE(onOwnThread);
}
