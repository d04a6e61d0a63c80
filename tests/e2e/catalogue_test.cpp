// brelvana-catalogue as a user runs it: the example, two fixtures whose probes fail at once and,
// when Debian's zam-plugins is installed, two ZAM plug-ins, two at a time. The catalogue is run
// with the environment of the test, a desktop display included: its probes must still start
// servers of their own.

#include "e2e/processes.h"
#include "e2e/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <set>
#include <thread>
#include <unistd.h>

namespace
{
    const juce::File zamFolder ("/usr/lib/vst3");
    const juce::StringArray zamPlugins { "ZamComp", "ZamDelay" };

    bool zamInstalled()
    {
        for (const auto& name : zamPlugins)
            if (! zamFolder.getChildFile (name + ".vst3").exists())
                return false;

        return true;
    }

    // The X servers running now whose parent's command line names the folder: those of the probes
    // writing into it.
    std::set<pid_t> serversOfProbesWritingInto (const juce::File& folder)
    {
        std::set<pid_t> servers;

        for (const auto pid : allProcesses())
            if (const auto info = processInfo (pid); info.name == "Xvfb"
                 && commandLineOf (info.parent).contains (folder.getFullPathName()))
                servers.insert (pid);

        return servers;
    }

    // The live processes whose command line holds every one of the words.
    std::set<pid_t> processesNaming (const juce::StringArray& words)
    {
        std::set<pid_t> found;

        for (const auto pid : allProcesses())
        {
            const auto commandLine = commandLineOf (pid);

            if (commandLine.isNotEmpty() && stillRunning (pid)
                 && std::all_of (words.begin(), words.end(), [&] (const juce::String& w) { return commandLine.contains (w); }))
                found.insert (pid);
        }

        return found;
    }

    struct CatalogueRun
    {
        int exitCode = -1;
        juce::String output;   // standard output and error
        std::set<pid_t> servers; // every probe's server seen while the catalogue ran
        size_t mostServersAtOnce = 0;
        bool serversLeft = true; // a server still running a few seconds after the catalogue ended
    };

    CatalogueRun runCatalogue (const juce::StringArray& arguments, const juce::File& output)
    {
        CatalogueRun run;
        juce::ChildProcess process;
        juce::StringArray command { BRELVANA_CATALOGUE_PATH };
        command.addArray (arguments);

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;

        std::atomic<bool> ended { false };
        std::thread watcher ([&]
        {
            while (! ended)
            {
                const auto now = serversOfProbesWritingInto (output);
                run.servers.insert (now.begin(), now.end());
                run.mostServersAtOnce = std::max (run.mostServersAtOnce, now.size());
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
        });

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        run.exitCode = (int) process.getExitCode();
        ended = true;
        watcher.join();

        for (int waited = 0; waited < 5000 && run.serversLeft; waited += 100)
        {
            run.serversLeft = std::any_of (run.servers.begin(), run.servers.end(), stillRunning);

            if (run.serversLeft)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return run;
    }

    juce::String resultLine (const juce::StringArray& lines)
    {
        for (const auto& line : lines)
            if (line.startsWith ("RESULTAT "))
                return line;

        return {};
    }

    // What a single run and a catalogue run must agree on: every control's name, frames and
    // regions.
    juce::String controlsAndRegions (const juce::var& demo)
    {
        juce::String text;

        if (auto* controls = demo["controls"].getArray())
            for (const auto& c : *controls)
            {
                text << c["name"].toString() << " " << (int) c["frames"];

                for (const auto& part : arrayMember (c, "parts"))
                    text << " [" << (double) part["x"] << " " << (double) part["y"] << " " << (double) part["w"] << " "
                         << (double) part["h"] << "]";

                text << "\n";
            }

        return text;
    }

    const juce::var* runNamed (const juce::var& catalogue, const juce::String& name)
    {
        if (auto* runs = catalogue["runs"].getArray())
            for (const auto& run : *runs)
                if (run["name"].toString() == name)
                    return &run;

        return nullptr;
    }
}

class Catalogue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        output = freshPath ("catalogue");

        juce::StringArray arguments;

        for (const auto* fixture : { "fixture-uniform", "BrelvanaExample", "fixture-noeditor" })
            arguments.add (fixtureBundle (fixture).getFullPathName());

        if (zamInstalled())
            for (const auto& name : zamPlugins)
                arguments.add (zamFolder.getChildFile (name + ".vst3").getFullPathName());

        arguments.addArray ({ output.getFullPathName(), "--jobs", "2", "--frames", "4" });
        run = new CatalogueRun (runCatalogue (arguments, output));
        catalogue = new juce::var (juce::JSON::parse (output.getChildFile ("catalogue.json")));
        index = new juce::String (output.getChildFile ("index.html").loadFileAsString());

        single = freshPath ("catalogue-single");
        singleRun = new ToolRun (runTool ({ fixtureBundle ("BrelvanaExample").getFullPathName(), single.getFullPathName(), "4" }));
    }

