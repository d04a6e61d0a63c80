// Writes a demo pair as the tool does, and at one point of the writing either ends abruptly, as a
// kill would, or pauses: for the tests of what such an ending leaves in the output folder, and of
// runs that write into one folder at once. Usage:
//   brelvana-interrupted-writer <output folder> <step> <plug-in name> [pause ms]
// where step is an OutputStep's number. Without a pause it exits with 3 when the step was never
// reached; with one, with 0 when the pair was written and 1 when it was not.

#include "output/output_files.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <csignal>
#endif

namespace
{
    int stopAt = -1;
    int pauseMs = 0;

    void stopOrPause (brelvana::OutputStep step)
    {
        if ((int) step != stopAt)
            return;

        if (pauseMs > 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
            return;
        }

       #if defined (_WIN32)
        TerminateProcess (GetCurrentProcess(), 128 + 9);
       #else
        std::raise (SIGKILL);
       #endif
    }
}

int main (int argc, char* argv[])
{
    if (argc != 4 && argc != 5)
        return 2;

    stopAt = std::atoi (argv[2]);
    pauseMs = argc == 5 ? std::atoi (argv[4]) : 0;
    brelvana::setOutputStepHookForTesting (stopOrPause);

    juce::PluginDescription description;
    description.name = juce::String::fromUTF8 (argv[3]);
    description.version = "1.0";

    juce::Image base (juce::Image::RGB, 12, 8, false);
    base.clear (base.getBounds(), juce::Colour ((juce::uint32) description.name.hashCode()).withAlpha (1.0f));

    const auto result = brelvana::writeDemoOutput (juce::File (juce::String::fromUTF8 (argv[1])), base, description, {});

    if (pauseMs > 0)
        return result.written ? 0 : 1;

    return 3;
}
