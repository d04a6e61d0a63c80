// brelvana-catalogue as a user runs it: the example, two fixtures whose probes fail at once and,
// when Debian's zam-plugins is installed, two ZAM plug-ins, two at a time. The catalogue is run
// with the environment of the test, a desktop display included: its probes must still start
// servers of their own.

#include "e2e/processes.h"
#include "e2e/program_run.h"
#include "e2e/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <regex>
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

    const juce::File catalogueProgram (BRELVANA_CATALOGUE_PATH);
    const juce::File probeProgram (BRELVANA_TOOL_PATH);

    // The probes running now that write into a folder of the output: each was given
    // <plug-in> <output>/<its folder> [frames].
    std::set<pid_t> probesWritingInto (const juce::File& output)
    {
        return processesRunning (probeProgram, [&] (const juce::StringArray& arguments)
        {
            return arguments.size() >= 3 && juce::File (arguments[2]).getParentDirectory() == output;
        });
    }

    // The X servers running now whose parent is one of those probes.
    std::set<pid_t> serversOfProbesWritingInto (const juce::File& output)
    {
        std::set<pid_t> servers;

        for (const auto probe : probesWritingInto (output))
        {
            const auto started = serversStartedBy (probe);
            servers.insert (started.begin(), started.end());
        }

        return servers;
    }

    // The catalogues running now that were given the output folder.
    std::set<pid_t> cataloguesWritingInto (const juce::File& output)
    {
        return processesRunning (catalogueProgram, [&] (const juce::StringArray& arguments)
        {
            return arguments.contains (output.getFullPathName());
        });
    }

    struct CatalogueRun
    {
        int exitCode = -1;
        juce::String output;   // standard output and error
        std::set<pid_t> servers; // every probe's server seen while the catalogue ran
        size_t mostServersAtOnce = 0;
        bool serversLeft = true; // a server still running a few seconds after the catalogue ended
    };

    // The catalogue runs with the test's environment, DISPLAY included. One still running after
    // the limit, when there is one, is killed (its exit code then says so).
    CatalogueRun runCatalogue (const juce::StringArray& arguments, const juce::File& output,
                               std::chrono::seconds limit = std::chrono::seconds (0))
    {
        CatalogueRun run;
        StartedProgram catalogue (catalogueProgram.getFullPathName(), arguments, true, true);

        if (! catalogue.started())
            return run;

        std::atomic<bool> ended { false };
        std::thread watcher ([&]
        {
            const auto started = std::chrono::steady_clock::now();

            while (! ended)
            {
                if (limit.count() > 0 && std::chrono::steady_clock::now() - started > limit)
                    ::kill (catalogue.processId(), SIGKILL);

                const auto now = serversOfProbesWritingInto (output);
                run.servers.insert (now.begin(), now.end());
                run.mostServersAtOnce = std::max (run.mostServersAtOnce, now.size());
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
        });

        const auto finished = catalogue.finish();
        run.output = finished.output;
        run.exitCode = finished.exitCode;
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

        for (const auto* fixture : { "fixture-uniform", "BrelvanaExample", "fixture-noeditor", "fixture-oddnames" })
            arguments.add (fixtureBundle (fixture).getFullPathName());

        if (zamInstalled())
            for (const auto& name : zamPlugins)
                arguments.add (zamFolder.getChildFile (name + ".vst3").getFullPathName());

        arguments.addArray ({ output.getFullPathName(), "--jobs", "2", "--frames", "4" });
        run = new CatalogueRun (runCatalogue (arguments, output));
        catalogue = new juce::var (juce::JSON::parse (output.getChildFile ("catalogue.json")));
        index = new juce::String (output.getChildFile ("index.html").loadFileAsString());

        // The example alone, and the plug-in with odd names alone beside it.
        single = freshPath ("catalogue-single");
        oddNamesFolder = freshPath ("odd-names");
        std::thread oddNames ([]
        {
            oddNamesRun = new ToolRun (runTool ({ fixtureBundle ("fixture-oddnames").getFullPathName(), oddNamesFolder.getFullPathName(), "4" }));
        });
        singleRun = new ToolRun (runTool ({ fixtureBundle ("BrelvanaExample").getFullPathName(), single.getFullPathName(), "4" }));
        oddNames.join();
    }

    static void TearDownTestSuite()
    {
        output.deleteRecursively();
        single.deleteRecursively();
        oddNamesFolder.deleteRecursively();
    }

    static inline juce::File output, single, oddNamesFolder;
    static inline CatalogueRun* run = nullptr;
    static inline juce::var* catalogue = nullptr;
    static inline juce::String* index = nullptr;
    static inline ToolRun* singleRun = nullptr;
    static inline ToolRun* oddNamesRun = nullptr;
};

