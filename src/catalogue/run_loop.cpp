#include "catalogue/run_loop.h"

#include "app/command_line.h"
#include "catalogue/child_run.h"
#include "catalogue/plugin_list.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

namespace brelvana
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // A child killed that has still not ended after this long (stuck in the kernel) is given up.
    constexpr auto abandonAfterKill = std::chrono::seconds (10);
    constexpr auto pollInterval = std::chrono::milliseconds (50);

    // Set by SIGINT or SIGTERM sent to the catalogue: its children are stopped with it.
    volatile std::sig_atomic_t stopAsked = 0;

    extern "C" void askToStop (int) { stopAsked = 1; }

    // A child of the loop: the probe of one run.
    struct Step
    {
        size_t index = 0; // its run
        std::unique_ptr<ChildRun> child;
        Clock::time_point started = Clock::now();
        bool killed = false;
        Clock::time_point killedAt;

        // Checks on the child and kills it past the limit. True once it has ended, or was killed
        // and given up.
        bool over (std::chrono::milliseconds limit)
        {
            child->check();

            if (child->hasEnded())
                return true;

            if (! killed && Clock::now() - started > limit)
            {
                child->kill();
                killed = true;
                killedAt = Clock::now();
            }

            return killed && Clock::now() - killedAt > abandonAfterKill;
        }
    };

    class Loop
    {
    public:
        Loop (const juce::File& probeToRun, const juce::File& output, const CatalogueOptions& chosen,
              const juce::Array<juce::File>& plugins, int jobCount, const RunLimits& runLimits,
              const juce::StringArray& folderNames)
            : probe (probeToRun), outputFolder (output), options (chosen), jobs (jobCount), limits (runLimits)
        {
            const auto folders = folderNames.size() == plugins.size() ? folderNames : uniqueFolderNames (plugins);

            for (int i = 0; i < plugins.size(); ++i)
            {
                RunRecord record;
                record.name = pluginName (plugins[i]);
                record.folderName = folders[i];
                record.pluginPath = plugins[i].getFullPathName();
                records.push_back (record);
            }
        }

        // False when asked to stop: the children were killed and no other started.
        bool run()
        {
            started = Clock::now();
            size_t next = 0;

            while (next < records.size() || ! probes.empty())
            {
                if (stopAsked != 0)
                {
                    stopEverything();
                    return false;
                }

                while (next < records.size() && (int) probes.size() < jobs)
                    startProbe (next++);

                std::this_thread::sleep_for (pollInterval);
                finishProbes();
            }

            return true;
        }

        // The probes that ran at once at most: the job count, unless there were fewer plug-ins.
        CatalogueFacts facts() const { return { std::max (1, std::min (jobs, (int) records.size())), secondsSince (started) }; }
        std::vector<RunRecord> results() const { return records; }

    private:
        juce::File folderOf (size_t index) const { return outputFolder.getChildFile (records[index].folderName); }

        void startProbe (size_t index)
        {
            auto& record = records[index];
            Step step;
            step.index = index;
            step.child = ChildRun::start (probeCommand (probe, juce::File (record.pluginPath), folderOf (index), options), false);

            if (step.child == nullptr)
            {
                record.status = RunStatus::notStarted;
                record.failure = failureText (record.status, -1, {});
                endRun (index);
                return;
            }

            probes.push_back (std::move (step));
            printProgress ("started " + record.folderName);
        }

        void finishProbes()
        {
            for (size_t i = 0; i < probes.size();)
            {
                if (! probes[i].over (limits.probe))
                {
                    ++i;
                    continue;
                }

                auto step = std::move (probes[i]);
                probes.erase (probes.begin() + (std::ptrdiff_t) i);
                auto& record = records[step.index];
                record.wallSeconds = secondsSince (step.started);

                if (! step.child->hasEnded())
                {
                    record.status = RunStatus::timedOut;
                    record.failure = failureText (record.status, -1, {});
                    endRun (step.index);
                    continue;
                }

                const int exitCode = step.child->exitCode();
                record.report = readProbeReport (step.child->output());
                record.status = classifyRun (step.killed, exitCode, record.report);
                record.failure = failureText (record.status, exitCode, record.report);

                if (record.status != RunStatus::completed)
                {
                    endRun (step.index);
                    continue;
                }

                // The page of a few megabytes is written in a few milliseconds, between two checks.
                record.version = readPluginVersion (folderOf (step.index));
                record.pageProblem = writeDemoPage (folderOf (step.index));
                record.hasPage = record.pageProblem.isEmpty();
                endRun (step.index);
            }
        }

        void endRun (size_t index)
        {
            ++done;
            printProgress (describeEnd (records[index]));
        }

        void stopEverything()
        {
            for (auto& step : probes)
                step.child->kill();

            const auto killedAt = Clock::now();

            for (auto& step : probes)
                while (! step.child->hasEnded() && Clock::now() - killedAt < abandonAfterKill)
                {
                    step.child->check();

                    if (! step.child->hasEnded())
                        std::this_thread::sleep_for (pollInterval);
                }

            probes.clear();
        }

        juce::String describeEnd (const RunRecord& record) const
        {
            auto line = statusName (record.status) + " " + record.folderName + " (" + juce::String (record.wallSeconds, 1) + " s)";

            if (record.failure.isNotEmpty())
                line << ": " << record.failure;

            if (record.pageProblem.isNotEmpty())
                line << "; " << record.pageProblem;

            return line;
        }

        // One line per start and end: the event, runs done of all, the probes going on, the time.
        // Runs are named by their folders, which tell two plug-ins of the same name apart; a run
        // is done once its page is written.
        void printProgress (const juce::String& event) const
        {
            juce::StringArray names;

            for (const auto& step : probes)
                names.add (records[step.index].folderName);

            std::cout << event << " | " << done << "/" << records.size() << " done | running: "
                      << (names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ")) << " | "
                      << (int) secondsSince (started) << " s";

            // A shard runs for hours on a machine of its own: it says when it expects to end.
            if (options.shardCount > 0 && done > 0 && done < records.size())
                std::cout << ", about " << (int) (secondsSince (started) * (double) (records.size() - done) / (double) done) << " s left";

            std::cout << std::endl;
        }

        const juce::File probe, outputFolder;
        const CatalogueOptions options;
        const int jobs;
        const RunLimits limits;
        std::vector<RunRecord> records;
        std::vector<Step> probes;
        Clock::time_point started = Clock::now();
        size_t done = 0;
    };
}

