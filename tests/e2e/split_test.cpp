// brelvana-catalogue --split: the example, a fixture whose first parameter's residue must clear
// its second's change, an editor that differs in every process and, when Debian's zam-plugins is
// installed, ZamGEQ31, each split across 4 instances in one catalogue run, against the same
// plug-ins probed by one probe each.

#include "e2e/processes.h"
#include "e2e/program_run.h"
#include "e2e/tool_runner.h"
#include "example_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <thread>

namespace
{
    const juce::File catalogueProgram (BRELVANA_CATALOGUE_PATH);
    const juce::File geq ("/usr/lib/vst3/ZamGEQ31.vst3");

    juce::String controlsOf (const juce::File& catalogue, const juce::String& folder)
    {
        return juce::JSON::toString (readDemo (catalogue.getChildFile (folder))["controls"], true);
    }

    juce::Image baseOf (const juce::File& catalogue, const juce::String& folder)
    {
        return juce::ImageFileFormat::loadFrom (catalogue.getChildFile (folder).getChildFile ("base.png"));
    }

    // The pixels where the two images differ, outside the area given.
    int differencesOutside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> allowed)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += ! allowed.contains (x, y) && a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }
}

class Split : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::StringArray plugins;

        for (const auto* fixture : { "BrelvanaExample", "fixture-residue", "fixture-perprocess" })
            plugins.add (fixtureBundle (fixture).getFullPathName());

        if (geq.exists())
            plugins.add (geq.getFullPathName());

        split = freshPath ("split");
        single = freshPath ("split-single");

        auto splitArguments = plugins;
        splitArguments.addArray ({ split.getFullPathName(), "--frames", "4", "--split", "4" });
        splitRun = runProgram (catalogueProgram.getFullPathName(), splitArguments, true);

        auto singleArguments = plugins;
        singleArguments.addArray ({ single.getFullPathName(), "--frames", "4", "--jobs", "2" });
        singleRun = runProgram (catalogueProgram.getFullPathName(), singleArguments, true);

        splitCatalogue = juce::JSON::parse (split.getChildFile ("catalogue.json"));
    }

    static void TearDownTestSuite()
    {
        split.deleteRecursively();
        single.deleteRecursively();
    }

    static inline juce::File split, single;
    static inline ProgramRun splitRun, singleRun;
    static inline juce::var splitCatalogue;
};

TEST_F (Split, EveryPlugInCompletesWithTheControlsOfASingleRun)
{
    ASSERT_EQ (splitRun.exitCode, 0) << splitRun.output;
    ASSERT_EQ (singleRun.exitCode, 0) << singleRun.output;

    for (const auto& run : arrayMember (splitCatalogue, "runs"))
    {
        const auto folder = run["folder"].toString();
        EXPECT_EQ (run["status"], juce::var ("completed")) << folder;
        const auto controls = controlsOf (split, folder);
        // The editor that differs in every process has no parameter.
        EXPECT_GT (readDemo (split.getChildFile (folder))["controls"].size(), folder == "fixture-perprocess" ? -1 : 1) << folder;
        EXPECT_EQ (controls, controlsOf (single, folder)) << folder;
        EXPECT_TRUE (split.getChildFile (folder).getChildFile ("demo.html").existsAsFile()) << folder;
    }

    EXPECT_EQ (arrayMember (splitCatalogue, "runs").size(), geq.exists() ? 4 : 3);

    if (! geq.exists())
        GTEST_SKIP() << "Debian's zam-plugins package is not installed: ZamGEQ31 was not split";
}

// The example's meter starts at a random point of its cycle and in a random shade in every
// process: its base image may differ there, and nowhere else.
TEST_F (Split, TheBaseImageIsASingleRunsButWhereTheMeterMoves)
{
    using example_layout::meter;
    const auto splitBase = baseOf (split, "BrelvanaExample");
    const auto singleBase = baseOf (single, "BrelvanaExample");
    ASSERT_TRUE (splitBase.isValid() && singleBase.isValid());
    ASSERT_EQ (splitBase.getBounds(), singleBase.getBounds());
    EXPECT_EQ (differencesOutside (splitBase, singleBase, { meter.x, meter.y, meter.w, meter.h }), 0);

    for (const auto* folder : { "fixture-residue", "ZamGEQ31" })
    {
        if (! split.getChildFile (folder).exists() && juce::String (folder) == "ZamGEQ31")
            continue;

        EXPECT_EQ (differencesOutside (baseOf (split, folder), baseOf (single, folder), {}), 0) << folder;
    }
}

// Hold (position 0) and Level (position 1) are swept by different instances. Hold's lamp, lit
// after its reset, joins the noise; Level's block over the lamp is then no part of Level. Only the
// merge's replay in parameter order knows: the instance that swept Level never saw the lamp lit.
TEST_F (Split, AResidueOfOneInstanceClearsTheChangeOfAnotherAsInASingleRun)
{
    const auto demo = readDemo (split.getChildFile ("fixture-residue"));
    const auto& controls = arrayMember (demo, "controls");
    ASSERT_EQ (controls.size(), 2);
    EXPECT_EQ (controls[1]["name"], juce::var ("Level"));

    const auto& parts = arrayMember (controls[1], "parts");
    ASSERT_EQ (parts.size(), 1);
    // The lamp ends at x = 170 of 300: Level's part lies past it, about its block at 190 to 230.
    EXPECT_GT ((double) parts[0]["x"] * 300.0, 170.0);
    EXPECT_LT ((double) parts[0]["x"] * 300.0, 190.0);
    EXPECT_EQ (controlsOf (split, "fixture-residue"), controlsOf (single, "fixture-residue"));
}

