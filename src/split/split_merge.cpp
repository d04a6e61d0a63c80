/*
 * Rebuilds one demo from the folders the instances left. It first loads every calibration and
 * insists on the same editor throughout, then replays the records through analyseSweep one at a
 * time, sharing one noise mask, and finally writes the controls. A failure returns early with
 * problem set.
 */
#include "split/split_merge.h"

#include "output/output_files.h"
#include "split/spill.h"
#include "split/worker.h"

#include <map>

namespace brelvana
{

SplitMerge mergeSplit (const juce::File& spill, int instances, const juce::File& output)
{
    SplitMerge merge;
    InstanceCalibration first;

    if (! readCalibration (instanceFolder (spill, 0), first))
    {
        merge.problem = "instance 0 left no calibration in " + instanceFolder (spill, 0).getFullPathName();
        return merge;
    }

    for (int k = 1; k < instances; ++k)
    {
        InstanceCalibration other;

        if (! readCalibration (instanceFolder (spill, k), other))
        {
            merge.problem = "instance " + juce::String (k) + " left no calibration";
            return merge;
        }

        // Equal parameter counts matter because positions are matched across instances by number
        // alone.
        if (other.parameterCount != first.parameterCount || ! sameEditor (other.baseImage, other.noiseMask, first.baseImage, first.noiseMask))
        {
            merge.problem = "the editor is not the same in every instance: instance " + juce::String (k) + " differs from instance 0";
            return merge;
        }
    }

    const int width = first.width, height = first.height;
    auto noise = first.noiseMask;
    std::map<int, ParameterOutcome> outcomes; // by position

    // All first sweeps are replayed before any repeated one, since the order decides what noise
    // each analysis sees.
    for (const bool again : { false, true })
    {
        for (int position = 0; position < first.parameterCount; ++position)
        {
            // Must use the same rule as the worker's sweepsParameter: with 3 instances, position 7
            // is in instance-1, as 7 % 3 = 1. This needs instances to be at least 1.
            const auto file = recordFile (instanceFolder (spill, position % instances), position, again);

            // A position without a file in this pass is skipped, not reported.
            if (! file.existsAsFile())
                continue;

            SweepRecord record;

            if (! readRecord (file, record, width, height))
            {
                merge.problem = "cannot read " + file.getFullPathName();
                return merge;
            }

            // A repeated sweep replaces the position's earlier outcome. The map still yields
            // positions in ascending order, so a control keeps its place however late it was
            // analysed.
            outcomes.insert_or_assign (position, analyseSweep (record, noise, first.baseImage, width, height));
        }
    }

    juce::Array<juce::var> controls;

    for (const auto& [position, outcome] : outcomes)
    {
        switch (outcome.classification)
        {
            case Classification::noButton: merge.noButtonNames.add (outcome.name); break;
            case Classification::rejected: merge.rejectedNames.add (outcome.name); break;
            case Classification::recorded: controls.add (outcome.control); break;
        }
    }

    if (const auto written = writeDemoOutput (output, first.baseImage, first.description, controls, first.scale); ! written.written)
    {
        merge.problem = "cannot write " + written.failedPath.getFullPathName();
        return merge;
    }

    merge.recorded = controls.size();
    merge.width = width;
    merge.height = height;
    return merge;
}

} // namespace brelvana
