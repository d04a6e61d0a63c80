#pragma once

// Runs a program to its end and tells how it ended. On Linux the program gets no DISPLAY, so a
// tool that needs one starts a headless server of its own.

#include <juce_core/juce_core.h>

struct ProgramRun
{
    bool started = false;
    // The program's exit code; after a signal, 128 + the signal (never 0), as a shell reports it.
    int exitCode = -1;
    // The signal that ended the program, 0 when it exited by itself.
    int signal = 0;
    juce::String output; // standard output, and standard error when asked for
};

ProgramRun runProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError);
