/*
 * Runs one instance's share of a split probe by attaching hooks to the ordinary probe. The hooks
 * choose the parameters, save the calibration and compare it with instance 0's, then save each
 * sweep. Instances communicate only through files in the spill folder. The comparison, sameEditor,
 * is also used by the merge.
 */
#include "split/worker.h"

#include "app/arguments.h"
#include "app/run.h"
#include "capture/regions.h"
#include "split/spill.h"
#include "app/command_line.h"

#include <iostream>

#include <algorithm>
#include <thread>

namespace brelvana
{

namespace
{
    // Instance 0 calibrates at the same time as the others; past this it has failed or hangs.
    constexpr int firstCalibrationWaitMs = 180 * 1000;

    // Parses "k/n" with k counted from 0: "2/3" passes, while "3/3", "0/0" and "1/2/3" are
    // refused. In the last, the text after the first slash is "2/3", which is not all digits. Four
    // digits at most keep the conversion within an int.
    bool readIndex (const juce::String& text, int& index, int& count)
    {
        const auto first = text.upToFirstOccurrenceOf ("/", false, false);
        const auto second = text.fromFirstOccurrenceOf ("/", false, false);

        if (! text.containsChar ('/') || first.isEmpty() || second.isEmpty() || ! first.containsOnly ("0123456789")
             || ! second.containsOnly ("0123456789") || first.length() > 4 || second.length() > 4)
            return false;

        index = first.getIntValue();
        count = second.getIntValue();
        return count >= 1 && index < count;
    }
}

bool sameEditor (const juce::Image& base, const ChangeMask& noise, const juce::Image& firstBase, const ChangeMask& firstNoise)
{
    const int width = base.getWidth(), height = base.getHeight();

    // Equal sizes are required first, since the masks below are combined and indexed pixel by
    // pixel.
    if (width != firstBase.getWidth() || height != firstBase.getHeight() || noise.size() != firstNoise.size())
        return false;

    // What moves at rest in either instance (a meter, say) is no difference between them.
    auto unsteady = noise;
    mergeMask (unsteady, firstNoise);

    // First pass: keep the pixels where the two base images differ and neither instance saw
    // movement.
    auto differences = makeMask (width, height);
    accumulateChanges (firstBase, base, differences);
    subtractMask (differences, unsteady);

    // Nor is what lies in one area with it: a meter that each run draws in a shade of its own
    // differs beside the pixels it moves over. A difference apart from anything that moves, down
    // to a pixel the region finder passes over, is the editor's own.
    auto joined = differences;
    mergeMask (joined, unsteady);
    auto allowed = unsteady;

    // Regions are sought in differences and movement together, so a difference can share an area
    // with moving pixels. If a meter moves over x 10 to 19 and differs at 20 to 22, and the finder
    // joins them, the whole area is allowed. A lone difference at x 200 has no moving pixel in its
    // area and stays.
    for (const auto& area : findRegions (joined, width, height))
    {
        bool moves = false;

        for (int y = area.getY(); y < area.getBottom() && ! moves; ++y)
            for (int x = area.getX(); x < area.getRight() && ! moves; ++x)
                moves = unsteady[(size_t) (y * width + x)] != 0;

        if (moves)
            fillRegion (allowed, width, area);
    }

    // Whatever remains lies outside every allowed area, and one such pixel is enough to tell the
    // editors apart.
    subtractMask (differences, allowed);
    return std::none_of (differences.begin(), differences.end(), [] (std::uint8_t byte) { return byte != 0; });
}

int runSplitWorker (const std::vector<std::string>& arguments)
{
    int index = 0, count = 0;

    if (arguments.size() < 4 || arguments.size() > 6 || ! readIndex (textFromArgument (arguments[2].c_str()), index, count))
    {
        std::cerr << "usage: brelvana-catalogue " << splitWorkerOption << " k/n <plugin.vst3> <spill folder> [frames] [scale]" << std::endl;
        return 2;
    }

    const auto spill = fileFromArgument (arguments[4].c_str());
    const auto own = instanceFolder (spill, index);
    const auto first = instanceFolder (spill, 0);

    // The probe's own command line: its demo of this share goes into the instance's folder.
    std::vector<std::string> probeArguments { arguments[0], arguments[3], own.getChildFile ("demo").getFullPathName().toStdString() };

    for (size_t i = 5; i < arguments.size(); ++i)
        probeArguments.push_back (arguments[i]);

    bool spilled = true;
    int width = 0, height = 0;

    ProbeHooks hooks;
    // Instance 1 of 3 takes positions 1, 4, 7 and so on. mergeSplit finds the records by the same
    // remainder, so the two must change together.
    hooks.sweepsParameter = [index, count] (int position) { return position % count == index; };
    hooks.calibrated = [&] (const juce::AudioProcessor& processor, int sweptCount, const juce::Image& baseImage, const ChangeMask& noiseMask,
                            const juce::PluginDescription& description, double scale, juce::String& failure)
    {
        width = baseImage.getWidth();
        height = baseImage.getHeight();
        // Filled by position, so the values must follow the order of the struct's members.
        InstanceCalibration calibration { processor.getParameters().size(), sweptCount,
                                          width, height, scale, description, baseImage, noiseMask };

        // Saved before any waiting: the others wait on instance 0's files, and the merge reads
        // every instance's.
        if (! writeCalibration (own, calibration))
        {
            failure = "ecriture impossible : " + own.getFullPathName();
            return false;
        }

        if (index == 0)
            return true;

        // Time is counted in nominal sleeps of 50 ms, not measured. At 180000 it still sleeps once
        // more, and it gives up at 180050.
        for (int waited = 0; ! hasCalibration (first); waited += 50)
        {
            if (waited > firstCalibrationWaitMs)
            {
                failure = "l'instance 0 n'a pas donne son image de base";
                own.getChildFile ("refused.txt").replaceWithText ("instance 0 gave no base image");
                return false;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        InstanceCalibration reference;

        // An unreadable reference is refused in the same way as a different editor.
        if (! readCalibration (first, reference) || ! sameEditor (baseImage, noiseMask, reference.baseImage, reference.noiseMask))
        {
            failure = "l'interface de l'instance " + juce::String (index) + " differe de celle de l'instance 0";
            own.getChildFile ("refused.txt").replaceWithText (
                "the editor is not the same in every instance: instance " + juce::String (index) + "'s base image ("
                + juce::String (width) + "x" + juce::String (height) + ") differs from instance 0's ("
                + juce::String (reference.width) + "x" + juce::String (reference.height) + ") outside the noise either learnt at rest");
            return false;
        }

        return true;
    };
    hooks.sweepRecorded = [&] (int position, const SweepRecord& record)
    {
        // This hook returns nothing, so a failed write is only remembered here and the sweeps go
        // on.
        if (! writeRecord (own, position, record))
            spilled = false;
    };

    const auto pointers = argumentPointers (probeArguments);
    const int exitCode = runProbe ((int) pointers.size(), pointers.data(), hooks);

    // Turns a successful run into a failure when any record was lost. A probe that failed by
    // itself keeps its own exit code.
    if (exitCode == 0 && ! spilled)
    {
        own.getChildFile ("refused.txt").replaceWithText ("instance " + juce::String (index) + " could not write its photographs into " + own.getFullPathName());
        return 1;
    }

    return exitCode;
}

} // namespace brelvana
