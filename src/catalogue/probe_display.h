#pragma once

// Where the probes of a catalogue draw their editors. On X11 every probe gets a headless display
// of its own: the catalogue removes DISPLAY from the environment its children inherit, so each
// one starts its private server, and windows of runs side by side never overlap. On Windows the
// runs share the desktop.

namespace brelvana
{

void giveEachProbeItsOwnDisplay();

// How many probes run at once when --jobs is not given.
int defaultProbeJobs();

} // namespace brelvana