    static void TearDownTestSuite()
    {
        output.deleteRecursively();
        single.deleteRecursively();
    }

    static inline juce::File output, single;
    static inline CatalogueRun* run = nullptr;
    static inline juce::var* catalogue = nullptr;
    static inline juce::String* index = nullptr;
    static inline ToolRun* singleRun = nullptr;
};

TEST_F (Catalogue, SomeRunsFailedSoItExitsWithOneAfterRunningThemAll)
{
    EXPECT_EQ (run->exitCode, 1) << run->output;
    ASSERT_TRUE (catalogue->isObject()) << run->output;
    EXPECT_EQ ((*catalogue)["format"], juce::var ("brelvana-catalogue-v1"));
    EXPECT_EQ ((int) (*catalogue)["plugins"], zamInstalled() ? 5 : 3);
    EXPECT_EQ ((int) (*catalogue)["completed"], zamInstalled() ? 3 : 1);
    EXPECT_EQ ((int) (*catalogue)["jobs"], 2);

    // One line per start and one per end, each with the count done so far.
    const auto lines = juce::StringArray::fromLines (run->output);
    const int plugins = (*catalogue)["plugins"];
    int starts = 0, ends = 0;

    for (const auto& line : lines)
    {
        starts += line.startsWith ("started ") ? 1 : 0;
        ends += line.contains ("/" + juce::String (plugins) + " done") && ! line.startsWith ("started ") ? 1 : 0;
    }

    EXPECT_EQ (starts, plugins) << run->output;
    EXPECT_EQ (ends, plugins) << run->output;
    EXPECT_TRUE (run->output.contains (juce::String (plugins) + "/" + juce::String (plugins) + " done | running: none")) << run->output;
}

TEST_F (Catalogue, FailedProbesKeepTheirErreurLine)
{
    const std::pair<const char*, const char*> failures[] = {
        { "fixture-noeditor", "ERREUR ce plugin n'a pas d'interface" },
        { "fixture-uniform", "ERREUR l'interface capturee est vide" },
    };

    for (const auto& [name, line] : failures)
    {
        const auto* record = runNamed (*catalogue, name);
        ASSERT_NE (record, nullptr) << name;
        EXPECT_EQ ((*record)["status"], juce::var ("failed")) << name;
        EXPECT_EQ ((*record)["error"], juce::var (line)) << name;
        EXPECT_TRUE ((*record)["demo"].isVoid()) << name;
        EXPECT_TRUE (index->contains (juce::String (line).replace ("'", "&#39;"))) << name;
        EXPECT_TRUE (index->contains ("<h2>" + juce::String (name) + "</h2>")) << name;
    }
}

TEST_F (Catalogue, TheExampleEqualsItsSingleRun)
{
    ASSERT_EQ (singleRun->exitCode, 0) << singleRun->output;
    const auto* record = runNamed (*catalogue, "BrelvanaExample");
    ASSERT_NE (record, nullptr);
    EXPECT_EQ ((*record)["status"], juce::var ("completed"));
    EXPECT_TRUE ((*record)["error"].isVoid());

    const auto summary = resultLine (singleRun->lines);
    const auto counts = juce::String ((int) (*record)["recorded"]) + " boutons enregistres, "
                      + juce::String ((int) (*record)["withoutControl"]) + " reglages sans bouton visible, "
                      + juce::String ((int) (*record)["rejected"]) + " ecartes";
    EXPECT_TRUE (summary.contains (counts)) << summary << " / " << counts;

    const auto demo = readDemo (output.getChildFile ("BrelvanaExample"));
    const auto alone = readDemo (single);
    ASSERT_GT (alone["controls"].size(), 0);
    EXPECT_EQ (controlsAndRegions (demo), controlsAndRegions (alone));
    EXPECT_EQ ((*record)["version"], alone["pluginVersion"]);
    EXPECT_TRUE (index->contains (juce::String ((int) (*record)["recorded"]) + " recorded, "
                                  + juce::String ((int) (*record)["withoutControl"]) + " without visible control, "
                                  + juce::String ((int) (*record)["rejected"]) + " rejected"));
}

