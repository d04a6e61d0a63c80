#pragma once

// Parameters whose first photographs showed nothing. Most of them draw nothing in the editor (a
// page it does not show, a setting it keeps to itself), and cost the run nothing more. A few were
// only drawn late, or were missed by an editor that looks at its parameters on a timer and did
// not see a value that came and went between two of its looks. At the end of the run they are
// set away from their defaults all at once and the editor is photographed once; only when it then
// shows something are they narrowed down, half by half, and each parameter that still shows
// something alone is swept anew, every photograph waiting as long as that look did.

#include "discovery/probe.h"

#include <vector>

namespace brelvana
{

// Looks again at every probed parameter that showed nothing, and replaces its outcome with that of
// a new sweep when it shows itself now. Every parameter ends at its default.
void lookAgainAtHiddenParameters (ProbeRun& run, std::vector<ProbedParameter>& probed);

} // namespace brelvana