TEST_F (Catalogue, SomeRunsFailedSoItExitsWithOneAfterRunningThemAll)
{
    EXPECT_EQ (run->exitCode, 1) << run->output;
    ASSERT_TRUE (catalogue->isObject()) << run->output;
    EXPECT_EQ ((*catalogue)["format"], juce::var ("brelvana-catalogue-v1"));
    EXPECT_EQ ((int) (*catalogue)["plugins"], zamInstalled() ? 6 : 4);
    EXPECT_EQ ((int) (*catalogue)["completed"], zamInstalled() ? 4 : 2);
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

// Names print on one line each, their control characters as spaces: a line break in a name
// neither splits a line nor makes its second half pass for the probe's own failure line.
TEST_F (Catalogue, NamesWithControlCharactersPrintAsSpacesAndTheRunStaysCompleted)
{
    EXPECT_EQ (oddNamesRun->exitCode, 0) << oddNamesRun->output;
    const juce::StringArray expected { "PROGRESSION 1/3 x ERREUR y", "PROGRESSION 2/3 a b c d e", "PROGRESSION 3/3 Bypass",
                                       "RESULTAT 0 boutons enregistres, 2 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 300x200",
                                       "  sans bouton : x ERREUR y, a b c d e" };
    EXPECT_EQ (oddNamesRun->lines.joinIntoString ("|"), expected.joinIntoString ("|"));

    const auto* record = runNamed (*catalogue, "fixture-oddnames");
    ASSERT_NE (record, nullptr);
    EXPECT_EQ ((*record)["status"], juce::var ("completed")) << (*record)["error"].toString();
    EXPECT_TRUE ((*record)["error"].isVoid());
    EXPECT_EQ ((int) (*record)["withoutControl"], 2);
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

TEST (CatalogueUsage, HelpGoesToStandardOutputWithExitCodeZero)
{
    for (const auto* option : { "--help", "-h" })
    {
        const auto run = runProgram (catalogueProgram.getFullPathName(), { "anything", option }, false);
        EXPECT_EQ (run.exitCode, 0) << option;
        EXPECT_TRUE (run.output.startsWith ("usage: brelvana-catalogue <plugin.vst3 | folder>... <output folder> [--jobs N] [--frames N] [--scale S] [--compare <previous catalogue folder>] [--shard i/n] [--split N]\n"
                                          "       brelvana-catalogue --merge <shard folder>... <output folder>\n"))
            << run.output;
        EXPECT_TRUE (run.output.contains ("\n  --jobs N    probes at once, 1 to 64 (default 34)\n")) << run.output;
        EXPECT_TRUE (run.output.contains ("\n  --          ends the options")) << run.output;
    }
}

// With the output folder forgotten, the last plug-in named would be taken for it and receive the
// gallery; a folder inside a plug-in likewise.
TEST (CatalogueUsage, AnOutputFolderThatIsOrLiesInAPlugInIsRefused)
{
    const auto plugins = freshPath ("plugins");
    ASSERT_TRUE (plugins.getChildFile ("A.vst3").createDirectory().wasOk());
    ASSERT_TRUE (plugins.getChildFile ("B.vst3/Contents").createDirectory().wasOk());

    for (const auto& output : { plugins.getChildFile ("B.vst3"), plugins.getChildFile ("B.vst3/Contents/gallery") })
    {
        const auto run = runCatalogue ({ plugins.getChildFile ("A.vst3").getFullPathName(), output.getFullPathName() }, output);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("brelvana-catalogue: the output folder cannot be, or lie inside, a .vst3 plug-in: "
                                          + output.getFullPathName() + "\nusage: brelvana-catalogue ")) << run.output;
    }

    // Nothing was written into either bundle.
    EXPECT_EQ (plugins.getChildFile ("A.vst3").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (plugins.getChildFile ("B.vst3").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (plugins.getChildFile ("B.vst3/Contents").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    plugins.deleteRecursively();
}

// A plug-in folder with two links back to itself, and two plug-ins named "." and ".." once
// ".vst3" is taken off (not real plug-ins: their probes fail at once). Each is probed once, into a
// folder of its own inside the output.
TEST (CatalogueSearch, TwoLinksToItselfAndDotNamedPlugIns)
{
    const auto plugins = freshPath ("self-linked");
    const auto output = freshPath ("self-linked-catalogue");
    ASSERT_TRUE (plugins.getChildFile ("..vst3").createDirectory().wasOk());
    ASSERT_TRUE (plugins.getChildFile ("...vst3").createDirectory().wasOk());
    ASSERT_TRUE (plugins.createSymbolicLink (plugins.getChildFile ("self"), false));
    ASSERT_TRUE (plugins.createSymbolicLink (plugins.getChildFile ("again"), false));

    // The search alone would otherwise last for hours.
    const auto run = runCatalogue ({ plugins.getFullPathName(), output.getFullPathName() }, output, std::chrono::seconds (120));
    EXPECT_EQ (run.exitCode, 1) << run.output;

    const auto json = juce::JSON::parse (output.getChildFile ("catalogue.json"));
    EXPECT_EQ ((int) json["plugins"], 2) << run.output;

    juce::StringArray folders;

    for (const auto& record : arrayMember (json, "runs"))
    {
        folders.add (record["name"].toString() + " in " + record["folder"].toString());
        EXPECT_EQ (record["status"], juce::var ("failed")) << record["error"].toString();
    }

    EXPECT_EQ (folders.joinIntoString ("|"), ". in _|.. in __");
    plugins.deleteRecursively();
    output.deleteRecursively();
}

// Stopped by a signal of its own (not a terminal's Ctrl-C, which its probes get too), the catalogue
// stops its probes, and with them their servers, and writes no gallery.
// Five small plug-ins, two of one name, probed by one catalogue and by three shards side by side,
// two probes at a time each; the shards are then merged, and merged wrongly.
class CatalogueShards : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root = freshPath ("shards");
        const auto copies = root.getChildFile ("copies");
        ASSERT_TRUE (copies.createDirectory().wasOk());
        ASSERT_TRUE (fixtureBundle ("fixture-oddnames").copyDirectoryTo (copies.getChildFile ("fixture-oddnames.vst3")));

        juce::StringArray plugins;

        for (const auto* fixture : { "fixture-uniform", "fixture-pattern", "fixture-noeditor", "fixture-oddnames" })
            plugins.add (fixtureBundle (fixture).getFullPathName());

        plugins.add (copies.getFullPathName());

        const auto catalogueInto = [plugins] (const juce::File& folder, const juce::String& shard)
        {
            auto arguments = plugins;
            arguments.addArray ({ folder.getFullPathName(), "--jobs", "2", "--frames", "4" });

            if (shard.isNotEmpty())
                arguments.addArray ({ "--shard", shard });

            return runCatalogue (arguments, folder);
        };

        std::vector<std::thread> threads;

        for (int i = 0; i < 3; ++i)
            threads.emplace_back ([i, catalogueInto] { shardRuns[i] = catalogueInto (shardFolder (i), juce::String (i) + "/3"); });

        whole = catalogueInto (root.getChildFile ("whole"), {});

        for (auto& thread : threads)
            thread.join();

        merged = runProgram (catalogueProgram.getFullPathName(),
                             { "--merge", shardFolder (2).getFullPathName(), shardFolder (0).getFullPathName(),
                               shardFolder (1).getFullPathName(), root.getChildFile ("merged").getFullPathName() }, true);
    }

    static void TearDownTestSuite() { root.deleteRecursively(); }

    static juce::File shardFolder (int i) { return root.getChildFile ("shard-" + juce::String (i)); }

    // catalogue.json without its times.
    static juce::var withoutTimes (const juce::File& folder)
    {
        auto document = juce::JSON::parse (folder.getChildFile ("catalogue.json"));

        if (auto* object = document.getDynamicObject())
            object->removeProperty ("milliseconds");

        for (auto& run : arrayMember (document, "runs"))
            if (auto* object = run.getDynamicObject())
                object->removeProperty ("milliseconds");

        return document;
    }

    static inline juce::File root;
    static inline CatalogueRun whole, shardRuns[3];
    static inline ProgramRun merged;
};

TEST_F (CatalogueShards, ThreeShardsMergedEqualTheWholeCatalogueTimesAside)
{
    ASSERT_EQ (whole.exitCode, 1) << whole.output; // two of the five have nothing to photograph
    ASSERT_EQ (merged.exitCode, 1) << merged.output;
    EXPECT_TRUE (merged.output.contains ("merged 3 shards, 5 plug-ins\n")) << merged.output;

    const auto all = withoutTimes (root.getChildFile ("whole"));
    const auto joined = withoutTimes (root.getChildFile ("merged"));
    ASSERT_EQ (arrayMember (all, "runs").size(), 5);
    EXPECT_EQ (juce::JSON::toString (joined, true), juce::JSON::toString (all, true));

    // The two plug-ins of one name keep the folders the whole list gave them, whichever shard probed them.
    juce::StringArray folders;

    for (const auto& run : arrayMember (joined, "runs"))
        folders.add (run["folder"].toString());

    EXPECT_TRUE (folders.contains ("fixture-oddnames") && folders.contains ("fixture-oddnames-2")) << folders.joinIntoString ("|");

    // Each run's files came along: the demo, its page, and the gallery's links to them.
    int completed = 0;

    for (const auto& run : arrayMember (joined, "runs"))
    {
        if (run["status"] != juce::var ("completed"))
            continue;

        ++completed;
        const auto folder = run["folder"].toString();

        for (const auto* file : { "demo.json", "base.png", "demo.html" })
        {
            const auto copied = root.getChildFile ("merged").getChildFile (folder).getChildFile (file);
            ASSERT_TRUE (copied.existsAsFile()) << copied.getFullPathName();
            EXPECT_TRUE (copied.hasIdenticalContentTo (root.getChildFile ("whole").getChildFile (folder).getChildFile (file)))
                << copied.getFullPathName();
        }
    }

    EXPECT_EQ (completed, 3);
    // The galleries too, their times aside ("12.3 s").
    const auto gallery = [] (const juce::File& folder)
    {
        const std::regex time ("[0-9]+\\.[0-9] s");
        return std::regex_replace (folder.getChildFile ("index.html").loadFileAsString().toStdString(), time, "t");
    };
    EXPECT_EQ (gallery (root.getChildFile ("merged")), gallery (root.getChildFile ("whole")));
    EXPECT_NE (gallery (root.getChildFile ("merged")).find ("fixture-oddnames-2/demo.html"), std::string::npos);
}

TEST_F (CatalogueShards, EachShardProbedItsSliceOnceAndSaysWhichItIs)
{
    std::set<juce::String> plugins;
    int counted = 0;

    for (int i = 0; i < 3; ++i)
    {
        const auto catalogue = juce::JSON::parse (shardFolder (i).getChildFile ("catalogue.json"));
        EXPECT_EQ (catalogue["shard"], juce::var (juce::String (i) + "/3"));
        const auto& runs = arrayMember (catalogue, "runs");
        EXPECT_TRUE (shardRuns[i].output.contains ("shard " + juce::String (i) + "/3: " + juce::String (runs.size()) + " of 5 plug-ins\n"))
            << shardRuns[i].output;
        EXPECT_GE (runs.size(), 1);

        // Its lines say the time left while runs remain, and only then.
        if (runs.size() > 1)
            EXPECT_TRUE (shardRuns[i].output.contains (" s, about ")) << shardRuns[i].output;

        EXPECT_TRUE (shardRuns[i].output.contains (juce::String (runs.size()) + "/" + juce::String (runs.size()) + " done | running: none | "))
            << shardRuns[i].output;
        counted += runs.size();

        for (const auto& run : runs)
            plugins.insert (run["plugin"].toString());
    }

    EXPECT_EQ (counted, 5);
    EXPECT_EQ (plugins.size(), 5u);
    EXPECT_TRUE (juce::JSON::parse (root.getChildFile ("whole/catalogue.json"))["shard"].isVoid());
    EXPECT_FALSE (whole.output.contains (" left")) << whole.output;
}

TEST_F (CatalogueShards, AMergeOfTheWrongFoldersIsRefusedAndWritesNothing)
{
    const auto shard = [] (int i) { return shardFolder (i).getFullPathName(); };
    const auto whole = root.getChildFile ("whole").getFullPathName();
    const auto output = root.getChildFile ("refused");

    const std::pair<juce::StringArray, juce::String> cases[] = {
        { { shard (0), shard (2) }, "shard 1/3 missing" },
        { { shard (0), shard (1), shard (2), shard (1) }, "shard 1/3 is given twice: " + shard (1) + " and " + shard (1) },
        { { shard (0), whole }, whole + "/catalogue.json is no shard's catalogue: it was not written with --shard i/n" },
        { { shard (0), root.getChildFile ("copies").getFullPathName() }, root.getChildFile ("copies").getFullPathName() + " holds no catalogue.json" },
    };

    for (const auto& [shards, problem] : cases)
    {
        auto arguments = shards;
        arguments.insert (0, "--merge");
        arguments.add (output.getFullPathName());
        const auto run = runProgram (catalogueProgram.getFullPathName(), arguments, true);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("brelvana-catalogue: nothing merged: " + problem + "\n")) << run.output;
        EXPECT_FALSE (output.exists());
    }

    // Into a folder that is not empty: the merged one, say.
    const auto again = runProgram (catalogueProgram.getFullPathName(),
                                   { "--merge", shard (0), shard (1), shard (2), root.getChildFile ("merged").getFullPathName() }, true);
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_TRUE (again.output.contains ("nothing merged: the output folder must be new or empty: " + root.getChildFile ("merged").getFullPathName()))
        << again.output;
}

TEST (CatalogueStop, ASignalToTheCatalogueStopsItsProbesAndTheirServers)
{
    const auto output = freshPath ("catalogue-stop");
    StartedProgram catalogue (catalogueProgram.getFullPathName(),
                              { fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "--jobs", "1", "--frames", "4" },
                              true, true);
    ASSERT_TRUE (catalogue.started());

    // Its probe is under way once that probe's server is up.
    for (int waited = 0; waited < 20000 && serversOfProbesWritingInto (output).empty(); waited += 50)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const auto servers = serversOfProbesWritingInto (output);
    ASSERT_EQ (servers.size(), 1u);
    ASSERT_EQ (cataloguesWritingInto (output), std::set<pid_t> { catalogue.processId() });
    ASSERT_EQ (probesWritingInto (output).size(), 1u);

    const auto signalled = juce::Time::getMillisecondCounter();
    ::kill (catalogue.processId(), SIGTERM);
    const auto stopped = catalogue.finish();

    // The probe's and the server's ends are awaited up to 10 s; the bound holds that and more.
    EXPECT_LT (juce::Time::getMillisecondCounter() - signalled, 20000u);
    EXPECT_EQ (stopped.exitCode, 1) << stopped.output;
    EXPECT_TRUE (stopped.output.contains ("interrupted")) << stopped.output;
    EXPECT_FALSE (output.getChildFile ("index.html").exists());

    bool left = true;

    for (int waited = 0; waited < 5000 && left; waited += 100)
    {
        left = stillRunning (*servers.begin()) || ! probesWritingInto (output).empty();

        if (left)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    EXPECT_FALSE (left);
    output.deleteRecursively();
}

namespace
{
    // The helpers that fixture-spawns left behind for the runs into the folder: each is named
    // "fixture-spawns-child" and the command line of the probe that started it, whose last two
    // words are its output folder and "4" images per setting.
    std::set<pid_t> leftoversOf (const juce::File& folder)
    {
        std::set<pid_t> found;
        const juce::String prefix ("fixture-spawns-child ");

        for (const auto pid : allProcesses())
        {
            const auto name = argumentsOf (pid)[0];

            if (stillRunning (pid) && name.startsWith (prefix)
                 && name.trimEnd().endsWith (" " + folder.getFullPathName() + " 4"))
                found.insert (pid);
        }

        return found;
    }

    // Kills the helpers left behind for the runs into the folder; how many there were.
    size_t killLeftoversOf (const juce::File& folder)
    {
        const auto leftovers = leftoversOf (folder);

        for (const auto pid : leftovers)
            ::kill (pid, SIGKILL);

        return leftovers.size();
    }
}

// A helper process that a plug-in starts and that outlives the probe holds none of the probe's
// standard output: whoever reads it, the catalogue above all, sees its end when the probe ends.
// The probe alone and a catalogue run side by side; when they have not both ended after two
// minutes, the helpers are killed, and a run that waited for that fails.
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
        while (! finished && since() < 120000)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        if (! finished)
            killedAtDeadline = killLeftoversOf (alone) + killLeftoversOf (catalogued.getChildFile ("fixture-spawns"));
    });

    CatalogueRun catalogueRun;
    std::thread catalogue ([&]
    {
        catalogueRun = runCatalogue ({ fixtureBundle ("fixture-spawns").getFullPathName(), catalogued.getFullPathName(), "--frames", "4" },
                                     catalogued);
    });

    const auto probeRun = runTool ({ fixtureBundle ("fixture-spawns").getFullPathName(), alone.getFullPathName(), "4" });
    catalogue.join();
    finished = true;
    deadline.join();

    // Both ended while the helpers still ran; each run left its helper (without one this would
    // show nothing), until now.
    EXPECT_EQ (killedAtDeadline, 0u);
    EXPECT_EQ (killLeftoversOf (alone), 1u);
    EXPECT_EQ (killLeftoversOf (catalogued.getChildFile ("fixture-spawns")), 1u);

    EXPECT_EQ (probeRun.exitCode, 0) << probeRun.output;
    EXPECT_TRUE (resultLine (probeRun.lines).isNotEmpty()) << probeRun.output;

    EXPECT_EQ (catalogueRun.exitCode, 0) << catalogueRun.output;
    const auto json = juce::JSON::parse (catalogued.getChildFile ("catalogue.json"));
    const auto* record = runNamed (json, "fixture-spawns");
    ASSERT_NE (record, nullptr) << catalogueRun.output;
    EXPECT_EQ ((*record)["status"], juce::var ("completed"));
    EXPECT_EQ ((*record)["demo"], juce::var ("fixture-spawns/demo.html"));

    alone.deleteRecursively();
    catalogued.deleteRecursively();
}
