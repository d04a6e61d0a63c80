// brelvana-catalogue: probes many plug-ins, a few at a time, each in a brelvana-probe process of
// its own, and writes a gallery of the results. See README, "Catalogues".

#include "app/arguments.h"
#include "app/command_line.h"
#include "catalogue/catalogue_options.h"
#include "catalogue/comparison_step.h"
#include "catalogue/gallery.h"
#include "catalogue/plugin_list.h"
#include "catalogue/probe_display.h"
#include "catalogue/run_loop.h"
#include "catalogue/shards.h"
#include "catalogue/split_step.h"
#include "split/worker.h"

#include <algorithm>
#include <iostream>

namespace brelvana
{

namespace
{
    // Returns 2, which sets a command line that cannot be used apart from a run that went wrong
    // (1). Callers return its result directly, so nothing after the failed check runs.
    int usageError (const juce::String& problem)
    {
        std::cerr << "brelvana-catalogue: " << problem << "\n" << catalogueUsageLine << std::endl;
        return 2;
    }

    // Here the inputs are shard catalogues, not plug-ins, and nothing is probed. All messages
    // about failures go to the error stream and give 1.
    int runMerge (const CatalogueOptions& options, const juce::File& output)
    {
        juce::Array<juce::File> shards;

        for (const auto& input : options.inputs)
            shards.add (fileFromArgument (input.toRawUTF8()));

        const auto merged = mergeShards (shards, output);

        // A problem ends the merge before writeGallery is reached, so no gallery is built from a
        // partial set of shards.
        if (merged.problem.isNotEmpty())
        {
            std::cerr << "brelvana-catalogue: nothing merged: " << merged.problem << std::endl;
            return 1;
        }

        // writeGallery answers with what it could not write; an empty string means that it
        // succeeded.
        if (const auto unwritten = writeGallery (output, merged.runs, merged.facts); unwritten.isNotEmpty())
        {
            std::cerr << "brelvana-catalogue: cannot write " << unwritten << std::endl;
            return 1;
        }

        std::cout << "merged " << shards.size() << " shards, " << merged.runs.size() << " plug-ins" << std::endl;
        std::cout << "gallery: " << output.getChildFile ("index.html").getFullPathName() << std::endl;

        // One run with any other status turns the exit code to 1, although the gallery has been
        // written by then. With no runs at all the test holds and the code is 0.
        const bool allCompleted = std::all_of (merged.runs.begin(), merged.runs.end(),
                                               [] (const RunRecord& r) { return r.status == RunStatus::completed; });
        return allCompleted ? 0 : 1;
    }

    // With --split, the plug-ins one after the other, each by its instances.
    CatalogueOutcome splitEach (const juce::File& self, const juce::File& probe, const juce::File& output,
                                const CatalogueOptions& options, const juce::Array<juce::File>& plugins,
                                const juce::StringArray& folderNames)
    {
        CatalogueOutcome outcome;
        const auto started = std::chrono::steady_clock::now();

        // plugins and folderNames are parallel lists: the same index must mean the same plug-in in
        // both.
        for (int i = 0; i < plugins.size() && ! outcome.interrupted; ++i)
        {
            // An empty result means that the run was interrupted, not that the plug-in failed. It
            // ends the loop through its condition, and the records gathered so far stay in the
            // outcome.
            if (auto record = probeSplit (self, probe, output, plugins[i], folderNames[i], options))
                outcome.runs.push_back (*record);
            else
                outcome.interrupted = true;
        }

        // One plug-in is probed at a time here, however many instances share the work on it.
        outcome.facts.jobs = 1;
        outcome.facts.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        return outcome;
    }

