#pragma once

// The merge of a split probe: the instances' records replayed in the plug-in's parameter order
// through the single run's analysis (the noise growing with every sweep, the change masks cleared
// with it, the regions, the classification, the strips), then the demo written as a single run
// writes it. The base image and the noise learnt at rest are instance 0's. Sweeps anew at the end
// of a run come last, in parameter order, as in a single run.

#include <juce_core/juce_core.h>

namespace brelvana
{

struct SplitMerge
{
    juce::String problem; // why no demo was written; empty when written
    juce::StringArray noButtonNames, rejectedNames;
    int recorded = 0;
    int width = 0, height = 0;
};

SplitMerge mergeSplit (const juce::File& spill, int instances, const juce::File& output);

} // namespace brelvana
