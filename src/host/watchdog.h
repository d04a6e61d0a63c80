#pragma once

// A watchdog for a plug-in that stops answering. Before each step that runs the plug-in's code,
// the main thread says how long the step may take; when a step overruns, a thread of its own
// calls the given function, which ends the process. A plug-in that answers never meets it.

namespace brelvana
{

// How long past its due time a wait of the message loop may run before the plug-in counts as hung.
constexpr int settleGraceMs = 30000;
// The longest a step outside the message loop may take (a capture, a parameter change, a reset).
constexpr int stepAllowanceMs = 30000;
// Loading can read large files: a plug-in gets longer to load and to create its editor.
constexpr int loadAllowanceMs = 120000;

void startWatchdog (void (*onOverrun)());
void stopWatchdog();

// The step that starts now may take this long; does nothing while no watchdog runs.
void expectStepWithin (int milliseconds);

} // namespace brelvana
