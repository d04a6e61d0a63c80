// The tool with every wait of its message loop lengthened, for tests that need a reference an
// editor cannot fall behind: at three times the usual waits, even an editor that notices changes
// on a slow timer has shown every value before it is photographed. Usage:
//   brelvana-probe-slow <factor> <the tool's arguments>...

#include "app/run.h"
#include "host/plugin_host.h"

#include <cstdlib>
#include <vector>

int main (int argc, char* argv[])
{
    if (argc < 2)
        return 2;

    brelvana::lengthenWaitsForTesting (std::atoi (argv[1]));

    std::vector<const char*> arguments { argv[0] };

    for (int i = 2; i < argc; ++i)
        arguments.push_back (argv[i]);

    return brelvana::runProbe ((int) arguments.size(), arguments.data());
}
