#pragma once

// Runs the built tool as a user would and collects what it prints on standard output. On Linux
// each run has no DISPLAY, so it runs on a headless server of its own.

#include <juce_graphics/juce_graphics.h>

struct ToolRun
{
    // After a signal (a crash, a kill), 128 + the signal: never the 0 of a complete run.
    int exitCode = -1;
    int signal = 0; // the signal that ended the run, 0 when the tool exited by itself
    juce::String output;
    juce::StringArray lines;
};

// With withStandardError, the output holds standard error too.
ToolRun runTool (const juce::StringArray& arguments, bool withStandardError = false);

// The tool with its watchdog's allowances all shortened to allowanceMs, and slowWritingMs of
// work of its own between the last parameter and the writing of the output.
ToolRun runSeamedTool (int allowanceMs, int slowWritingMs, const juce::StringArray& arguments);

// The tool with every wait of its message loop lasting factor times as long.
ToolRun runSlowTool (int factor, const juce::StringArray& arguments);

// A fixture bundle built by the project, by name (without ".vst3").
juce::File fixtureBundle (const juce::String& name);

// A fresh folder path under the system's temporary folder; nothing is created.
juce::File freshPath (const juce::String& stem);

// The demo document written by a run, parsed; void when missing or not JSON.
juce::var readDemo (const juce::File& outputFolder);

// The array held by one member of a parsed object. When there is none (the document of a run that
// failed), the current test fails and the array is empty: a failed run fails its tests, it does
// not end the test program.
const juce::Array<juce::var>& arrayMember (const juce::var& object, const char* name);

// The PNG behind a "data:image/png;base64," URI.
juce::Image decodeSprite (const juce::String& uri);

// Where a part of a demo document lies, in pixels of the document's base image.
juce::Rectangle<int> partPixels (const juce::var& demo, const juce::var& part);
