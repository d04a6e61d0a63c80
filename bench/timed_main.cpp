// The tool with its phase clock on: after the run, standard error gets one
// "brelvana-bench: phase <stage> <kind> <milliseconds>" line per stage and kind of work.
// Same arguments and output as brelvana-probe.

#include "support/phase_clock.h"
#include "app/run.h"

#include <iostream>
#include <sstream>

int main (int argc, char* argv[])
{
    brelvana::enablePhaseClock();
    const int exitCode = brelvana::runProbe (argc, argv);

    std::ostringstream phases;
    brelvana::reportPhases (phases);
    std::istringstream lines (phases.str());

    for (std::string line; std::getline (lines, line);)
        std::cerr << "brelvana-bench: " << line << "\n";

    return exitCode;
}
