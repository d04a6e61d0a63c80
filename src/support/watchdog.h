#pragma once

// A watchdog for a plug-in that stops answering. Around every call into the plug-in's code (and
// every run of the message loop, where the editor's code runs) the main thread opens a deadline;
// when one passes, a thread of its own calls the given function, which ends the process. The
// tool's own work between those calls (analysis, encoding, writing) is never timed.

#include "support/phase_clock.h"

#include <cstdint>

namespace brelvana
{

// How long past its due time a wait of the message loop may run before the plug-in counts as hung.
constexpr int settleGraceMs = 30000;
// The longest one call into the plug-in may take (a parameter change, a reset, a teardown).
constexpr int stepAllowanceMs = 30000;
// Loading can read large files: loading, creating the editor and its first paint get longer.
constexpr int loadAllowanceMs = 120000;

void startWatchdog (void (*onOverrun)());
void stopWatchdog();

// While one lives, the plug-in must answer within the given time. One opened inside another never
// shortens it; when it ends, the outer deadline (or none) applies again.
struct PluginDeadline
{
    explicit PluginDeadline (int milliseconds);
    ~PluginDeadline();

    PluginDeadline (const PluginDeadline&) = delete;
    PluginDeadline& operator= (const PluginDeadline&) = delete;

    std::int64_t outerDeadline;
};

// Runs one call into the plug-in under a deadline of stepAllowanceMs and returns its result.
template <typename Call>
auto askPlugin (Call&& call)
{
    const PluginDeadline deadline (stepAllowanceMs);
    const WorkScope asking (WorkKind::pluginCalls);
    return call();
}

// For the end of a run: everything from here on (the teardown, which calls the plug-in's
// destructors and unloads its module) must be done within the given time.
void expectTeardownWithin (int milliseconds);

// Test builds only: every allowance above becomes this many milliseconds.
void shortenAllowancesForTesting (int milliseconds);

} // namespace brelvana
