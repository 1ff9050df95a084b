#pragma once

// What the kernel says of this process's threads (/proc/self/task): a test
// that must know another thread has got as far as a wait (blocked on a lock,
// in a poll, inside a call that waits for something) waits until that thread
// is asleep, instead of giving it a while.

#include <atomic>
#include <string>
#include <sys/types.h>

namespace VxTest
{
// The calling thread's kernel id.
pid_t CurrentThreadId();

// The kernel's id of the process's thread of that name (cut to the 15 bytes
// the system keeps) once there is one; -1 when there was none within a few
// seconds.  A thread names itself once it runs.
pid_t WaitForThread(const std::string& name);

// True once the thread is asleep, waiting in the kernel; false when it was
// not within a few seconds, or is gone.
bool WaitUntilAsleep(pid_t thread);
// The same for a thread that stores its own id (CurrentThreadId) on its way
// to the wait: true once it has and is asleep.
bool WaitUntilAsleep(const std::atomic<pid_t>& thread);

// The keyboard break's hand-shake: called from a message that the message
// thread's loop dispatched, sends the process SIGINT from another thread once
// the message thread is asleep waiting for what comes next.
void InterruptOnceAsleep();
} // namespace VxTest
