/*
 * Probes one plug-in with several worker processes of this same program and merges what they leave
 * in a shared spill folder. The workers are started, polled until they end, fail or run out of
 * time, then killed and waited for before anything is merged. The spill folder lives until the
 * merge and the last progress line have read it. A split that fails for whatever reason falls back
 * to an ordinary run by one probe, while a request to stop gives no record at all.
 */
#include "catalogue/split_step.h"

#include "catalogue/child_run.h"
#include "catalogue/demo_page.h"
#include "catalogue/plugin_list.h"
#include "split/spill.h"
#include "split/split_merge.h"
#include "split/worker.h"

#include <iostream>
#include <thread>

namespace brelvana
{

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr auto instancePollInterval = std::chrono::milliseconds (100);
    // Progress is counted from files of every instance, so it is printed about once in twenty
    // polls.
    constexpr auto progressInterval = std::chrono::seconds (2);

    struct Progress
    {
        int done = 0, all = 0;
    };

    // Sweeps finished of all the instances will sweep, as their spill folders say; a sweep anew
    // at the end of a run counts once more on both sides.
    Progress progressOf (const juce::File& spill, int instances)
    {
        Progress progress;

        for (int k = 0; k < instances; ++k)
        {
            const auto folder = instanceFolder (spill, k);
            const auto facts = juce::JSON::parse (folder.getChildFile ("calibration.json"));
            // Until an instance has written its calibration there is no object to read, and its
            // share counts as 0.
            const int share = facts.isObject() ? (int) facts["share"] : 0;
            const int done = recordsWritten (folder);
            progress.done += done;
            // Keeps the total from falling below what is done: a share of 40 with 42 records
            // written counts as 42 of 42.
            progress.all += std::max (share, done);
        }

        return progress;
    }

    // The catalogue's line: the event, done of all, what runs, the time; then the time left,
    // from the pace so far.
    void printProgress (const juce::String& folderName, const Progress& progress, int running, double seconds)
    {
        std::cout << "split " << folderName << " | " << progress.done << "/" << progress.all << " parameters done | running: "
                  << running << " instances | " << (int) seconds << " s";

        // Assumes the rest goes at the same pace: 20 of 50 done in 30 s leaves 30 * 30 / 20 = 45
        // s. Nothing is estimated before the first record, which also avoids dividing by zero.
        if (progress.done > 0 && progress.all > progress.done)
            std::cout << ", about " << (int) (seconds * (progress.all - progress.done) / progress.done) << " s left";

        std::cout << std::endl;
    }

    // Why the instances give no merged demo; empty when every one completed.
    juce::String whyNotMerged (const juce::File& spill, std::vector<std::unique_ptr<ChildRun>>& children, bool timedOut)
    {
        // Tested first, because after a timeout the instances were killed and their exit codes
        // would hide the real reason.
        if (timedOut)
            return "the instances were still running after " + juce::String (runTimeCapSeconds / 60) + " minutes";

        // All instances are searched for a refusal before any exit code is looked at, so a written
        // reason wins over a bare code, whichever instance it came from.
        for (size_t k = 0; k < children.size(); ++k)
            if (const auto refused = instanceFolder (spill, (int) k).getChildFile ("refused.txt"); refused.existsAsFile())
                return refused.loadFileAsString();

        for (size_t k = 0; k < children.size(); ++k)
        {
            if (children[k]->exitCode() == 0)
                continue;

            const auto report = readProbeReport (children[k]->output());
            return "instance " + juce::String ((int) k) + " " + (report.errorLine.isNotEmpty() ? "said: " + report.errorLine
                                                                                              : "ended with exit code " + juce::String (children[k]->exitCode()));
        }

        return {};
    }
}

