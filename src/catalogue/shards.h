#pragma once

// Catalogues across machines: each machine probes one slice of the plug-in list (--shard i/n)
// into a folder of its own, and --merge joins those folders into one catalogue and one gallery,
// the one a single machine would have written, times aside.

#include "catalogue/gallery.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace brelvana
{

// The positions in the list of the plug-ins of slice i of n, in the list's order. The slices are
// cut from the list sorted by real path, the k-th taking positions [k * size / n, (k + 1) * size / n)
// of that order: every plug-in in exactly one slice, the same on every machine given the same list.
std::vector<int> shardPositions (const juce::Array<juce::File>& plugins, int index, int count);

// "i/n", as catalogue.json keeps it.
juce::String shardName (int index, int count);

// A run as catalogue.json wrote it.
RunRecord runRecordFromJson (const juce::var& run);

struct MergeOutcome
{
    juce::String problem; // why nothing was merged; empty when merged
    std::vector<RunRecord> runs;
    CatalogueFacts facts;
};

// Joins the shard folders into the output folder, which must be new or empty: the run folders
// are copied, the records put in the list's order. Refused when a folder is no shard catalogue,
// the shards disagree on n, one is given twice or missing, or two name the same folder or plug-in.
MergeOutcome mergeShards (const juce::Array<juce::File>& shards, const juce::File& output);

} // namespace brelvana