    // Checks of the command line come first and return 2, before anything is created or started.
    // From the search for the probe on, failures return 1.
    int runCatalogue (const std::vector<std::string>& arguments)
    {
        // The same executable also serves as a split worker. This is tested before the ordinary
        // reader, which therefore never sees a worker's arguments. Element 0 is the program's
        // name, hence the size check.
        if (arguments.size() > 1 && arguments[1] == splitWorkerOption)
            return runSplitWorker (arguments);

        const auto reading = readCatalogueCommandLine (arguments);

        if (reading.help)
        {
            std::cout << catalogueHelp (defaultProbeJobs()) << std::flush;
            return 0;
        }

        if (! reading.valid)
            return usageError (reading.problem);

        const auto& options = reading.options;
        const auto output = fileFromArgument (options.outputFolder.toRawUTF8());

        // Most often the output folder forgotten: the last plug-in named would take its place.
        if (liesInPluginBundle (output))
            return usageError ("the output folder cannot be, or lie inside, a .vst3 plug-in: " + output.getFullPathName());

        // Merging leaves before the inputs are listed as plug-ins and before the probe is looked
        // for, so it works without a probe beside the program.
        if (options.merge)
            return runMerge (options, output);

       #if JUCE_WINDOWS
        // Instances on one desktop would photograph each other's editors.
        if (options.split > 1)
            return usageError ("--split needs a display per instance, which Windows does not give");
       #endif

        // Only meaningful when compareWith is set; both uses stand behind that test. The earlier
        // catalogue is checked now, so that an unusable one is reported before hours of probing
        // rather than after.
        const auto previous = fileFromArgument (options.compareWith.toRawUTF8());

        if (options.compareWith.isNotEmpty())
            if (const auto problem = checkPreviousCatalogue (previous, output); problem.isNotEmpty())
                return usageError (problem);

        juce::Array<juce::File> inputs;

        for (const auto& input : options.inputs)
            inputs.add (fileFromArgument (input.toRawUTF8()));

        const auto listing = listPlugins (inputs);

        // A single unusable input stops the whole run, even when the others hold plug-ins.
        if (! listing.unusable.isEmpty())
            return usageError ("neither a .vst3 plug-in nor a folder: " + listing.unusable.joinIntoString (", "));

        if (listing.plugins.isEmpty())
            return usageError ("no .vst3 plug-in found in " + options.inputs.joinIntoString (", "));

        // A shard keeps the folder names the whole list gives its plug-ins: the merged catalogue
        // is then the one a single machine writes. Its slice may be empty; its catalogue is then too.
        auto plugins = listing.plugins;
        auto folderNames = uniqueFolderNames (plugins);

        if (options.shardCount > 0)
        {
            juce::Array<juce::File> slice;
            juce::StringArray sliceFolders;

            // Positions refer to the whole list, so both lists are picked by the same position to
            // stay parallel. Given positions 1 and 4 of five plug-ins, slice[0] is plugins[1] with
            // folderNames[1], and slice[1] is plugins[4] with folderNames[4].
            for (const int position : shardPositions (plugins, options.shardIndex, options.shardCount))
            {
                slice.add (plugins[position]);
                sliceFolders.add (folderNames[position]);
            }

            // Printed before plugins is replaced by the slice, since the total must be that of the
            // whole list: "2 of 5", not "2 of 2".
            std::cout << "shard " << shardName (options.shardIndex, options.shardCount) << ": " << slice.size() << " of "
                      << plugins.size() << " plug-ins" << std::endl;
            plugins = slice;
            folderNames = sliceFolders;
        }

        // The probe built beside this program, with the same ending (".exe" on Windows).
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto probe = self.getSiblingFile ("brelvana-probe" + self.getFileExtension());

        if (! probe.existsAsFile())
        {
            std::cerr << "brelvana-catalogue: " << probe.getFullPathName() << " is missing: it is built beside this program" << std::endl;
            return 1;
        }

        // A folder that already exists counts as success, so a catalogue can be written into it
        // again.
        if (! output.createDirectory())
        {
            std::cerr << "brelvana-catalogue: cannot create " << output.getFullPathName() << std::endl;
            return 1;
        }

        giveEachProbeItsOwnDisplay();
        stopLoopOnSignals();

        // A split of 0 or 1 means the ordinary loop, where a job count of 0 stands for the
        // default.
        auto outcome = options.split > 1 ? splitEach (self, probe, output, options, plugins, folderNames)
                                         : runCatalogueLoop (probe, output, options, plugins,
                                                             options.jobs > 0 ? options.jobs : defaultProbeJobs(), {}, folderNames);

        if (options.shardCount > 0)
            outcome.facts.shard = shardName (options.shardIndex, options.shardCount);

        // Leaves before writeGallery: the records gathered up to the interruption do not become a
        // gallery here.
        if (outcome.interrupted)
        {
            std::cerr << "brelvana-catalogue: interrupted; the running probes were stopped" << std::endl;
            return 1;
        }

        if (const auto unwritten = writeGallery (output, outcome.runs, outcome.facts); unwritten.isNotEmpty())
        {
            std::cerr << "brelvana-catalogue: cannot write " << unwritten << std::endl;
            return 1;
        }

        bool compared = true;

        // The comparison reads the catalogue.json just written; the gallery is written again with
        // its verdicts, or stays without them.
        if (options.compareWith.isNotEmpty())
        {
            // The comparison works on copies, so the exit code below still rests on the outcome as
            // probed.
            auto runs = outcome.runs;
            auto facts = outcome.facts;

            // A failed comparison does not end the run: the first gallery stays and its path is
            // still printed, but the exit code becomes 1.
            if (const auto problem = compareWithPrevious (previous, output, runs, facts); problem.isNotEmpty())
            {
                std::cerr << "brelvana-catalogue: no comparison: " << problem << std::endl;
                compared = false;
            }
            else if (const auto unwritten = writeGallery (output, runs, facts); unwritten.isNotEmpty())
            {
                std::cerr << "brelvana-catalogue: cannot write " << unwritten << std::endl;
                return 1;
            }
            else
            {
                std::cout << "comparison: " << output.getChildFile (comparisonFolderName).getChildFile ("report.html").getFullPathName()
                          << std::endl;
            }
        }

        std::cout << "gallery: " << output.getChildFile ("index.html").getFullPathName() << std::endl;

        const bool allCompleted = std::all_of (outcome.runs.begin(), outcome.runs.end(),
                                               [] (const RunRecord& r) { return r.status == RunStatus::completed; });
        // Success needs both: every plug-in completed, and the comparison, if one was asked for,
        // made. An empty shard passes the first test.
        return allCompleted && compared ? 0 : 1;
    }
}

} // namespace brelvana

int main (int argc, char* argv[])
{
    return brelvana::runCatalogue (brelvana::utf8Arguments (argc, argv));
}
