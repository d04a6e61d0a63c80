#pragma once

// The run routine: reads the command line, hosts the plug-in, calibrates, probes every parameter,
// writes the demo and prints the summary. Returns the exit code: 0 after a complete run, 1 after
// an "ERREUR " line, 2 after the usage line.

#include "discovery/probe.h"

#include <functional>

namespace brelvana
{

int runProbe (int argc, const char* const* argv);

// What a run that sweeps only a share of the parameters (one instance of a split probe) hands
// beside its demo. Every member may be empty; with all empty the run is the plain one.
struct ProbeHooks
{
    std::function<bool (int position)> sweepsParameter;
    std::function<void (int position, const SweepRecord& record)> sweepRecorded;
    // Told once the editor is calibrated, before any parameter is swept: the base image and the
    // noise learnt at rest, the plug-in's description, the scale it was photographed at and how
    // many parameters the run will sweep. False stops the run: it then fails with the given text.
    std::function<bool (const juce::AudioProcessor& processor, int sweptCount, const juce::Image& baseImage, const ChangeMask& noiseMask,
                        const juce::PluginDescription& description, double scale, juce::String& failure)> calibrated;
};

// The run with those hooks.
int runProbe (int argc, const char* const* argv, const ProbeHooks& hooks);

// Test builds only: called after the last parameter, before the output is written, to stand for
// slow work of the tool's own.
void setBeforeWritingHookForTesting (void (*hook)());

} // namespace brelvana
