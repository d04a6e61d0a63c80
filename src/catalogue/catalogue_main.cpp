// brelvana-catalogue: probes many plug-ins, a few at a time, each in a brelvana-probe process of
// its own, and writes a gallery of the results. See README, "Catalogues".

#include "app/arguments.h"
#include "app/command_line.h"
#include "catalogue/catalogue_options.h"
#include "catalogue/demo_page.h"
#include "catalogue/gallery.h"
#include "catalogue/plugin_list.h"
#include "catalogue/probe_display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>

namespace brelvana
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // A run killed at the cap whose output still does not end (a process of the plug-in's own
    // holding it open) is given up after this long.
    constexpr auto abandonAfterKill = std::chrono::seconds (10);
    constexpr auto pollInterval = std::chrono::milliseconds (50);

    // Set by SIGINT or SIGTERM sent to the catalogue: its probes are stopped with it.
    volatile std::sig_atomic_t stopAsked = 0;

    extern "C" void askToStop (int) { stopAsked = 1; }

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // One probe process. Its output is read to the end on a thread of its own; every process is
    // started from the main thread, so no child inherits another one's open pipe.
    struct Job
    {
        size_t index = 0;
        juce::ChildProcess process;
        std::thread reader;
        std::atomic<bool> ended { false };
        juce::String output;
        Clock::time_point started;
        bool killed = false;
        Clock::time_point killedAt;
    };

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

    class Catalogue
    {
    public:
        Catalogue (const juce::File& probeToRun, const juce::File& output, const CatalogueOptions& chosen,
                   const juce::Array<juce::File>& plugins, int jobCount)
            : probe (probeToRun), outputFolder (output), options (chosen), jobs (jobCount)
        {
            const auto folders = uniqueFolderNames (plugins);

            for (int i = 0; i < plugins.size(); ++i)
            {
                RunRecord record;
                record.name = pluginName (plugins[i]);
                record.folderName = folders[i];
                record.pluginPath = plugins[i].getFullPathName();
                records.push_back (record);
            }
        }

        // Runs every probe; true when every run completed. Asked to stop, it kills the probes
        // running and starts no other.
        bool run()
        {
            started = Clock::now();
            size_t next = 0;

            while (next < records.size() || ! running.empty())
            {
                if (stopAsked != 0)
                {
                    stopRunningProbes();
                    return false;
                }

                while (next < records.size() && (int) running.size() < jobs)
                    start (next++);

                std::this_thread::sleep_for (pollInterval);

                for (size_t i = 0; i < running.size();)
                {
                    const auto index = running[i]->index;

                    if (! settle (i))
                    {
                        ++i;
                        continue;
                    }

                    running.erase (running.begin() + (std::ptrdiff_t) i);
                    ++done;
                    printProgress (describeEnd (records[index]));
                }
            }

            return std::all_of (records.begin(), records.end(), [] (const RunRecord& r) { return r.status == RunStatus::completed; });
        }

        CatalogueFacts facts() const { return { jobs, secondsSince (started) }; }
        bool interrupted() const { return stopAsked != 0; }
        const std::vector<RunRecord>& results() const { return records; }

    private:
        void stopRunningProbes()
        {
            for (auto& job : running)
                job->process.kill();

            const auto killedAt = Clock::now();

            for (auto& job : running)
            {
                while (! job->ended && Clock::now() - killedAt < abandonAfterKill)
                    std::this_thread::sleep_for (pollInterval);

                if (job->ended)
                {
                    job->reader.join();
                    continue;
                }

                // Still reading: the thread, and the job it reads into, are left to the end of
                // the process, which is near.
                job->reader.detach();
                juce::ignoreUnused (job.release());
            }

            running.clear();
        }

        void start (size_t index)
        {
            auto job = std::make_unique<Job>();
            job->index = index;
            job->started = Clock::now();
            auto& record = records[index];
            const auto folder = outputFolder.getChildFile (record.folderName);

            if (! job->process.start (probeCommand (probe, juce::File (record.pluginPath), folder, options),
                                      juce::ChildProcess::wantStdOut))
            {
                record.status = RunStatus::notStarted;
                record.failure = failureText (record.status, -1, {});
                ++done;
                printProgress (describeEnd (record));
                return;
            }

            auto* reading = job.get();
            job->reader = std::thread ([reading]
            {
                reading->output = reading->process.readAllProcessOutput();
                reading->process.waitForProcessToFinish (-1);
                reading->ended = true;
            });

            running.push_back (std::move (job));
            printProgress ("started " + record.folderName);
        }

        // True once the job running[slot] is over and its record filled in.
        bool settle (size_t slot)
        {
            auto& job = *running[slot];
            auto& record = records[job.index];

            if (! job.ended)
            {
                if (! job.killed && secondsSince (job.started) > runTimeCapSeconds)
                {
                    job.process.kill();
                    job.killed = true;
                    job.killedAt = Clock::now();
                }

                if (! job.killed || Clock::now() - job.killedAt < abandonAfterKill)
                    return false;

                // Still reading after the kill: the thread, and the job it reads into, are left
                // to the end of the process.
                job.reader.detach();
                juce::ignoreUnused (running[slot].release());
                record.wallSeconds = secondsSince (job.started);
                record.status = RunStatus::timedOut;
                record.failure = failureText (record.status, -1, {});
                return true;
            }

            job.reader.join();
            record.wallSeconds = secondsSince (job.started);
            const int exitCode = (int) job.process.getExitCode();
            record.report = readProbeReport (job.output);
            record.status = classifyRun (job.killed, exitCode, record.report);
            record.failure = failureText (record.status, exitCode, record.report);

            if (record.status == RunStatus::completed)
            {
                const auto folder = outputFolder.getChildFile (record.folderName);
                record.version = readPluginVersion (folder);
                record.pageProblem = makeDemoPage (folder);
                record.hasPage = record.pageProblem.isEmpty();
            }

            return true;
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

        // One line per start and end: the event, runs done of all, the runs going on, the time.
        // Runs are named by their folders, which tell two plug-ins of the same name apart.
        void printProgress (const juce::String& event) const
        {
            juce::StringArray names;

            for (const auto& job : running)
                if (job != nullptr)
                    names.add (records[job->index].folderName);

            std::cout << event << " | " << done << "/" << records.size() << " done | running: "
                      << (names.isEmpty() ? juce::String ("none") : names.joinIntoString (", ")) << " | "
                      << (int) secondsSince (started) << " s" << std::endl;
        }

        const juce::File probe, outputFolder;
        const CatalogueOptions options;
        const int jobs;
        std::vector<RunRecord> records;
        std::vector<std::unique_ptr<Job>> running;
        Clock::time_point started = Clock::now();
        size_t done = 0;
    };

    int usageError (const juce::String& problem)
    {
        std::cerr << "brelvana-catalogue: " << problem << "\n" << catalogueUsageLine << std::endl;
        return 2;
    }

    bool writeFile (const juce::File& file, const std::string& text)
    {
        return file.replaceWithData (text.data(), text.size());
    }

    int runCatalogue (const std::vector<std::string>& arguments)
    {
        const auto reading = readCatalogueCommandLine (arguments);

        if (! reading.valid)
            return usageError (reading.problem);

        const auto& options = reading.options;
        juce::Array<juce::File> inputs;

        for (const auto& input : options.inputs)
            inputs.add (fileFromArgument (input.toRawUTF8()));

        const auto listing = listPlugins (inputs);

        if (! listing.unusable.isEmpty())
            return usageError ("neither a .vst3 plug-in nor a folder: " + listing.unusable.joinIntoString (", "));

        if (listing.plugins.isEmpty())
            return usageError ("no .vst3 plug-in found in " + options.inputs.joinIntoString (", "));

        // The probe built beside this program, with the same ending (".exe" on Windows).
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto probe = self.getSiblingFile ("brelvana-probe" + self.getFileExtension());

        if (! probe.existsAsFile())
        {
            std::cerr << "brelvana-catalogue: " << probe.getFullPathName() << " is missing: it is built beside this program" << std::endl;
            return 1;
        }

        const auto output = fileFromArgument (options.outputFolder.toRawUTF8());

        if (! output.createDirectory())
        {
            std::cerr << "brelvana-catalogue: cannot create " << output.getFullPathName() << std::endl;
            return 1;
        }

        giveEachProbeItsOwnDisplay();
        std::signal (SIGINT, askToStop);
        std::signal (SIGTERM, askToStop);

        Catalogue catalogue (probe, output, options, listing.plugins, options.jobs > 0 ? options.jobs : defaultProbeJobs());
        const bool allCompleted = catalogue.run();

        if (catalogue.interrupted())
        {
            std::cerr << "brelvana-catalogue: interrupted; the running probes were stopped" << std::endl;
            return 1;
        }

        const auto facts = catalogue.facts();

        const auto index = output.getChildFile ("index.html");
        const auto json = output.getChildFile ("catalogue.json");

        if (! writeFile (index, galleryHtml (catalogue.results(), facts)) || ! writeFile (json, catalogueJson (catalogue.results(), facts)))
        {
            std::cerr << "brelvana-catalogue: cannot write " << index.getFullPathName() << " or " << json.getFullPathName() << std::endl;
            return 1;
        }

        std::cout << "gallery: " << index.getFullPathName() << std::endl;
        return allCompleted ? 0 : 1;
    }
}

} // namespace brelvana

int main (int argc, char* argv[])
{
    return brelvana::runCatalogue (brelvana::utf8Arguments (argc, argv));
}
