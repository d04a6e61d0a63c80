#include "e2e/tool_runner.h"

#include <juce_graphics/juce_graphics.h>

ToolRun runTool (const juce::StringArray& arguments, bool withStandardError)
{
    juce::StringArray command { BRELVANA_TOOL_PATH };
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

juce::File fixtureBundle (const juce::String& name)
{
    return juce::File (BRELVANA_FIXTURE_DIR).getChildFile (name + ".vst3");
}

juce::File freshPath (const juce::String& stem)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("brelvana-" + stem, "", false);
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
