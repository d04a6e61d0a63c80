#include "catalogue/probe_display.h"

#include <cstdlib>

namespace brelvana
{

void giveEachProbeItsOwnDisplay()
{
    // Children inherit the environment: without DISPLAY each probe starts a headless server of
    // its own, even when the user has a desktop.
    ::unsetenv ("DISPLAY");
}

int defaultProbeJobs()
{
    // Measured on a 2-core machine with Debian's 17 ZAM plug-ins: see README, "Catalogues".
    return 34;
}

} // namespace brelvana
