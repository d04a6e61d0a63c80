#pragma once

// The processes of this machine as /proc shows them (Linux), for tests that check which X servers
// and probes a run started and that none is left.

#include <juce_core/juce_core.h>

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

// Its command line, the words separated by spaces; empty when it has ended.
juce::String commandLineOf (pid_t pid);

// Every process with an entry now.
std::set<pid_t> allProcesses();

// The X servers (Xvfb) whose parent is the given process.
std::set<pid_t> serversStartedBy (pid_t parent);
