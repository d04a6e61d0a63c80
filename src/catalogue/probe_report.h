#pragma once

// What a finished brelvana-probe run said: its summary line, or its one failure line, and what
// became of the run.

#include <juce_core/juce_core.h>

namespace brelvana
{

struct ProbeReport
{
    bool hasSummary = false; // a well-formed RESULTAT line was printed
    int recorded = 0;        // controls recorded
    int withoutControl = 0;  // settings without a visible control
    int rejected = 0;        // settings rejected (they redraw the whole editor)
    int imageWidth = 0, imageHeight = 0;
    juce::String errorLine;  // the "ERREUR ..." line, whole, when there is one
};

// Reads the probe's standard output.
ProbeReport readProbeReport (const juce::String& probeOutput);

enum class RunStatus
{
    completed, // exit 0 and a summary
    failed,    // the probe said why, on its ERREUR line
    crashed,   // it ended with neither line
    timedOut,  // killed by the catalogue after runTimeCapSeconds
    notStarted // the probe could not be started
};

// A run that takes this long is stuck in a way the probe's own watchdog did not catch.
constexpr int runTimeCapSeconds = 20 * 60;

// A killed run is timed out whatever it printed. A completed run exited with 0 after its summary;
// an ERREUR line counts only for a run that did not complete.
RunStatus classifyRun (bool killedAtCap, int exitCode, const ProbeReport& report);

// The status as catalogue.json writes it: "completed", "failed", "crashed", "timed out",
// "not started".
juce::String statusName (RunStatus status);

// What a card says of a run that did not complete: its ERREUR line, or what happened.
juce::String failureText (RunStatus status, int exitCode, const ProbeReport& report);

} // namespace brelvana