juce::StringArray probeCommand (const juce::File& probe, const juce::File& plugin, const juce::File& folder,
                                const CatalogueOptions& options)
{
    juce::StringArray command { probe.getFullPathName(), plugin.getFullPathName(), folder.getFullPathName() };

    // The scale is the fourth argument: it needs the third, the probe's default frames.
    if (options.frames.isNotEmpty() || options.scale.isNotEmpty())
        command.add (options.frames.isNotEmpty() ? options.frames : juce::String (defaultFramesPerSetting));

    if (options.scale.isNotEmpty())
        command.add (options.scale);

    return command;
}

CatalogueOutcome runCatalogueLoop (const juce::File& probe, const juce::File& outputFolder, const CatalogueOptions& options,
                                   const juce::Array<juce::File>& plugins, int jobs, const RunLimits& limits,
                                   const juce::StringArray& folderNames)
{
    Loop loop (probe, outputFolder, options, plugins, jobs, limits, folderNames);
    const bool finished = loop.run();
    return { loop.results(), loop.facts(), ! finished };
}

bool stopRequested()
{
    return stopAsked != 0;
}

void stopLoopOnSignals()
{
    stopAsked = 0;
    std::signal (SIGINT, askToStop);
    std::signal (SIGTERM, askToStop);
}

} // namespace brelvana
