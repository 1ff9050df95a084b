/*
 * Tests of the framework's mutex and atomic counter. The mutex must be recursive and stay held
 * until every Lock has its Unlock. An Unlocker must release it when an exception unwinds. Counter
 * operations must return the stated values and stay exact when several threads update at once.
 */
#include "VxFramework/ObjectBase/AtomicCounter.h"
#include "VxFramework/ObjectBase/Mutex.h"

#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(Mutex, IsRecursiveAndReleasedAfterTheLastUnlock)
{
    Vx::Mutex mutex;
    std::atomic<bool> otherHasIt{false};
    std::atomic<pid_t> otherId{0};
    mutex.Lock();
    mutex.Lock();
    // The other thread records its id first, so the main thread can check that it went to sleep
    // inside Lock.
    std::thread other([&] {
        otherId = VxTest::CurrentThreadId();
        mutex.Lock();
        otherHasIt = true;
        mutex.Unlock();
    });
    mutex.Unlock();
    // Asleep in its Lock after the first unlock: the lock is still held.
    EXPECT_TRUE(VxTest::WaitUntilAsleep(otherId)) << "one unlock of two released the lock";
    EXPECT_FALSE(otherHasIt) << "one unlock of two released the lock";
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(otherHasIt);
}

TEST(Mutex, UnlockerReleasesWhenAnExceptionLeavesTheScope)
{
    Vx::Mutex mutex;
    try
    {
        mutex.Lock();
        // The Unlocker is made after Lock and must undo it while the exception unwinds; if the
        // mutex stayed held, the thread below would block in ScopedLock and join would never
        // return.
        Vx::Mutex::Unlocker unlocker(mutex);
        throw std::runtime_error("leave");
    }
    catch (const std::runtime_error&)
    {
    }
    bool taken = false;
    std::thread other([&] {
        Vx::ScopedLock lock(mutex);
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(AtomicCounter, OperationsReturnWhatTheyPromise)
{
    Vx::AtomicCounter counter;
    EXPECT_EQ(counter.GetValue(), 0);
    EXPECT_EQ(counter.Increment(), 1);
    EXPECT_EQ(counter.Decrement(), 0);
    // Add returns the value before the change, while Increment and Decrement return the new one: 0
    // plus 5 returns 0, then 5 plus -7 returns 5 and leaves -2, which Exchange returns as it
    // stores 0.
    EXPECT_EQ(counter.Add(5), 0);
    EXPECT_EQ(counter.GetValue(), 5);
    EXPECT_EQ(counter.Add(-7), 5);
    EXPECT_EQ(counter.Exchange(0), -2);
    EXPECT_EQ(counter.GetValue(), 0);
}

TEST(AtomicCounter, ExactUnderContention)
{
    Vx::AtomicCounter counter;
    Vx::AtomicCounter starts;
    constexpr int kThreads = 4;
    constexpr int kEach = 250000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
            {
                // Even threads use Add and odd threads Increment, so both paths race on the same
                // counter.
                if (t % 2 == 0)
                    counter.Add(1);
                else
                    counter.Increment();
            }
            // Exactly one thread wins the exchange from 0.
            if (starts.Exchange(1) == 0)
                counter.Add(1000000000);
        });
    for (auto& thread : threads)
        thread.join();
    // 4 threads of 250000 give 1000000 increments, plus the one large addition from the single
    // winner of the exchange.
    EXPECT_EQ(counter.GetValue(), kThreads * kEach + 1000000000);
}
