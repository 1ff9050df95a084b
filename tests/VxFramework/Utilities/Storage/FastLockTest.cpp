#include "VxFramework/Utilities/Storage/FastLock.h"

#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(FastLock, ExcludesUnderContention)
{
    Vx::FastLock lock;
    long counter = 0; // plain on purpose: the lock alone orders the accesses
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i)
            {
                lock.Lock();
                ++counter;
                lock.Unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 200000);
}

TEST(FastLock, WaiterProceedsWhenTheHolderUnlocks)
{
    Vx::FastLock lock;
    std::atomic<bool> taken{false};
    std::atomic<pid_t> otherId{0};
    lock.Lock();
    std::thread other([&] {
        otherId = VxTest::CurrentThreadId();
        lock.Lock();
        taken = true;
        lock.Unlock();
    });
    // The waiter sleeps on the lock's event until the holder unlocks.
    EXPECT_TRUE(VxTest::WaitUntilAsleep(otherId));
    EXPECT_FALSE(taken);
    lock.Unlock();
    other.join();
    EXPECT_TRUE(taken);
    // Free again, also after the contended round left its event set.
    lock.Lock();
    lock.Unlock();
}
