/*
 * One background thread sleeps until a shared deadline. Each expected step replaces that deadline
 * and wakes the thread; if a deadline passes unchanged, the thread calls the given function and
 * ends. The mutex guards the deadline and the running flag.
 */
#include "host/watchdog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brelvana
{

namespace
{
    using Clock = std::chrono::steady_clock;

    std::mutex lock;
    std::condition_variable changed;
    std::thread watcher;
    Clock::time_point deadline;
    bool running = false;

    void watch (void (*onOverrun)())
    {
        std::unique_lock<std::mutex> guard (lock);

        while (running)
        {
            const auto due = deadline;

            // A timeout counts only if the deadline is still the one waited for: if it moved from
            // 100 to 130 just as 100 passed, the loop waits again until 130.
            if (changed.wait_until (guard, due) == std::cv_status::timeout && running && deadline == due)
            {
                guard.unlock();
                onOverrun();
                return;
            }
        }
    }
}

void startWatchdog (void (*onOverrun)())
{
    std::lock_guard<std::mutex> guard (lock);

    if (running)
        return;

    running = true;
    deadline = Clock::now() + std::chrono::milliseconds (loadAllowanceMs);
    watcher = std::thread (watch, onOverrun);
}

void stopWatchdog()
{
    {
        std::lock_guard<std::mutex> guard (lock);

        if (! running)
            return;

        running = false;
    }

    changed.notify_all();
    // Joined outside the lock, because the woken thread must retake the mutex before it can see
    // that running is false.
    watcher.join();
}

void expectStepWithin (int milliseconds)
{
    {
        std::lock_guard<std::mutex> guard (lock);

        if (! running)
            return;

        deadline = Clock::now() + std::chrono::milliseconds (milliseconds);
    }

    changed.notify_all();
}

} // namespace brelvana
