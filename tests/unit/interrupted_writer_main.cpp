// Writes a demo pair as the tool does, and ends abruptly at one point of the writing, as a kill
// would: for the tests of what such an ending leaves in the output folder. Usage:
//   brelvana-interrupted-writer <output folder> <step> <plug-in name>
// where step is an OutputStep's number. Exits with 3 when the step was never reached.

#include "output/demo_document.h"

#include <cstdlib>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <csignal>
#endif

namespace
{
    int stopAfter = -1;

    void endAbruptly (brelvana::OutputStep step)
    {
        if ((int) step != stopAfter)
            return;

       #if defined (_WIN32)
        TerminateProcess (GetCurrentProcess(), 128 + 9);
       #else
        std::raise (SIGKILL);
       #endif
    }
}

int main (int argc, char* argv[])
{
    if (argc != 4)
        return 2;

    stopAfter = std::atoi (argv[2]);
    brelvana::setOutputStepHookForTesting (endAbruptly);

    juce::PluginDescription description;
    description.name = juce::String::fromUTF8 (argv[3]);
    description.version = "1.0";

    juce::Image base (juce::Image::RGB, 12, 8, false);
    base.clear (base.getBounds(), juce::Colour ((juce::uint32) description.name.hashCode()).withAlpha (1.0f));

    brelvana::writeDemoOutput (juce::File (juce::String::fromUTF8 (argv[1])), base, description, {});
    return 3;
}
