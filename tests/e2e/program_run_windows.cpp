#include "e2e/program_run.h"

// On Windows a crash ends a process with its exception code (0xC0000005 and the like), never 0,
// so the framework's exit code tells it from a success.
ProgramRun runProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError)
{
    ProgramRun run;
    juce::StringArray command { program };
    command.addArray (arguments);

    juce::ChildProcess process;
    const int streams = juce::ChildProcess::wantStdOut | (withStandardError ? juce::ChildProcess::wantStdErr : 0);

    if (! process.start (command, streams))
        return run;

    run.started = true;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    run.exitCode = (int) process.getExitCode();
    return run;
}
