#include "e2e/tool_runner.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
    ToolRun runProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError)
    {
       #if JUCE_LINUX
        // Without DISPLAY the tool starts a headless server of its own: runs stay apart from each
        // other and from the test desktop, and may run side by side.
        juce::StringArray command { "/usr/bin/env", "-u", "DISPLAY", program };
       #else
        juce::StringArray command { program };
       #endif
        command.addArray (arguments);

        ToolRun run;
        juce::ChildProcess process;

        const int streams = juce::ChildProcess::wantStdOut | (withStandardError ? juce::ChildProcess::wantStdErr : 0);

        if (! process.start (command, streams))
            return run;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        run.exitCode = (int) process.getExitCode();
        run.lines.addLines (run.output);
        run.lines.removeEmptyStrings (false);
        return run;
    }
}

ToolRun runTool (const juce::StringArray& arguments, bool withStandardError)
{
    return runProgram (BRELVANA_TOOL_PATH, arguments, withStandardError);
}

ToolRun runSeamedTool (int allowanceMs, int slowWritingMs, const juce::StringArray& arguments)
{
    juce::StringArray seamed { juce::String (allowanceMs), juce::String (slowWritingMs) };
    seamed.addArray (arguments);
    return runProgram (BRELVANA_SEAMED_TOOL_PATH, seamed, false);
}

ToolRun runSlowTool (int factor, const juce::StringArray& arguments)
{
    juce::StringArray slow { juce::String (factor) };
    slow.addArray (arguments);
    return runProgram (BRELVANA_SLOW_TOOL_PATH, slow, false);
}

juce::File fixtureBundle (const juce::String& name)
{
    return juce::File (BRELVANA_FIXTURE_DIR).getChildFile (name + ".vst3");
}

juce::File freshPath (const juce::String& stem)
{
    // Test programs run side by side: a name free now must not be one another process takes next.
    const auto unique = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("brelvana-" + stem + "-" + unique, "", false);
}

juce::var readDemo (const juce::File& outputFolder)
{
    return juce::JSON::parse (outputFolder.getChildFile ("demo.json").loadFileAsString());
}

juce::Image decodeSprite (const juce::String& uri)
{
    juce::MemoryOutputStream png;
    juce::Base64::convertFromBase64 (png, uri.fromFirstOccurrenceOf (",", false, false));
    return juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
}
