/*
 * Splits elapsed time into a table of stage by kind of work. Each change of stage or scope first
 * calls mark, which charges the time since the previous change to the old state, and only then
 * alters that state. The state is one unlocked global, so the calls belong on a single thread.
 */
#include "support/phase_clock.h"

#include <array>
#include <chrono>
#include <ostream>
#include <vector>

namespace brelvana
{

namespace
{
    using Clock = std::chrono::steady_clock;

    struct PhaseClock
    {
        bool enabled = false;
        RunStage stage = RunStage::load;
        // A stack of open scopes, the innermost last. If waits opens at 5 ms, capture runs from 8
        // to 11 and waits closes at 12, own gets 5, waits 3 + 1 and capture 3.
        std::vector<WorkKind> kinds;
        Clock::time_point lastMark;
        std::array<std::array<double, (size_t) WorkKind::count>, (size_t) RunStage::count> milliseconds {};

        // Charges the time since the last mark to what was running until now.
        void mark()
        {
            const auto now = Clock::now();
            const auto kind = kinds.empty() ? WorkKind::own : kinds.back();
            milliseconds[(size_t) stage][(size_t) kind] += std::chrono::duration<double, std::milli> (now - lastMark).count();
            lastMark = now;
        }
    };

    PhaseClock phaseClock;

    constexpr const char* stageNames[] = { "load", "editor", "calibration", "probing", "writing", "teardown" };
    constexpr const char* kindNames[] = { "own", "waits", "overrun", "capture", "plugin-calls", "encoding", "late-repaints" };
    // Checks only the number of names; their order must follow the enums by hand.
    static_assert (std::size (stageNames) == (size_t) RunStage::count && std::size (kindNames) == (size_t) WorkKind::count);
}

void enablePhaseClock()
{
    phaseClock.enabled = true;
    phaseClock.lastMark = Clock::now();
}

void enterRunStage (RunStage stage)
{
    if (! phaseClock.enabled)
        return;

    phaseClock.mark();
    phaseClock.stage = stage;
}

// The flag is remembered so that the destructor pops only what this scope pushed, even if the
// clock is enabled while it is open.
WorkScope::WorkScope (WorkKind kind) : active (phaseClock.enabled)
{
    if (! active)
        return;

    phaseClock.mark();
    phaseClock.kinds.push_back (kind);
}

WorkScope::~WorkScope()
{
    if (! active)
        return;

    phaseClock.mark();
    phaseClock.kinds.pop_back();
}

void chargeWaitOverrun (double milliseconds)
{
    if (! phaseClock.enabled || milliseconds <= 0.0)
        return;

    // The stage's total is unchanged: 120 ms of waits with 20 over become 100 and 20.
    auto& stage = phaseClock.milliseconds[(size_t) phaseClock.stage];
    stage[(size_t) WorkKind::waits] -= milliseconds;
    stage[(size_t) WorkKind::overrun] += milliseconds;
}

void reportPhases (std::ostream& stream)
{
    // Charges the time up to now. Unlike the other calls this does not test the flag, so
    // enablePhaseClock must come first.
    phaseClock.mark();

    for (size_t stage = 0; stage < (size_t) RunStage::count; ++stage)
        for (size_t kind = 0; kind < (size_t) WorkKind::count; ++kind)
            if (const auto ms = phaseClock.milliseconds[stage][kind]; ms > 0.0)
                stream << "phase " << stageNames[stage] << " " << kindNames[kind] << " " << ms << "\n";

    stream.flush();
}

} // namespace brelvana