TEST_F (Catalogue, EveryCompletedRunHasItsPageAndACardThatLinksToIt)
{
    int completed = 0;

    for (const auto& record : arrayMember (*catalogue, "runs"))
    {
        if (record["status"] != juce::var ("completed"))
            continue;

        ++completed;
        const auto name = record["name"].toString();
        const auto folder = output.getChildFile (record["folder"].toString());
        const auto demo = readDemo (folder);

        EXPECT_EQ ((int) record["recorded"], demo["controls"].size()) << name;
        EXPECT_EQ ((int) record["width"], (int) demo["width"]) << name;
        EXPECT_EQ (record["version"], demo["pluginVersion"]) << name;

        const auto page = folder.getChildFile ("demo.html").loadFileAsString();
        EXPECT_TRUE (page.contains ("<title>" + demo["plugin"].toString() + "</title>")) << name;
        EXPECT_TRUE (page.contains ("id=\"brelvana-demo-data\">{\"format\": \"brelvana-demo-v1\"")) << name;
        EXPECT_EQ (record["demo"], juce::var (record["folder"].toString() + "/demo.html"));
        EXPECT_TRUE (index->contains ("href=\"" + record["folder"].toString() + "/demo.html\"")) << name;
        EXPECT_TRUE (index->contains ("src=\"" + record["folder"].toString() + "/base.png\"")) << name;
    }

    EXPECT_EQ (completed, (int) (*catalogue)["completed"]);
}

TEST_F (Catalogue, ZamPluginsCompleteSideBySide)
{
    if (! zamInstalled())
        GTEST_SKIP() << "Debian's zam-plugins package is not installed";

    for (const auto& name : zamPlugins)
    {
        const auto* record = runNamed (*catalogue, name);
        ASSERT_NE (record, nullptr) << name;
        EXPECT_EQ ((*record)["status"], juce::var ("completed")) << name << ": " << (*record)["error"].toString();
        EXPECT_GT ((int) (*record)["recorded"], 3) << name;
    }
}

TEST_F (Catalogue, EachProbeHadAServerOfItsOwnAndNoneIsLeft)
{
    // Two runs at a time, each on its own server, even though the test's desktop was there.
    EXPECT_GE (run->servers.size(), 2u);
    EXPECT_EQ (run->mostServersAtOnce, 2u);
    EXPECT_FALSE (run->serversLeft);
}

TEST (CatalogueUsage, ABadLineGivesTheUsageLineAndExitCodeTwo)
{
    const auto output = freshPath ("catalogue-usage");
    const juce::StringArray lines[] = {
        { fixtureBundle ("BrelvanaExample").getFullPathName() },
        { fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "--jobs", "0" },
        { fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "--fast" },
        { output.getFullPathName() + "-missing", output.getFullPathName() },
    };

    for (const auto& arguments : lines)
    {
        const auto run = runCatalogue (arguments, output);
        EXPECT_EQ (run.exitCode, 2) << arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains ("usage: brelvana-catalogue <plugin.vst3 | folder>... <output folder> [--jobs N] [--frames N] [--scale S]"))
            << run.output;
        EXPECT_FALSE (output.exists());
    }
}

