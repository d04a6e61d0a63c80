// The tool with two test seams, for the watchdog's tests: shortened allowances, and slow work of
// the tool's own before the output is written. Usage:
//   brelvana-probe-seamed <allowance ms> <slow writing ms> <the tool's arguments>...

#include "app/run.h"
#include "support/watchdog.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    int slowWritingMs = 0;

    void slowWriting()
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (slowWritingMs));
    }
}

int main (int argc, char* argv[])
{
    if (argc < 3)
        return 2;

    brelvana::shortenAllowancesForTesting (std::atoi (argv[1]));
    slowWritingMs = std::atoi (argv[2]);
    brelvana::setBeforeWritingHookForTesting (slowWriting);

    std::vector<const char*> arguments { argv[0] };

    for (int i = 3; i < argc; ++i)
        arguments.push_back (argv[i]);

    return brelvana::runProbe ((int) arguments.size(), arguments.data());
}
