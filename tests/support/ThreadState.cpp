/*
 * Linux helpers that find this process's threads through /proc/self/task and wait until one
 * sleeps. Each poll gives up after a five-second deadline. InterruptOnceAsleep uses them to send
 * SIGINT to the process once the calling thread blocks.
 */
#include "tests/support/ThreadState.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace VxTest
{
namespace
{
using Clock = std::chrono::steady_clock;

Clock::time_point Deadline()
{
    return Clock::now() + std::chrono::seconds(5);
}

bool AsleepBy(pid_t thread, Clock::time_point deadline)
{
    const auto stat = "/proc/self/task/" + std::to_string(thread) + "/stat";

    while (Clock::now() < deadline)
    {
        // "tid (name) state ...": the name may hold anything, the state follows its last ')'.
        std::ifstream file(stat);
        if (!file)
            return false; // the thread is gone
        std::string line;
        std::getline(file, line);
        const auto nameEnd = line.rfind(')');

        // The state sits two characters past the last ')', after a space; 'S' is interruptible
        // sleep. In "12 (a) b) S", the rfind skips the ')' inside the name.
        if (nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S')
            return true;

        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    return false;
}
} // namespace

pid_t CurrentThreadId()
{
    return ::gettid();
}

pid_t WaitForThread(const std::string& name)
{
    // The kernel keeps at most 15 characters of a thread name in comm, so longer names only match
    // by their prefix.
    const auto shortName = name.substr(0, 15);
    const auto deadline = Deadline();

    while (Clock::now() < deadline)
    {
        if (DIR* tasks = ::opendir("/proc/self/task"))
        {
            pid_t found = -1;
            while (const dirent* entry = ::readdir(tasks))
            {
                if (entry->d_name[0] == '.')
                    continue;
                std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                std::string taskName;
                if (std::getline(comm, taskName) && taskName == shortName)
                {
                    // The task folder's entries are named by thread id.
                    found = static_cast<pid_t>(std::stoi(entry->d_name));
                    break;
                }
            }
            ::closedir(tasks);
            if (found > 0)
                return found;
        }

        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    return -1;
}

bool WaitUntilAsleep(pid_t thread)
{
    return thread > 0 && AsleepBy(thread, Deadline());
}

bool WaitUntilAsleep(const std::atomic<pid_t>& thread)
{
    const auto deadline = Deadline();

    // Waits until another thread has published its id, sharing one deadline with the sleep wait.
    while (thread.load() <= 0)
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    return AsleepBy(thread.load(), deadline);
}

void InterruptOnceAsleep()
{
    // The caller's id is taken before the helper starts. If the caller never sleeps, SIGINT still
    // goes out after the deadline.
    std::thread([messageThread = ::gettid()] {
        WaitUntilAsleep(messageThread);
        ::kill(::getpid(), SIGINT);
    }).detach();
}
} // namespace VxTest
