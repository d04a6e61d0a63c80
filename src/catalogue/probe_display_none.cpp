#include "catalogue/probe_display.h"

namespace brelvana
{

// The runs share the one desktop: one editor window at a time.
void giveEachProbeItsOwnDisplay() {}
int defaultProbeJobs() { return 1; }

} // namespace brelvana