// Stopped by a signal of its own (not a terminal's Ctrl-C, which its probes get too), the catalogue
// stops its probes, and with them their servers, and writes no gallery.
TEST (CatalogueStop, ASignalToTheCatalogueStopsItsProbesAndTheirServers)
{
    const auto output = freshPath ("catalogue-stop");
    juce::ChildProcess process;
    ASSERT_TRUE (process.start ({ BRELVANA_CATALOGUE_PATH, fixtureBundle ("BrelvanaExample").getFullPathName(),
                                  output.getFullPathName(), "--jobs", "1", "--frames", "4" },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

    // Its probe is under way once that probe's server is up.
    for (int waited = 0; waited < 20000 && serversOfProbesWritingInto (output).empty(); waited += 50)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const auto servers = serversOfProbesWritingInto (output);
    const auto catalogues = processesNaming ({ BRELVANA_CATALOGUE_PATH, output.getFullPathName() });
    ASSERT_EQ (servers.size(), 1u);
    ASSERT_EQ (catalogues.size(), 1u);
    ASSERT_EQ (processesNaming ({ "brelvana-probe", output.getFullPathName() }).size(), 1u);

    const auto signalled = juce::Time::getMillisecondCounter();
    ::kill (*catalogues.begin(), SIGTERM);
    const auto said = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);

    EXPECT_LT (juce::Time::getMillisecondCounter() - signalled, 10000u);
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_TRUE (said.contains ("interrupted")) << said;
    EXPECT_FALSE (output.getChildFile ("index.html").exists());

    bool left = true;

    for (int waited = 0; waited < 5000 && left; waited += 100)
    {
        left = stillRunning (*servers.begin()) || ! processesNaming ({ "brelvana-probe", output.getFullPathName() }).empty();

        if (left)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    EXPECT_FALSE (left);
    output.deleteRecursively();
}

namespace
{
    // Kills the helpers that fixture-spawns left behind for the runs writing into the folder; how
    // many there were.
    size_t killLeftoversOf (const juce::File& folder)
    {
        const auto leftovers = processesNaming ({ "fixture-spawns-child", folder.getFullPathName() });

        for (const auto pid : leftovers)
            ::kill (pid, SIGKILL);

        return leftovers.size();
    }
}

// A helper process that a plug-in starts and that outlives the probe holds none of the probe's
// standard output: whoever reads it, the catalogue above all, sees its end when the probe ends.
// The probe alone and a catalogue run side by side; after a minute the helpers are killed, and a
// run that waited for that fails by its time.
TEST (CatalogueLeftovers, AProcessLeftByAPlugInDelaysNeitherTheProbesOutputNorTheCatalogue)
{
    const auto alone = freshPath ("leftover-alone");
    const auto catalogued = freshPath ("leftover-catalogue");
    const auto started = juce::Time::getMillisecondCounter();
    const auto since = [started] { return juce::Time::getMillisecondCounter() - started; };

    std::atomic<bool> finished { false };
    size_t killedAtDeadline = 0;
    std::thread deadline ([&]
    {
        while (! finished && since() < 60000)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        if (! finished)
            killedAtDeadline = killLeftoversOf (alone) + killLeftoversOf (catalogued);
    });

    CatalogueRun catalogueRun;
    juce::uint32 catalogueTook = 0;
    std::thread catalogue ([&]
    {
        catalogueRun = runCatalogue ({ fixtureBundle ("fixture-spawns").getFullPathName(), catalogued.getFullPathName(), "--frames", "4" },
                                     catalogued);
        catalogueTook = since();
    });

    const auto probeRun = runTool ({ fixtureBundle ("fixture-spawns").getFullPathName(), alone.getFullPathName(), "4" });
    const auto probeTook = since();
    catalogue.join();
    finished = true;
    deadline.join();

    // Each run left its helper running (without one this would show nothing), until now.
    EXPECT_EQ (killedAtDeadline, 0u);
    EXPECT_EQ (killLeftoversOf (alone), 1u);
    EXPECT_EQ (killLeftoversOf (catalogued), 1u);

    EXPECT_EQ (probeRun.exitCode, 0) << probeRun.output;
    EXPECT_TRUE (resultLine (probeRun.lines).isNotEmpty()) << probeRun.output;
    EXPECT_LT (probeTook, 40000u);

    EXPECT_EQ (catalogueRun.exitCode, 0) << catalogueRun.output;
    EXPECT_LT (catalogueTook, 40000u);
    const auto json = juce::JSON::parse (catalogued.getChildFile ("catalogue.json"));
    const auto* record = runNamed (json, "fixture-spawns");
    ASSERT_NE (record, nullptr) << catalogueRun.output;
    EXPECT_EQ ((*record)["status"], juce::var ("completed"));
    EXPECT_EQ ((*record)["demo"], juce::var ("fixture-spawns/demo.html"));

    alone.deleteRecursively();
    catalogued.deleteRecursively();
}
