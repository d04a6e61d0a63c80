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

// Waits for the end of the program's output, then for the program's own end.
ProgramRun runProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError);

#if ! defined (_WIN32)

#include <atomic>
#include <string>
#include <sys/types.h>
#include <thread>

// A program started for a test that acts on it while it runs (sends it a signal, watches the
// processes it starts). If the test leaves before finish(), an assertion having failed say, the
// program is killed and reaped: no test lets go of a program it started.
class StartedProgram
{
public:
    // keepDisplay leaves DISPLAY in the program's environment.
    StartedProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError,
                    bool keepDisplay = false);
    ~StartedProgram();

    StartedProgram (const StartedProgram&) = delete;
    StartedProgram& operator= (const StartedProgram&) = delete;

    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }

    // Waits as runProgram does, and tells how it ended; once only.
    ProgramRun finish();

private:
    pid_t pid = -1;
    int readEnd = -1;
    std::string text;
    std::atomic<bool> stopReading { false };
    std::thread reader;
    bool finished = false;
};

#endif
