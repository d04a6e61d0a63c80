#pragma once

// A program the catalogue runs, its standard output collected as it comes. Nothing here waits on
// the child: the catalogue checks on its children now and then from one thread, and that thread
// alone starts, kills and reaps them. A kill therefore reaches only a child that has not been
// reaped, never a process that has since been given a reaped child's id.

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

namespace brelvana
{

class ChildRun
{
public:
    // Starts the command, its first word looked up on PATH; nullptr when it cannot be started.
    // Standard error is collected with standard output, or discarded.
    static std::unique_ptr<ChildRun> start (const juce::StringArray& command, bool withStandardError);

    // Kills the child if it is still running; does not wait for it.
    ~ChildRun();

    // Takes in what the child has written and notices its end. The child's end is the end of its
    // process, not of its output: a process it left behind holding the pipe open does not keep
    // the run going.
    void check();

    bool hasEnded() const;

    // Its exit code once ended: 128 plus the number of the signal that ended it, if one did
    // (Linux); 137 after kill() on either system.
    int exitCode() const;

    // Everything it wrote, once ended.
    juce::String output() const;

    // Stops a child that has not ended; nothing otherwise.
    void kill();

    struct Native;

private:
    explicit ChildRun (std::unique_ptr<Native>);
    std::unique_ptr<Native> native;
};

// Seconds since start, by the steady clock the loops over children keep their times with.
inline double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

} // namespace brelvana
