#include "catalogue/child_run.h"

#include <atomic>
#include <thread>

namespace brelvana
{

// The framework's child process on Windows holds the process's handle, so its id is never given
// to another process while the catalogue may still kill it, and its reading ends when the process
// ends. The reading blocks, so it has a thread of its own.
struct ChildRun::Native
{
    juce::ChildProcess process;
    std::thread reader;
    std::atomic<bool> readingDone { false };
    juce::String output;
    bool ended = false;
    int exitCode = -1;
};

ChildRun::ChildRun (std::unique_ptr<Native> n) : native (std::move (n)) {}

std::unique_ptr<ChildRun> ChildRun::start (const juce::StringArray& command, bool withStandardError)
{
    auto native = std::make_unique<Native>();
    const int streams = juce::ChildProcess::wantStdOut | (withStandardError ? juce::ChildProcess::wantStdErr : 0);

    if (command.isEmpty() || ! native->process.start (command, streams))
        return nullptr;

    auto* reading = native.get();
    native->reader = std::thread ([reading]
    {
        reading->output = reading->process.readAllProcessOutput();
        reading->readingDone = true;
    });

    return std::unique_ptr<ChildRun> (new ChildRun (std::move (native)));
}

ChildRun::~ChildRun()
{
    if (! native->ended)
        native->process.kill();

    // The reading ends with the process.
    if (native->reader.joinable())
        native->reader.join();
}

void ChildRun::check()
{
    if (native->ended || ! native->readingDone)
        return;

    native->reader.join();
    native->process.waitForProcessToFinish (-1);
    native->exitCode = (int) native->process.getExitCode();
    native->ended = true;
}

bool ChildRun::hasEnded() const { return native->ended; }
int ChildRun::exitCode() const { return native->exitCode; }
juce::String ChildRun::output() const { return native->ended ? native->output : juce::String(); }

void ChildRun::kill()
{
    if (! native->ended)
        native->process.kill();
}

} // namespace brelvana