// Gives no value only when a stop was asked for; otherwise there is a record, from the split or
// from the single probe that replaces it.
std::optional<RunRecord> probeSplit (const juce::File& self, const juce::File& probe, const juce::File& outputFolder,
                      const juce::File& plugin, const juce::String& folderName, const CatalogueOptions& options,
                      const RunLimits& limits)
{
    const int instances = options.split;
    const auto folder = outputFolder.getChildFile (folderName);
    // The random name keeps splits that run at the same time out of each other's files.
    const auto spill = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("brelvana-split-" + juce::Uuid().toDashedString());
    const auto started = Clock::now();

    std::vector<std::unique_ptr<ChildRun>> children;
    juce::String problem;

    // A problem noted here skips the starts, the wait and the merge below, and leads straight to
    // the single probe.
    if (! spill.createDirectory())
        problem = "cannot create " + spill.getFullPathName();

    for (int k = 0; k < instances && problem.isEmpty(); ++k)
    {
        juce::StringArray command { self.getFullPathName(), splitWorkerOption, juce::String (k) + "/" + juce::String (instances),
                                    plugin.getFullPathName(), spill.getFullPathName() };

        // The probe's own optional arguments, as the catalogue passes them.
        const auto probeArguments = probeCommand (probe, plugin, folder, options);

        // The first three entries are the probe, the plug-in and the folder, which the worker
        // command replaces. What remains is the frames and the scale, if given; a scale alone
        // brings the default frames with it, so the order still holds.
        for (int i = 3; i < probeArguments.size(); ++i)
            command.add (probeArguments[i]);

        // A failed start ends this loop, but the children already started stay in the list and are
        // killed below.
        if (auto child = ChildRun::start (command, false))
            children.push_back (std::move (child));
        else
            problem = "instance " + juce::String (k) + " could not be started";
    }

    std::cout << "started " << folderName << " split across " << instances << " instances" << std::endl;

    bool timedOut = false;
    auto lastProgress = Clock::now();

    for (;;)
    {
        int running = 0;

        for (auto& child : children)
        {
            child->check();
            running += child->hasEnded() ? 0 : 1;
        }

        // One instance that failed fails the split: the others are not waited for.
        const bool anyFailed = std::any_of (children.begin(), children.end(), [] (const std::unique_ptr<ChildRun>& c)
                                            { return c->hasEnded() && c->exitCode() != 0; });

        // No running child means all ended well, or none was ever started. The test comes before
        // the sleep, so a failed start is dealt with on the first pass.
        if (running == 0 || anyFailed || ! problem.isEmpty() || stopRequested())
            break;

        // Checked after the test for the end, so instances found finished on this pass are merged
        // even if the limit has just passed. The limit is for the split as a whole; a fallback run
        // gets the full limit again.
        if (Clock::now() - started > limits.probe)
        {
            timedOut = true;
            break;
        }

        if (Clock::now() - lastProgress >= progressInterval)
        {
            printProgress (folderName, progressOf (spill, instances), running, secondsSince (started));
            lastProgress = Clock::now();
        }

        std::this_thread::sleep_for (instancePollInterval);
    }

    for (auto& child : children)
        child->kill();

    // Every child must have ended before the spill folder is merged or deleted, since one still
    // running could write into it.
    for (auto& child : children)
        while (! child->hasEnded())
        {
            child->check();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

    // Asked again after the wait, as the signal may have come meanwhile. It stands before the
    // fallback so that no new probe is started after a stop.
    if (stopRequested())
    {
        spill.deleteRecursively();
        return std::nullopt;
    }

    // A problem from the setup is kept, as it is the cause; the instances are questioned only when
    // there was none.
    if (problem.isEmpty())
        problem = whyNotMerged (spill, children, timedOut);

    SplitMerge merge;

    if (problem.isEmpty())
    {
        merge = mergeSplit (spill, instances, folder);
        problem = merge.problem;
    }

    // The closing line, with nothing running any more. It counts from the spill folder, so it must
    // come before the deletion.
    if (problem.isEmpty())
        printProgress (folderName, progressOf (spill, instances), 0, secondsSince (started));

    spill.deleteRecursively();

    if (problem.isNotEmpty())
    {
        std::cerr << "brelvana-catalogue: " << folderName << ": no split: " << problem << "; probed by one instance" << std::endl;
        // A copy with the split turned off, since the caller's options are constant. The folder
        // name is passed on because a list of one plug-in would be named afresh, and a "name-2"
        // would become "name".
        auto single = options;
        single.split = 1;
        auto outcome = runCatalogueLoop (probe, outputFolder, single, { plugin }, 1, limits, { folderName });

        if (outcome.interrupted)
            return std::nullopt;

        auto record = outcome.runs.front();
        // Counted from the start of the split, so the time lost on the failed attempt is included.
        record.wallSeconds = secondsSince (started);
        return record;
    }

    RunRecord record;
    record.name = pluginName (plugin);
    record.folderName = folderName;
    record.pluginPath = plugin.getFullPathName();
    // No single probe printed a summary for this run, so the report is filled from the merge, with
    // the lengths of the name lists as its counts.
    record.status = RunStatus::completed;
    record.report.hasSummary = true;
    record.report.recorded = merge.recorded;
    record.report.withoutControl = merge.noButtonNames.size();
    record.report.rejected = merge.rejectedNames.size();
    record.report.imageWidth = merge.width;
    record.report.imageHeight = merge.height;
    record.wallSeconds = secondsSince (started);
    record.version = readPluginVersion (folder);
    // As in the ordinary loop, a page that cannot be written leaves the run completed, with the
    // problem noted and no page.
    record.pageProblem = writeDemoPage (folder);
    record.hasPage = record.pageProblem.isEmpty();
    std::cout << "completed " << folderName << " (" << juce::String (record.wallSeconds, 1) << " s)" << std::endl;
    return record;
}

} // namespace brelvana
