#pragma once

// The processes of this machine as /proc shows them (Linux), for tests that check which X servers
// and probes a run started and that none is left. Processes are told apart by the executable they
// run and the arguments they were given, never by a piece of their command line: the folder a
// clone lives in may hold any name.

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <sys/types.h>

// Name, parent and state of a process; state 0 when it has no entry (it has ended).
struct ProcessInfo
{
    juce::String name;
    pid_t parent = -1;
    char state = 0;
};

ProcessInfo processInfo (pid_t pid);

// Has an entry and is not a zombie.
bool stillRunning (pid_t pid);

// Its arguments as it was started, the program's name first; empty when it has ended.
juce::StringArray argumentsOf (pid_t pid);

// True when the process runs that executable file (the same file, whatever path led to it).
bool runs (pid_t pid, const juce::File& executable);

// Every process with an entry now.
std::set<pid_t> allProcesses();

// The live processes running the executable whose arguments (the program's name first) pass the
// test.
std::set<pid_t> processesRunning (const juce::File& executable, const std::function<bool (const juce::StringArray&)>& arguments);

// The X servers (Xvfb) whose parent is the given process.
std::set<pid_t> serversStartedBy (pid_t parent);
