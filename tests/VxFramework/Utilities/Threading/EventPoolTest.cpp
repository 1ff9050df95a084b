/*
 * Checks an event pool whose events each own one bit of a shared word. WaitForAny returns the
 * lowest set index and resets that event. EventIndex turns a wait result into an event index or
 * -1. Events from index 64 on have no bit, so Set on them returns 0 and nothing can wake for them.
 */
#include "VxFramework/Utilities/Threading/EventPool.h"

#include "tests/support/CaptureStderr.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

TEST(EventPool, WaitForAnyTakesTheLowestSetEvent)
{
    Vx::EventPool pool(3);
    EXPECT_EQ(pool.GetCount(), 3u);
    // The events are set in reverse order, and the waits that follow show that the index, not the
    // order of setting, decides which comes first.
    pool.GetEvent(2)->Set();
    pool.GetEvent(0)->Set();
    EXPECT_EQ(pool.WaitForAny(0), 0);
    EXPECT_EQ(pool.WaitForAny(0), 2);
    EXPECT_EQ(pool.WaitForAny(0), Vx::Event::WAIT_TIMEOUT);
}

TEST(EventPool, WaitForAnyWakesWhenAWorkerSetsItsEvent)
{
    Vx::EventPool pool(4);
    std::atomic<std::int32_t> result{-5};
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId = VxTest::CurrentThreadId();
        result = pool.WaitForAny(10000);
    });
    // Set once the waiter waits, not before it looks.
    EXPECT_TRUE(VxTest::WaitUntilAsleep(waiterId));
    pool.GetEvent(3)->Set();
    waiter.join();
    EXPECT_EQ(result, 3);
}

// The thread pool's dispatcher takes a wait's result as a worker index: a
// time-out must name no event, even in a pool larger than its value.
TEST(EventPool, OnlyASetEventIsNamedByAWait)
{
    Vx::EventPool pool(300);
    const std::int32_t timedOut = pool.WaitForAny(0);
    EXPECT_EQ(timedOut, Vx::Event::WAIT_TIMEOUT);
    EXPECT_EQ(pool.EventIndex(timedOut), -1);
    pool.GetEvent(63)->Set();
    EXPECT_EQ(pool.EventIndex(pool.WaitForAny(0)), 63);

    struct Case
    {
        unsigned int count;
        std::int32_t result;
        std::int32_t index;
    };
    // For a pool of 300, results 64 and 299 still give -1, as no event from 64 on can be set; a
    // pool of 0 names nothing at all.
    const Case cases[] = {
        {3, 0, 0},     {3, 2, 2},      {3, 3, -1},  {3, -1, -1}, {3, Vx::Event::WAIT_TIMEOUT, -1},
        {300, 64, -1}, {300, 299, -1}, {0, -1, -1}, {0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vx::EventPool(c.count).EventIndex(c.result), c.index) << c.count << " " << c.result;
}

TEST(EventPool, PooledEventWaitsForItsOwnBitAlone)
{
    Vx::EventPool pool(2);
    pool.GetEvent(1)->Set();
    // Event 0 sees only its own bit, so the set bit 1 leaves it timed out.
    EXPECT_EQ(pool.GetEvent(0)->Wait(0), Vx::Event::WAIT_TIMEOUT);
    EXPECT_EQ(pool.GetEvent(1)->Wait(0), 0);
    EXPECT_EQ(pool.WaitForAny(0), Vx::Event::WAIT_TIMEOUT) << "the event's own wait reset it";
}

TEST(EventPool, EmptyPoolAndIndicesBeyondIt)
{
    Vx::EventPool empty(0);
    // With no events there is nothing to wait for, so even WAIT_FOREVER returns -1 at once.
    EXPECT_EQ(empty.WaitForAny(Vx::Event::WAIT_FOREVER), -1);

    Vx::EventPool pool(2);
    VxTest::CaptureStderr capture;
    // Index 2 is past the end: a null pointer, plus an assertion text on stderr that the capture
    // collects.
    EXPECT_TRUE(pool.GetEvent(2).IsNull());
    EXPECT_NE(capture.Finish().find("JUCE Assertion failure in EventPool.cpp:"),
              std::string::npos);
}

TEST(EventPool, EventsFrom64OnHaveNoBits)
{
    Vx::EventPool pool(65);
    EXPECT_EQ(pool.GetEvent(64)->Set(), 0);
    EXPECT_EQ(pool.GetEvent(63)->Set(), 1);
    EXPECT_EQ(pool.WaitForAny(0), 63);
}
