/*
 * Starts one of three builds of the tool, turns what the process left into a ToolRun, and helps a
 * test read the demo document that was written. The run functions all go through runToolProgram
 * and differ in the program and in the numbers put before the caller's arguments. A test can take
 * a path from freshPath, pass it as the output folder and give the same path to readDemo, whose
 * values then go to arrayMember, decodeSprite and partPixels.
 */
#include "e2e/tool_runner.h"

#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace
{
    ToolRun runToolProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError)
    {
        const auto ran = runProgram (program, arguments, withStandardError);

        ToolRun run;
        run.exitCode = ran.exitCode;
        run.signal = ran.signal;
        run.output = ran.output;
        run.lines.addLines (run.output);
        // With false, only lines without a single character go; indentation, which some tests look
        // for, is untouched.
        run.lines.removeEmptyStrings (false);
        return run;
    }
}

ToolRun runTool (const juce::StringArray& arguments, bool withStandardError)
{
    return runToolProgram (BRELVANA_TOOL_PATH, arguments, withStandardError);
}

ToolRun runSeamedTool (int allowanceMs, int slowWritingMs, const juce::StringArray& arguments)
{
    juce::StringArray seamed { juce::String (allowanceMs), juce::String (slowWritingMs) };
    seamed.addArray (arguments);
    return runToolProgram (BRELVANA_SEAMED_TOOL_PATH, seamed, false);
}

ToolRun runSlowTool (int factor, const juce::StringArray& arguments)
{
    juce::StringArray slow { juce::String (factor) };
    slow.addArray (arguments);
    return runToolProgram (BRELVANA_SLOW_TOOL_PATH, slow, false);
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
    // Without a comma nothing is decoded, and the image comes back invalid for the caller to test.
    juce::Base64::convertFromBase64 (png, uri.fromFirstOccurrenceOf (",", false, false));
    return juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
}

juce::Rectangle<int> partPixels (const juce::var& demo, const juce::var& part)
{
    const int width = demo["width"], height = demo["height"];
    // Parts are stored as fractions of the image: x = 0.25 in a width of 600 is pixel 150.
    return { juce::roundToInt ((double) part["x"] * width), juce::roundToInt ((double) part["y"] * height),
             juce::roundToInt ((double) part["w"] * width), juce::roundToInt ((double) part["h"] * height) };
}

const juce::Array<juce::var>& arrayMember (const juce::var& object, const char* name)
{
    // Static, because the reference returned must outlive the call.
    static const juce::Array<juce::var> none;

    if (const auto* array = object[name].getArray())
        return *array;

    ADD_FAILURE() << "no array \"" << name << "\" in " << juce::JSON::toString (object, true).substring (0, 200);
    return none;
}
