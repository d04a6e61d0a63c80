/*
 * Keeps one current deadline, which a watcher thread sleeps on. Opening or closing a
 * PluginDeadline replaces it under the lock and wakes the watcher, which starts over with the new
 * value. If a deadline passes unchanged, the watcher calls the overrun function once and ends.
 */
#include "support/watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brelvana
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // Deadlines are steady-clock nanoseconds; noDeadline means nothing of the plug-in's is running.
    constexpr std::int64_t noDeadline = INT64_MAX;

    std::mutex lock;
    std::condition_variable changed;
    std::thread watcher;
    std::int64_t deadline = noDeadline;
    bool running = false;
    // Atomic rather than guarded by lock, because dueIn also runs while PluginDeadline already
    // holds that lock.
    std::atomic<int> allowanceOverrideMs { 0 };

    std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
    }

    std::int64_t dueIn (int milliseconds)
    {
        const int overridden = allowanceOverrideMs.load();
        // Widened before multiplying: 30000 ms is 30000000000 ns, too large for an int.
        return now() + (std::int64_t) (overridden > 0 ? overridden : milliseconds) * 1000000;
    }

    void watch (void (*onOverrun)())
    {
        std::unique_lock<std::mutex> guard (lock);

        while (running)
        {
            if (deadline == noDeadline)
            {
                changed.wait (guard);
                continue;
            }

            const auto due = deadline;
            const auto dueTime = Clock::time_point (std::chrono::nanoseconds (due));

            // A deadline replaced just as the wait timed out no longer equals due, so it is not
            // taken for an overrun.
            if (changed.wait_until (guard, dueTime) == std::cv_status::timeout && running && deadline == due)
            {
                guard.unlock();
                onOverrun();
                return;
            }
        }
    }

    void replaceDeadline (std::int64_t next)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            deadline = next;
        }

        changed.notify_all();
    }
}

void startWatchdog (void (*onOverrun)())
{
    std::lock_guard<std::mutex> guard (lock);

    if (running)
        return;

    running = true;
    deadline = noDeadline;
    watcher = std::thread (watch, onOverrun);
}

void stopWatchdog()
{
    {
        std::lock_guard<std::mutex> guard (lock);

        if (! running)
            return;

        running = false;
        deadline = noDeadline;
    }

    changed.notify_all();
    // Joined without the lock, which the watcher needs to see that running is false.
    watcher.join();
}

PluginDeadline::PluginDeadline (int milliseconds)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        outerDeadline = deadline;
        // An inner deadline may extend an outer one, never bring it forward.
        deadline = outerDeadline == noDeadline ? dueIn (milliseconds) : std::max (outerDeadline, dueIn (milliseconds));
    }

    changed.notify_all();
}

PluginDeadline::~PluginDeadline()
{
    // Scopes must close in reverse order. An outer deadline that has passed meanwhile fires as
    // soon as it is restored.
    replaceDeadline (outerDeadline);
}

void expectTeardownWithin (int milliseconds)
{
    // Replaces the current deadline even with an earlier one, and nothing restores the old.
    replaceDeadline (dueIn (milliseconds));
}

void shortenAllowancesForTesting (int milliseconds)
{
    allowanceOverrideMs = milliseconds;
}

} // namespace brelvana