TEST_F (Split, AnEditorThatDiffersInEveryProcessIsProbedByOneInstanceAndSaysWhy)
{
    EXPECT_TRUE (splitRun.output.contains ("brelvana-catalogue: fixture-perprocess: no split: the editor is not the same in every "
                                           "instance: instance ")) << splitRun.output;
    EXPECT_TRUE (splitRun.output.contains ("; probed by one instance\n")) << splitRun.output;
    EXPECT_TRUE (splitRun.output.contains ("started fixture-perprocess | 0/1 done")) << splitRun.output;

    // The others were merged: no word of a fallback for them.
    for (const auto* folder : { "BrelvanaExample", "fixture-residue" })
        EXPECT_FALSE (splitRun.output.contains ("brelvana-catalogue: " + juce::String (folder) + ": no split")) << folder;

    const auto& runs = arrayMember (splitCatalogue, "runs");
    const auto record = std::find_if (runs.begin(), runs.end(), [] (const juce::var& run) { return run["folder"] == juce::var ("fixture-perprocess"); });
    ASSERT_NE (record, runs.end());
    EXPECT_EQ ((*record)["status"], juce::var ("completed"));
    EXPECT_EQ ((*record)["recorded"], juce::var (0));
}

// Progress lines in the catalogue's style: the event, parameters done of all, what runs, the time;
// the last one says every parameter is done.
TEST_F (Split, ProgressSaysParametersDoneOfAllAndEndsWithAll)
{
    const auto lines = juce::StringArray::fromLines (splitRun.output);
    juce::String last;

    for (const auto& line : lines)
        if (line.startsWith ("split BrelvanaExample | "))
            last = line;

    ASSERT_TRUE (last.isNotEmpty()) << splitRun.output;
    EXPECT_TRUE (last.contains (" | 10/10 parameters done | running: 0 instances | ")) << last;
    EXPECT_TRUE (splitRun.output.contains ("started BrelvanaExample split across 4 instances\n")) << splitRun.output;
    EXPECT_TRUE (splitRun.output.contains ("\ncompleted BrelvanaExample (")) << splitRun.output;
    EXPECT_TRUE (splitRun.output.contains ("gallery: " + split.getChildFile ("index.html").getFullPathName())) << splitRun.output;
}

// An instance that fails (here every instance: the plug-in has no editor) fails the split; the
// one probe after it fails the same way, and its card says so.
TEST (SplitFailure, AFailedInstanceGivesWayToOneProbeWhoseFailureIsTheRuns)
{
    const auto output = freshPath ("split-failure");
    const auto run = runProgram (catalogueProgram.getFullPathName(),
                                 { fixtureBundle ("fixture-noeditor").getFullPathName(), output.getFullPathName(), "--split", "2" }, true);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("brelvana-catalogue: fixture-noeditor: no split: instance ")) << run.output;
    EXPECT_TRUE (run.output.contains (" said: ERREUR ce plugin n'a pas d'interface; probed by one instance\n")) << run.output;

    const auto catalogue = juce::JSON::parse (output.getChildFile ("catalogue.json"));
    const auto& runs = arrayMember (catalogue, "runs");
    ASSERT_EQ (runs.size(), 1);
    EXPECT_EQ (runs[0]["status"], juce::var ("failed"));
    EXPECT_EQ (runs[0]["error"], juce::var ("ERREUR ce plugin n'a pas d'interface"));
    output.deleteRecursively();
}

// Stopped while its instances run, the catalogue stops them and their servers, writes nothing
// more and leaves no spill folder.
TEST (SplitStop, ASignalStopsTheInstancesAndTheirServersAndRemovesTheSpill)
{
    const auto output = freshPath ("split-stop");
    StartedProgram catalogue (catalogueProgram.getFullPathName(),
                              { fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "--split", "2", "--frames", "4" },
                              true);
    ASSERT_TRUE (catalogue.started());

    // The catalogue's workers, and the spill folder they were given.
    const auto workers = [&]
    {
        return processesRunning (catalogueProgram, [&] (const juce::StringArray& arguments)
        {
            return arguments.size() >= 5 && arguments[1] == "--split-worker";
        });
    };

    std::set<pid_t> servers, running;

    // Under way once both workers have their servers up.
    for (int waited = 0; waited < 30000 && servers.size() < 2; waited += 50)
    {
        running = workers();
        servers.clear();

        for (const auto worker : running)
            if (processInfo (worker).parent == catalogue.processId())
                for (const auto server : serversStartedBy (worker))
                    servers.insert (server);

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    ASSERT_EQ (servers.size(), 2u);
    juce::File spill;

    for (const auto worker : running)
        if (processInfo (worker).parent == catalogue.processId())
            spill = juce::File (argumentsOf (worker)[4]);

    ASSERT_TRUE (spill.isDirectory()) << spill.getFullPathName();

    ::kill (catalogue.processId(), SIGTERM);
    const auto stopped = catalogue.finish();
    EXPECT_EQ (stopped.exitCode, 1) << stopped.output;
    EXPECT_TRUE (stopped.output.contains ("brelvana-catalogue: interrupted")) << stopped.output;
    EXPECT_FALSE (stopped.output.contains ("no split")) << stopped.output;
    EXPECT_FALSE (output.getChildFile ("index.html").exists());
    EXPECT_FALSE (spill.exists());

    bool left = true;

    for (int waited = 0; waited < 5000 && left; waited += 100)
    {
        left = std::any_of (servers.begin(), servers.end(), stillRunning) || std::any_of (running.begin(), running.end(), stillRunning);

        if (left)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    EXPECT_FALSE (left);
    output.deleteRecursively();
}
