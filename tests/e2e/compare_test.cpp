// brelvana-compare as a user runs it, on real runs of the probe: the example plug-in, its variants
// that each differ from it in one known way, a ZAM plug-in, and inputs it must refuse. The probes
// run once, a few at a time, and every comparison reads their folders.

#include "e2e/program_run.h"
#include "e2e/tool_runner.h"
#include "example_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace
{
    using Rect = juce::Rectangle<int>;

    // Gives the layout's plain boxes the rectangle operations used below, such as contains,
    // expanded and reduced.
    Rect toRect (example_layout::Box b) { return { b.x, b.y, b.w, b.h }; }

    // The meter moves by itself, so two runs of the same build already differ here. Tests of the
    // example allow base image differences in this box, and treat a difference elsewhere as a real
    // one unless a case names another box.
    const auto meter = toRect (example_layout::meter);
    const auto voicesDisplay = toRect (example_layout::voicesDisplay);

    // An installed plug-in, not one of the fixtures, so it may be absent. The set-up adds its two
    // runs when the path exists, and the test that reads them checks the same path first.
    const juce::File zamComp ("/usr/lib/vst3/ZamComp.vst3");

    // One finished comparison. The helpers hand out references into the report, so this object has
    // to outlive what is read from it.
    struct Compared
    {
        ProgramRun run;
        juce::var report; // report.json, parsed
        juce::File folder;
    };

    // Runs the compare tool and reads back its report. The first two arguments must be the before
    // and after folders. The report folder goes in at index 2 and options move behind it: { a, b,
    // "--strict" } runs as a, b, report folder, --strict.
    Compared compare (const juce::StringArray& arguments, const juce::File& reportFolder)
    {
        Compared result;
        juce::StringArray all (arguments);
        all.insert (2, reportFolder.getFullPathName());
        result.run = runProgram (BRELVANA_COMPARE_PATH, all, true);
        // If the tool wrote no report, the text is empty and parses to a void var. Lookups in that
        // give void again, so the tests fail on their expectations and on the printed output, not
        // here.
        result.report = juce::JSON::parse (reportFolder.getChildFile ("report.json").loadFileAsString());
        result.folder = reportFolder;
        return result;
    }

    // Reads a box the report stores as x, y, w and h. A member that is missing converts to 0, so
    // an absent box becomes an empty rectangle at the origin.
    Rect rectOf (const juce::var& r)
    {
        return { (int) r["x"], (int) r["y"], (int) r["w"], (int) r["h"] };
    }

    // Returns a reference into c.report, valid as long as c is. Callers keep the Compared in a
    // local variable for that reason; passing a temporary would leave the reference dangling.
    const juce::var& onlyPlugin (const Compared& c)
    {
        // Static, so that the reference returned on failure still points at something after the
        // function ends.
        static const juce::var none;
        const auto* plugins = c.report["plugins"].getArray();

        if (plugins == nullptr || plugins->size() != 1)
        {
            // The fatal ASSERT macros need a function that returns void, so this records the
            // failure and goes on with a void var, on which later lookups by name give void.
            ADD_FAILURE() << "not one plug-in in the report: " << c.run.output;
            return none;
        }

        return plugins->getReference (0);
    }

    // The names and kinds of change of the controls the report lists, "Voices changed, Mode removed".
    juce::String changedControls (const juce::var& plugin)
    {
        // Keeps the report's own order, so an expected string with several controls has to list
        // them in that order. With nothing listed the result is the empty string, which is what
        // the tests for unchanged plug-ins compare with.
        juce::StringArray listed;

        if (const auto* controls = plugin["controls"].getArray())
            for (const auto& control : *controls)
                listed.add (control["name"].toString() + " " + control["change"].toString());

        return listed.joinIntoString (", ");
    }

    // Every area where the base images differ outside the controls lies within one of the boxes.
    void expectBaseDifferencesWithin (const juce::var& plugin, std::initializer_list<Rect> boxes)
    {
        // A fatal assertion leaves just this helper, not the test that called it, so the test goes
        // on with its other checks.
        const auto& base = plugin["base"];
        ASSERT_TRUE (base.isObject());

        // The boxes say where differences may lie, not that there must be some. A test that needs
        // the meter to have moved checks for a pixel count above 0 itself.
        if ((int) base["pixels"] == 0)
            return;

        // The overall box is tried first. When two allowed places both changed, it spans the gap
        // between them and fits in neither, so the separate areas are then tried, each against the
        // boxes one by one. The margin of 7 covers the grid: a cell of 6 that holds a pixel at the
        // box's edge reaches at most 5 pixels beyond it, and growing by 1 makes 6.
        const auto box = rectOf (base["box"]);
        EXPECT_TRUE (std::any_of (boxes.begin(), boxes.end(), [&] (Rect b) { return b.contains (box); })
                     || std::all_of (base["areas"].getArray()->begin(), base["areas"].getArray()->end(), [&] (const juce::var& a)
                        {
                            // Areas are whole 6-pixel cells, grown by a pixel.
                            return std::any_of (boxes.begin(), boxes.end(), [&] (Rect b) { return b.expanded (7).contains (rectOf (a)); });
                        }))
            << juce::JSON::toString (base, true);
    }

    // The plug-in's changed control at index.
    const juce::var& control (const juce::var& plugin, int index)
    {
        // The index counts the controls the report lists as changed, not the controls of the
        // editor. The entry must exist, since a plug-in without the array has nothing to refer to;
        // the reference belongs to the parsed report.
        return plugin["controls"].getArray()->getReference (index);
    }
}

// Shares one set of probe runs between the tests. The set-up of the suite fills the static members
// once, SetUp checks before each test that the probes succeeded, and the tests then read the run
// folders and write their own reports, catalogues and damaged copies beside them. A test must
// leave the run folders as they are, because later tests compare the same ones; those that need
// another content copy first.
class CompareRuns : public ::testing::Test
{
protected:
    // Static because googletest makes a new fixture object for each test, while the runs have to
    // last for the whole suite.
    static inline juce::File workFolder;
    static inline std::map<juce::String, juce::File> runs; // by name: a, b, c, the variants, zam1, zam2
    // Kept so that SetUp can show the output of a probe that failed, at the test that would have
    // used its folder.
    static inline std::map<juce::String, ToolRun> probeRuns;

    // Builds the list of jobs, runs them on threads and returns when the last one has ended.
    // Failures are stored rather than asserted here.
    static void SetUpTestSuite()
    {
        workFolder = freshPath ("compare");
        workFolder.createDirectory();

        // The same bundle three times: a and b are the pair compared as before and after, and c is
        // a further run of the same build, which --same-build needs to tell what moves by itself.
        std::vector<std::pair<juce::String, juce::File>> plugins {
            { "a", fixtureBundle ("BrelvanaExample") },
            { "b", fixtureBundle ("BrelvanaExample") },
            { "c", fixtureBundle ("BrelvanaExample") },
        };

        // The bundle carries a prefix that the run's name lacks: "modeHidden" is the run of the
        // bundle "example-modeHidden".
        for (const auto* variant : { "voicesLower", "boostOnText", "modeHidden", "hotDrawnRed" })
            plugins.push_back ({ variant, fixtureBundle (juce::String ("example-") + variant) });

        if (zamComp.exists())
            for (const auto* name : { "zam1", "zam2" })
                plugins.push_back ({ name, zamComp });

        // All at once: each waits on its editor far more than it computes.
        std::mutex lock;
        // Index of the next job to hand out. The workers share it, so it is read and raised under
        // the lock.
        size_t next = 0;
        std::vector<std::thread> workers;

        // As many workers as jobs: 3 runs of the example and 4 variants make 7, or 9 with the two
        // ZAM runs. A worker that finishes early asks for another job and leaves when the list is
        // used up.
        for (size_t w = 0; w < plugins.size(); ++w)
            workers.emplace_back ([&]
            {
                for (;;)
                {
                    // A copy, taken under the lock and used after it is released.
                    std::pair<juce::String, juce::File> job;
                    {
                        const std::lock_guard<std::mutex> hold (lock);

                        // Checked under the same lock as the increment below; otherwise two
                        // workers could both see one job left, and the second would read past the
                        // end of the list.
                        if (next == plugins.size())
                            return;

                        job = plugins[next++];
                    }

                    const auto folder = workFolder.getChildFile (job.first);
                    // Runs without the lock. Holding it here would make the probes wait for each
                    // other and run one after another.
                    const auto ran = runTool ({ job.second.getFullPathName(), folder.getFullPathName(), "4" });
                    // Inserting into a std::map from several threads at once is a data race, so
                    // the two results are stored under the lock.
                    const std::lock_guard<std::mutex> hold (lock);
                    runs[job.first] = folder;
                    probeRuns[job.first] = ran;
                }
            });

        // The workers use the list, the index and the lock of this function by reference, so it
        // must not return before they end. After the joins the maps no longer change, which lets
        // the tests read them without a lock.
        for (auto& worker : workers)
            worker.join();
    }

    // The reports, catalogues and damaged demos are made inside the same folder, so this one call
    // removes them together with the runs.
    static void TearDownTestSuite() { workFolder.deleteRecursively(); }

    // A fatal failure in SetUp makes googletest skip the body of the test. One probe that failed
    // therefore stops each test of the suite, including those that do not use its folder, and the
    // message names the run.
    void SetUp() override
    {
        for (const auto& [name, ran] : probeRuns)
            ASSERT_EQ (ran.exitCode, 0) << name << ": " << ran.output;
    }

    // Uses at, not the index operator: an unknown name throws, where the operator would add an
    // empty entry and hand the tool an empty path.
    static juce::String path (const juce::String& run) { return runs.at (run).getFullPathName(); }

    // Gives the path and creates nothing. The prefix keeps a report apart from a run of the same
    // name: the variant voicesLower has its run in "voicesLower" and its report in
    // "report-voicesLower".
    static juce::File reportFolder (const juce::String& name) { return workFolder.getChildFile ("report-" + name); }
};

// Sets the base line for the others. The tests rely on three exit codes: 0 when nothing that
// counts differs, 1 when something does, 2 when the input is refused.
TEST_F (CompareRuns, TwoRunsOfTheExampleDifferOnlyInItsMeterWhichDoesNotCount)
{
    const auto c = compare ({ path ("a"), path ("b") }, reportFolder ("ab"));
    EXPECT_EQ (c.run.exitCode, 0) << c.run.output;
    EXPECT_TRUE (c.run.output.contains ("Brelvana Example: unchanged")) << c.run.output;
    EXPECT_EQ (c.report["outcome"].toString(), "same");

    const auto& plugin = onlyPlugin (c);
    EXPECT_EQ (changedControls (plugin), "");
    // The example has seven controls in the report. Its variants change or remove one, and the
    // tests on them expect the other six here.
    EXPECT_EQ ((int) plugin["controlsUnchanged"], 7);
    // The meter moves on its own: the base images differ there, and only there.
    EXPECT_GT ((int) plugin["base"]["pixels"], 0);
    // The difference is reported but does not count, which is why the exit code above is 0 even
    // though pixels differ.
    EXPECT_FALSE ((bool) plugin["base"]["counts"]);
    expectBaseDifferencesWithin (plugin, { meter });
}

TEST_F (CompareRuns, StrictCountsTheBaseImageAndNamesOnlyTheMeter)
{
    // The same two runs as in the test before, so the option alone turns the exit code from 0 into
    // 1.
    const auto c = compare ({ path ("a"), path ("b"), "--strict" }, reportFolder ("ab-strict"));
    EXPECT_EQ (c.run.exitCode, 1) << c.run.output;
    EXPECT_TRUE (c.run.output.contains ("Brelvana Example: base image changed")) << c.run.output;

    const auto& plugin = onlyPlugin (c);
    EXPECT_EQ (changedControls (plugin), "");
    EXPECT_TRUE ((bool) plugin["base"]["counts"]);
    // Fatal, because the box and the areas read below mean nothing without a difference.
    ASSERT_GT ((int) plugin["base"]["pixels"], 0);
    // The overall box has to lie within the meter itself, without a margin, while the areas below
    // get the 7 pixels that their grid of cells needs.
    EXPECT_TRUE (meter.contains (rectOf (plugin["base"]["box"]))) << juce::JSON::toString (plugin["base"], true);

    // The margin alone would also accept an area that lies just beside the meter, so each area
    // must touch the meter as well.
    for (const auto& area : *plugin["base"]["areas"].getArray())
        EXPECT_TRUE (area.isObject() && rectOf (area).intersects (meter) && meter.expanded (7).contains (rectOf (area)))
            << juce::JSON::toString (area, true);
}

TEST_F (CompareRuns, ASecondRunOfTheBeforeBuildTellsTheMeterIsAnimation)
{
    // The strict comparison again, with a third run of the same build. The expected exit code goes
    // back from 1 to 0, because the meter's pixels are now found under "animatedPixels" and no
    // longer under "pixels".
    const auto c = compare ({ path ("a"), path ("b"), "--strict", "--same-build", path ("c") }, reportFolder ("ab-same"));
    EXPECT_EQ (c.run.exitCode, 0) << c.run.output;

    const auto& plugin = onlyPlugin (c);
    EXPECT_EQ ((int) plugin["base"]["pixels"], 0) << juce::JSON::toString (plugin["base"], true);
    EXPECT_GT ((int) plugin["base"]["animatedPixels"], 0);
    // Fatal, because the loop below dereferences the array pointer, which is null for anything
    // else.
    ASSERT_TRUE (plugin["animatedAreas"].isArray());

    for (const auto& area : *plugin["animatedAreas"].getArray())
        EXPECT_TRUE (meter.expanded (7).contains (rectOf (area))) << juce::JSON::toString (area, true);
}

// Each variant of the example differs from it in one planted way: the comparison reports that,
// and nothing else but the meter, which never counts.
TEST_F (CompareRuns, EachVariantShowsExactlyItsPlantedDifference)
{
    // One variant with what its report must say. The loop below does the checks common to the
    // variants, and check does those special to one.
    struct Case
    {
        const char* variant;
        // The exact text changedControls must give, so a further control in the report fails the
        // case.
        const char* controls;
        // Called when the list of controls is as expected, so it may take the control at index 0
        // for the planted one.
        std::function<void (const juce::var& plugin)> check;
        // Where the base image may differ. The meter is in each list, since it moves between any
        // two runs.
        std::initializer_list<Rect> baseBoxes;
    };

    const Case cases[] = {
        { "voicesLower", "Voices changed",
          [] (const juce::var& plugin)
          {
              // A pure move: the texts stay equal, and the one part differs in its pictures. The
              // sizes are asserted before elements are read or looped over, so an empty list
              // cannot pass unnoticed.
              const auto& voices = control (plugin, 0);
              EXPECT_EQ (voices["texts"].size(), 0);
              ASSERT_EQ (voices["parts"].size(), 1);
              const auto& part = voices["parts"][0];
              ASSERT_GT (part["frames"].size(), 0);

              // Every frame differs, each the same picture 2 px lower.
              for (const auto& frame : *part["frames"].getArray())
              {
                  // Both facts are needed: the pixels differ, and the shift of 0 across and 2 down
                  // accounts for it.
                  EXPECT_GT ((int) frame["pixels"], 0);
                  EXPECT_EQ (frame["shift"]["x"], juce::var (0)) << juce::JSON::toString (frame, true);
                  EXPECT_EQ (frame["shift"]["y"], juce::var (2)) << juce::JSON::toString (frame, true);
                  // The old and the new picture together reach 2 pixels further down than the
                  // display. The expansion adds 2 above and below and nothing at the sides, so a
                  // sideways change would fall outside.
                  EXPECT_TRUE (voicesDisplay.expanded (0, 2).contains (rectOf (frame["box"])));
              }
          },
          // The display's own background, outside the part that its changing text makes.
          { meter, voicesDisplay.expanded (0, 2) } },
        { "boostOnText", "Boost changed",
          [] (const juce::var& plugin)
          {
              // The opposite of the case above: one frame has another text while the pictures stay
              // equal. This shows that a change of text alone is enough to list a control as
              // changed.
              const auto& boost = control (plugin, 0);
              ASSERT_EQ (boost["texts"].size(), 1);
              EXPECT_EQ (boost["texts"][0]["frame"], juce::var (1));
              EXPECT_EQ (boost["texts"][0]["before"].toString(), "On");
              EXPECT_EQ (boost["texts"][0]["after"].toString(), "Engaged");

              for (const auto& part : *boost["parts"].getArray())
              {
                  // "change" speaks of the part and "frames" lists its differing pictures, so both
                  // are checked. In the hotDrawnRed case the part is "same" as well, but with one
                  // frame listed.
                  EXPECT_EQ (part["change"].toString(), "same");
                  EXPECT_EQ (part["frames"].size(), 0);
              }
          },
          { meter } },
        { "modeHidden", "Mode removed",
          [] (const juce::var& plugin)
          {
              // A removed control has no index in the after run, so that member is void, while its
              // box from the before run is still reported.
              const auto& mode = control (plugin, 0);
              EXPECT_TRUE (mode["index"]["after"].isVoid());
              ASSERT_EQ (mode["parts"].size(), 1);
              // The part's box has to cover the selector, apart from 2 pixels at the left and the
              // right that reduced takes off.
              EXPECT_TRUE (rectOf (mode["parts"][0]["box"]["before"]).contains (toRect (example_layout::modeSelector).reduced (2, 0)));
          },
          { meter } },
        { "hotDrawnRed", "Mode changed",
          [] (const juce::var& plugin)
          {
              // One frame alone differs, and in colour rather than in place. Frames count from 0,
              // so frame 2 is the third, the one that lights the third segment.
              const auto& mode = control (plugin, 0);
              EXPECT_EQ (mode["texts"].size(), 0);
              ASSERT_EQ (mode["parts"].size(), 1);
              const auto& part = mode["parts"][0];
              EXPECT_EQ (part["change"].toString(), "same");
              ASSERT_EQ (part["frames"].size(), 1);
              const auto& frame = part["frames"][0];
              EXPECT_EQ (frame["frame"], juce::var (2));
              // No move turns one colour into another, so no shift is reported, unlike in the
              // voicesLower case.
              EXPECT_TRUE (frame["shift"].isVoid());
              // The third segment of the selector, lit in another colour.
              const auto selector = toRect (example_layout::modeSelector);
              // Trims two thirds off the left and keeps the last segment. A selector 90 wide would
              // lose 60 and leave the right 30, and the differing box has to lie in there.
              EXPECT_TRUE (selector.withTrimmedLeft (2 * selector.getWidth() / 3).contains (rectOf (frame["box"])))
                  << juce::JSON::toString (frame, true);
          },
          { meter } },
    };

    for (const auto& c : cases)
    {
        // Adds the variant's name to the failures of this round, including those raised inside
        // check and the helpers.
        SCOPED_TRACE (c.variant);
        // Run a is the before side for each variant, so "removed" means that the variant lacks the
        // control.
        const auto compared = compare ({ path ("a"), path (c.variant) }, reportFolder (c.variant));
        EXPECT_EQ (compared.run.exitCode, 1) << compared.run.output;
        EXPECT_TRUE (compared.run.output.contains ("Brelvana Example: 1 control changed")) << compared.run.output;

        const auto& plugin = onlyPlugin (compared);
        EXPECT_EQ (changedControls (plugin), c.controls);
        // Seven controls in the example less the one that was planted.
        EXPECT_EQ ((int) plugin["controlsUnchanged"], 6);
        EXPECT_FALSE ((bool) plugin["sizeChanged"]);
        EXPECT_FALSE ((bool) plugin["nameChanged"]);
        EXPECT_FALSE ((bool) plugin["base"]["counts"]);
        expectBaseDifferencesWithin (plugin, c.baseBoxes);

        // The checks index the first control and its parts as those of the expected one. With
        // another list they would report misleading failures or read an entry that is not there.
        if (changedControls (plugin) == c.controls)
            c.check (plugin);

        // The page shows the control that changed, with its pictures.
        const auto html = compared.folder.getChildFile ("report.html").loadFileAsString();
        // The tag after the name marks where it ends, so a longer name that starts with the same
        // letters does not match.
        EXPECT_TRUE (html.contains ("<h3>" + control (plugin, 0)["name"].toString() + " <span"));
    }
}

TEST_F (CompareRuns, TwoRunsOfAZamPlugInGiveNoDifference)
{
    // Must come before the first use of path: without the plug-in the map has no zam1, and at
    // would throw.
    if (! zamComp.exists())
        GTEST_SKIP() << "zam-plugins is not installed";

    const auto c = compare ({ path ("zam1"), path ("zam2") }, reportFolder ("zam"));
    EXPECT_EQ (c.run.exitCode, 0) << c.run.output;
    const auto& plugin = onlyPlugin (c);
    EXPECT_EQ (changedControls (plugin), "");
    // Guards against a report that found no controls, which would also show no change and exit
    // with 0.
    EXPECT_GT ((int) plugin["controlsUnchanged"], 0);
}

// Two catalogues made of the runs: plug-ins matched by folder, one changed, one gone, one new, and
// one whose runs failed on both sides.
TEST_F (CompareRuns, CataloguesAreComparedPlugInByPlugIn)
{
    // Makes a catalogue folder from pairs of folder name and run. An empty run name stands for a
    // failed run: it is listed in the catalogue, but no demo is copied for it.
    const auto makeCatalogue = [&] (const juce::String& name, const std::vector<std::pair<juce::String, juce::String>>& folders)
    {
        const auto catalogue = workFolder.getChildFile (name);
        catalogue.createDirectory();
        juce::StringArray entries;

        for (const auto& [folder, run] : folders)
        {
            if (run.isNotEmpty())
                runs.at (run).copyDirectoryTo (catalogue.getChildFile (folder));

            // The pair { "Example", "a" } becomes an entry with the name and folder "Example" and
            // the status "completed". The text is joined by hand without escaping, so folder names
            // must contain no quotes or backslashes.
            entries.add ("{\"name\": \"" + folder + "\", \"folder\": \"" + folder + "\", \"status\": \""
                         + (run.isNotEmpty() ? "completed" : "failed") + "\"}");
        }

        catalogue.getChildFile ("catalogue.json")
            .replaceWithText ("{\"format\": \"brelvana-catalogue-v1\", \"runs\": [" + entries.joinIntoString (", ") + "]}\n");
        return catalogue.getFullPathName();
    };

    // Folder names pair the plug-ins, not the runs behind them. Example is a against hotDrawnRed,
    // Same is b against c, Gone stands on the before side alone and New on the after side alone.
    const auto before = makeCatalogue ("catalogue-before", { { "Example", "a" }, { "Gone", "b" }, { "Same", "b" }, { "Broken", "" } });
    const auto after = makeCatalogue ("catalogue-after", { { "Example", "hotDrawnRed" }, { "Same", "c" }, { "New", "c" }, { "Broken", "" } });

    const auto c = compare ({ before, after }, reportFolder ("catalogues"));
    EXPECT_EQ (c.run.exitCode, 1) << c.run.output;
    EXPECT_EQ (c.report["kind"].toString(), "catalogues");

    // Keyed by folder, so the order of the plug-ins in the report does not matter.
    std::map<juce::String, juce::String> labels;

    for (const auto& plugin : *c.report["plugins"].getArray())
        labels[plugin["folder"].toString()] = plugin["label"].toString();

    const std::map<juce::String, juce::String> expected {
        { "Broken", "not compared" }, { "Example", "1 control changed" }, { "Gone", "gone" }, { "New", "new" }, { "Same", "unchanged" },
    };
    // Comparing whole maps also catches a plug-in that is missing from the report or one too many
    // in it.
    EXPECT_EQ (labels, expected);

    for (const auto& line : { "Example: 1 control changed", "Gone: gone", "New: new", "Same: unchanged", "Broken: not compared" })
        EXPECT_TRUE (c.run.output.contains (line)) << line << "\n" << c.run.output;
}

// brelvana-catalogue --compare, end to end: a previous catalogue made of two runs (the example and
// its variant without the Mode selector), then a new one of the example and the pattern fixture.
TEST_F (CompareRuns, TheCatalogueComparesItsRunsWithAPreviousCatalogue)
{
    // The folder names have to be those the catalogue command gives its own runs, since plug-ins
    // are matched by folder. BrelvanaExample finds its partner that way, and example-modeHidden
    // has none in the new catalogue.
    const auto previous = workFolder.getChildFile ("previous-catalogue");
    previous.createDirectory();
    runs.at ("a").copyDirectoryTo (previous.getChildFile ("BrelvanaExample"));
    runs.at ("modeHidden").copyDirectoryTo (previous.getChildFile ("example-modeHidden"));
    previous.getChildFile ("catalogue.json").replaceWithText (
        R"({"format": "brelvana-catalogue-v1", "runs": [{"name": "BrelvanaExample", "folder": "BrelvanaExample", "status": "completed"},)"
        R"( {"name": "example-modeHidden", "folder": "example-modeHidden", "status": "completed"}]})");

    // Also used at the end of the test, where it is a finished catalogue that --compare must not
    // accept for a run into the same folder.
    const auto output = workFolder.getChildFile ("new-catalogue");
    const auto ran = runProgram (BRELVANA_CATALOGUE_PATH, { fixtureBundle ("BrelvanaExample").getFullPathName(),
                                                            fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName(),
                                                            "--frames", "4", "--compare", previous.getFullPathName() }, true);
    // Success although one plug-in is gone and another is new: here the differences are told in
    // the output, the report and the gallery, not in the exit code.
    EXPECT_EQ (ran.exitCode, 0) << ran.output;
    const auto reportPage = output.getChildFile ("comparison").getChildFile ("report.html");
    EXPECT_TRUE (ran.output.contains ("comparison: " + reportPage.getFullPathName() + "\n")) << ran.output;
    EXPECT_TRUE (reportPage.existsAsFile());

    const auto report = juce::JSON::parse (output.getChildFile ("comparison").getChildFile ("report.json").loadFileAsString());
    EXPECT_EQ (report["kind"].toString(), "catalogues");
    // The labels are checked against the expected ones, and the anchors serve to build the links
    // looked for in the gallery.
    std::map<juce::String, juce::String> labels, anchors;

    if (const auto* plugins = report["plugins"].getArray())
        for (const auto& plugin : *plugins)
        {
            labels[plugin["folder"].toString()] = plugin["label"].toString();
            anchors[plugin["folder"].toString()] = plugin["anchor"].toString();
        }

    const std::map<juce::String, juce::String> expected {
        { "BrelvanaExample", "unchanged" }, { "example-modeHidden", "gone" }, { "fixture-pattern", "new" },
    };
    EXPECT_EQ (labels, expected);

    // Each card says it and links to the plug-in's part of the report; the gone one is listed.
    const auto gallery = output.getChildFile ("index.html").loadFileAsString();

    // The link's text is the label, except for the plug-in that is gone, which appears under its
    // folder name. So fixture-pattern is linked as "new" and example-modeHidden by its name.
    for (const auto& [folder, label] : expected)
        EXPECT_TRUE (gallery.contains ("<a href=\"comparison/report.html#" + anchors[folder] + "\">"
                                       + (label == "gone" ? folder : label) + "</a>"))
            << folder << "\n" << gallery;

    const auto catalogue = juce::JSON::parse (output.getChildFile ("catalogue.json").loadFileAsString());
    EXPECT_EQ (catalogue["comparedWith"].toString(), previous.getFullPathName());

    // The label is stored with each run of the new catalogue too, and must agree with the report.
    for (const auto& run : *catalogue["runs"].getArray())
        EXPECT_EQ (run["comparison"].toString(), expected.at (run["folder"].toString()));

    // A previous catalogue that is the output folder itself, or no catalogue: refused before any run.
    for (const auto& [compareWith, message] : { std::make_pair (output, juce::String ("--compare names the output folder itself")),
                                                std::make_pair (runs.at ("a"), juce::String ("holds no catalogue.json")) })
    {
        // The same command with a --compare it has to refuse. The missing "started " in the output
        // shows that the refusal came before a plug-in was run.
        const auto refused = runProgram (BRELVANA_CATALOGUE_PATH, { fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName(),
                                                                    "--compare", compareWith.getFullPathName() }, true);
        EXPECT_EQ (refused.exitCode, 2) << refused.output;
        EXPECT_TRUE (refused.output.contains (message)) << refused.output;
        EXPECT_FALSE (refused.output.contains ("started ")) << refused.output;
    }
}

// Inputs the tool cannot use: exit code 2, one line that says why, the usage line, no report.
TEST_F (CompareRuns, InputsItCannotUseAreRefusedWithAClearLine)
{
    // Holds one folder or file for each kind of unusable input, apart from the shared runs.
    const auto bad = workFolder.getChildFile ("bad");
    bad.createDirectory();
    const auto empty = bad.getChildFile ("empty");
    empty.createDirectory();
    // Valid JSON with the wrong format name, so that the format is what gets refused and not the
    // syntax.
    const auto otherFormat = bad.getChildFile ("other-format");
    otherFormat.createDirectory();
    otherFormat.getChildFile ("demo.json").replaceWithText (R"({"format": "brelvana-demo-v2", "width": 10})");
    // Cut off after the colon, so the parser itself fails.
    const auto notJson = bad.getChildFile ("not-json");
    notJson.createDirectory();
    notJson.getChildFile ("demo.json").replaceWithText ("{\"format\": ");
    // Lists a completed run X whose folder does not exist. It serves as a catalogue where a demo
    // is expected, and as one whose demo is missing.
    const auto catalogue = bad.getChildFile ("catalogue");
    catalogue.createDirectory();
    catalogue.getChildFile ("catalogue.json")
        .replaceWithText (R"({"format": "brelvana-catalogue-v1", "runs": [{"name": "X", "folder": "X", "status": "completed"}]})");
    // A plain file, used as an input folder and later as the parent of a report folder.
    const auto fileInTheWay = bad.getChildFile ("a-file");
    fileInTheWay.replaceWithText ("x");

    struct Case
    {
        // Names the case in failures and also its report folder, so it must differ from case to
        // case.
        const char* what;
        juce::StringArray arguments; // the report folder is added third when there are two or more
        // What follows "brelvana-compare: " at the very start of the output. More text may come
        // after it.
        juce::String message;
    };

    const auto demo = path ("a");
    const Case cases[] = {
        { "too few", { demo }, "expected three folders: <before> <after> <report folder>" },
        { "unknown option", { demo, demo, "--fast" }, "unknown option --fast" },
        { "same build without folder", { demo, demo, "--same-build" }, "--same-build needs a folder" },
        { "missing folder", { bad.getChildFile ("nowhere").getFullPathName(), demo },
          bad.getChildFile ("nowhere").getFullPathName() + " does not exist" },
        { "a file", { demo, fileInTheWay.getFullPathName() }, fileInTheWay.getFullPathName() + " is not a folder" },
        { "empty folder", { demo, empty.getFullPathName() }, empty.getFullPathName() + " holds neither demo.json nor catalogue.json" },
        { "another format", { otherFormat.getFullPathName(), demo },
          otherFormat.getChildFile ("demo.json").getFullPathName()
              + " is not a demo of format brelvana-demo-v1 (its format: \"brelvana-demo-v2\")" },
        { "not JSON", { demo, notJson.getFullPathName() }, notJson.getChildFile ("demo.json").getFullPathName() + " is not a JSON document" },
        { "catalogue and demo", { catalogue.getFullPathName(), demo },
          catalogue.getFullPathName() + " is a catalogue and " + demo + " is a single demo: compare two demos or two catalogues" },
        { "same build of another kind", { demo, demo, "--same-build", catalogue.getFullPathName() },
          "--same-build " + catalogue.getFullPathName() + " is a catalogue, but " + demo + " is a single demo" },
        { "a catalogue's demo missing", { catalogue.getFullPathName(), catalogue.getFullPathName() },
          catalogue.getChildFile ("X").getChildFile ("demo.json").getFullPathName() + " is missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A path of its own for each case, so that finding nothing there at the end says something
        // about this run alone.
        const auto report = bad.getChildFile (juce::String ("report ") + c.what);
        juce::StringArray arguments (c.arguments);

        // With a single argument nothing is added, which keeps the "too few" case at one folder.
        if (arguments.size() >= 2)
            arguments.insert (2, report.getFullPathName());

        const auto run = runProgram (BRELVANA_COMPARE_PATH, arguments, true);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.startsWith ("brelvana-compare: " + c.message)) << run.output;
        EXPECT_TRUE (run.output.contains ("usage: brelvana-compare <before> <after> <report folder>")) << run.output;
        // A refusal must not leave an empty or half-made report folder behind.
        EXPECT_FALSE (report.exists());
    }

    // A report folder that cannot be made.
    const auto run = runProgram (BRELVANA_COMPARE_PATH, { demo, demo, fileInTheWay.getChildFile ("report").getFullPathName() }, true);
    // The path leads through a plain file, so the folder cannot be created whatever rights the
    // user has.
    EXPECT_EQ (run.exitCode, 2) << run.output;
    EXPECT_TRUE (run.output.startsWith ("brelvana-compare: cannot write " + fileInTheWay.getChildFile ("report").getFullPathName()))
        << run.output;
}

namespace
{
    // The CRC-32 that PNG chunks use, computed bit by bit without a table. The register starts
    // with all bits set and is inverted at the end. For the four letters IEND with no body it
    // gives 0xae426082, the last four bytes of an ordinary PNG.
    std::uint32_t pngCrc (const std::uint8_t* data, size_t size)
    {
        std::uint32_t c = 0xffffffffu;

        for (size_t i = 0; i < size; ++i)
        {
            c ^= data[i];

            // Eight steps per byte, lowest bit first: shift right, and mix in the reversed
            // polynomial when the bit that falls out was 1.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }

        return c ^ 0xffffffffu;
    }

    // The form in which a demo holds its pictures. bytesOfUri undoes it.
    juce::String pngUri (const juce::MemoryBlock& png)
    {
        return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getSize());
    }

    // Decodes what follows the first comma, without looking at the prefix. It uses the Base64
    // class because MemoryBlock's own base64 functions have a format of their own. The test that
    // calls it asserts the size of the result.
    juce::MemoryBlock bytesOfUri (const juce::String& uri)
    {
        juce::MemoryOutputStream png;
        juce::Base64::convertFromBase64 (png, uri.fromFirstOccurrenceOf (",", false, false));
        return png.getMemoryBlock();
    }

    // A PNG header of any size, its CRC right, followed by `data` bytes of image data: what a
    // tiny file can claim.
    juce::MemoryBlock pngClaiming (std::uint32_t width, std::uint32_t height, size_t data)
    {
        juce::MemoryOutputStream png;
        // Writes one chunk: length, type, body, CRC. The length counts the body alone while the
        // CRC covers type and body, so those two are gathered in a buffer first.
        const auto chunk = [&png] (const char* type, const juce::MemoryBlock& body)
        {
            juce::MemoryOutputStream typed;
            typed.write (type, 4);
            typed.write (body.getData(), body.getSize());
            png.writeIntBigEndian ((int) body.getSize());
            png.write (typed.getData(), typed.getDataSize());
            png.writeIntBigEndian ((int) pngCrc (static_cast<const std::uint8_t*> (typed.getData()), typed.getDataSize()));
        };

        png.write ("\x89PNG\r\n\x1a\n", 8);
        juce::MemoryOutputStream header;
        header.writeIntBigEndian ((int) width);
        header.writeIntBigEndian ((int) height);
        // Completes the 13 bytes of the header after width and height: 8 bits a channel, colour
        // type 2 for RGB, and 0 for compression, filter and interlace. The explicit length is
        // needed because the text holds zero bytes.
        header.write ("\x08\x02\x00\x00\x00", 5);
        chunk ("IHDR", header.getMemoryBlock());
        // Zero bytes, not a compressed picture. The refusal expected for it has to come from the
        // size in the header, before any decoding.
        chunk ("IDAT", juce::MemoryBlock (data, true));
        chunk ("IEND", {});
        return png.getMemoryBlock();
    }

    // The compare run as a user would meet it, its address space limited so that a picture
    // decoded whole, or any unbounded growth, fails the run. Instrumented builds reserve far more
    // address space than that for their shadow memory, and run without the limit.
    ProgramRun compareWithin (juce::int64 bytes, const juce::StringArray& arguments)
    {
       #if defined (__SANITIZE_ADDRESS__)
        // GCC announces AddressSanitizer with this macro, while Clang answers through
        // __has_feature, so both are asked.
        const bool instrumented = true;
       #elif defined (__has_feature)
        const bool instrumented = __has_feature (address_sanitizer);
       #else
        const bool instrumented = false;
       #endif

        if (instrumented)
            return runProgram (BRELVANA_COMPARE_PATH, arguments, true);

        // prlimit sets the limit and then starts the tool. The "--" ends its own options, so that
        // what follows is passed on untouched.
        juce::StringArray limited { "--as=" + juce::String (bytes), "--", BRELVANA_COMPARE_PATH };
        limited.addArray (arguments);
        return runProgram ("/usr/bin/prlimit", limited, true);
    }
}

// Damaged and oversized demos, each made from a real one: every one is refused with exit code 2
// and a line that names the file and what is wrong, within 1 GB of address space, and fast.
TEST_F (CompareRuns, DamagedAndOversizedDemosAreRefusedWithAClearLine)
{
    const auto real = juce::JSON::parse (runs.at ("a").getChildFile ("demo.json").loadFileAsString());
    ASSERT_TRUE (real.isObject());

    // Copying a juce::var shares the object behind it. Writing the demo out and parsing it again
    // gives a separate one, so the change of one case does not reach the next.
    const auto copyOf = [&real] { return juce::JSON::parse (juce::JSON::toString (real, true)); };
    // Returns a var that shares the control's object with the demo. Setting a property through it
    // therefore changes the demo itself, and firstPart below works the same way.
    const auto firstControl = [] (const juce::var& demo) -> juce::var { return demo["controls"][0]; };
    const auto firstPart = [&] (const juce::var& demo) -> juce::var { return firstControl (demo)["parts"][0]; };
    const auto strip = bytesOfUri (firstPart (real)["sprite"].toString());
    // The cases below cut this strip in half and change a byte 20 from its end, so it has to be
    // long enough for both.
    ASSERT_GT (strip.getSize(), 100u);
    const int width = real["width"], height = real["height"];
    const auto controlName = firstControl (real)["name"].toString();

    struct Case
    {
        const char* what;
        // Builds the text when its case runs, so that the big documents do not all sit in memory
        // together.
        std::function<juce::String()> text; // the demo.json
        juce::String problem;              // what the line says after the file's path
    };

    // Wraps a change to the demo into a function that makes a fresh copy, changes it and returns
    // its text. The change is captured by value since the parameter is gone when the function
    // runs; copyOf lasts as long as the test and can be captured by reference.
    const auto withMember = [&] (std::function<void (juce::var&)> change)
    {
        return [&copyOf, change]
        {
            auto demo = copyOf();
            change (demo);
            return juce::JSON::toString (demo, true);
        };
    };

    const auto setSprite = [&] (const juce::String& uri)
    {
        return withMember ([&firstPart, uri] (juce::var& d) { firstPart (d).getDynamicObject()->setProperty ("sprite", uri); });
    };

    // Takes the block by value, so shortening it leaves the original strip whole for the other
    // cases.
    const auto strippedOf = [] (juce::MemoryBlock png, size_t keep) { png.setSize (keep); return png; };
    auto badCrc = strip;
    // A PNG ends with the 12 bytes of its IEND chunk, and the 4 before those are the CRC of the
    // data chunk. Counting 20 from the end lands 4 bytes before that CRC, so the data changes
    // while the stored CRC stays.
    static_cast<char*> (badCrc.getData())[strip.getSize() - 20] ^= 0x5a; // inside the image data

    // Base64 turns 3 bytes into 4 characters: 37,500,000 bytes give the 50,000,000 characters the
    // case is named after.
    juce::MemoryBlock noise (50 * 1000 * 1000 / 4 * 3);
    // A fixed seed, so the test uses the same bytes each time.
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    const auto noiseUri = pngUri (noise);

    // Controls and parts count from 1 in the messages, while the code above takes them at index 0.
    const auto part = "control 1 \"" + controlName + "\" part 1: its strip ";

    // Each problem is the start of what follows the path, so it may stop before details. The 30000
    // x 30000 picture would take 2.7 GB as RGB, far over the 1 GB limit, so it must be refused by
    // its header. Part boxes are fractions of the editor: 1e6 divided by the width stands for a
    // million pixels.
    const Case cases[] = {
        { "a strip of HTML", setSprite ("data:image/png;base64," + juce::Base64::toBase64 ("<html><body>not a picture</body></html>")),
          ": " + part + "is not a PNG (no PNG signature)" },
        { "a strip cut in half", setSprite (pngUri (strippedOf (strip, strip.getSize() / 2))), ": " + part + "is a PNG cut short" },
        { "a strip with a bad CRC", setSprite (pngUri (badCrc)), ": " + part + "is a damaged PNG (bad CRC)" },
        { "a strip not in base64", setSprite ("data:image/png;base64,@@@@"), ": " + part + "is not valid base64" },
        // Put in as text: the framework's writer escapes a string character by character.
        { "50 MB of random base64", [&] { return juce::JSON::toString (real, true).replace (real["base"].toString(), noiseUri); },
          ": the base image is not a PNG (no PNG signature)" },
        { "a 30000 x 30000 picture in 1.1 MB", withMember ([] (juce::var& d)
              { d.getDynamicObject()->setProperty ("base", pngUri (pngClaiming (30000, 30000, 1100000))); }),
          ": the base image is 30000 x 30000 pixels where its place needs " + juce::String (width) + " x " + juce::String (height) },
        { "a strip of another height", withMember ([&] (juce::var& d)
              {
                  // One frame fewer than the strip was drawn for, so its height no longer fits.
                  firstControl (d).getDynamicObject()->setProperty ("frames", (int) firstControl (real)["frames"] - 1);
                  // Keeps the start within the smaller number of frames; otherwise the demo could
                  // be refused for its start and not for the strip.
                  firstControl (d).getDynamicObject()->setProperty ("start", 0);
              }),
          ": " + part + "is " },
        { "a part box of 1e6 x 1e6", withMember ([&] (juce::var& d)
              { firstPart (d).getDynamicObject()->setProperty ("w", 1e6 / width); firstPart (d).getDynamicObject()->setProperty ("h", 1e6 / height); }),
          ": control 1 \"" + controlName + "\" has a part outside the editor" },
        { "1e8 frames", withMember ([&] (juce::var& d) { firstControl (d).getDynamicObject()->setProperty ("frames", 100000000); }),
          ": control 1 \"" + controlName + "\" has 100000000 frames, more than the 32 the probe writes" },
        { "a start past the frames", withMember ([&] (juce::var& d) { firstControl (d).getDynamicObject()->setProperty ("start", 40); }),
          ": control 1 \"" + controlName + "\" starts at no frame of its " },
        { "a 50000 x 50000 editor", withMember ([] (juce::var& d)
              { d.getDynamicObject()->setProperty ("width", 50000); d.getDynamicObject()->setProperty ("height", 50000); }),
          " gives an editor of 50000 x 50000 pixels, more than 16384 a side or 16777216 in all" },
        { "a name of 5000 characters", withMember ([&] (juce::var& d)
              { firstControl (d).getDynamicObject()->setProperty ("name", juce::String::repeatedString ("n", 5000)); }),
          ": control 1 has a name longer than 1024 characters" },
        { "JSON nested 100000 deep", [&]
              { return juce::JSON::toString (real, true).replaceFirstOccurrenceOf ("{", "{\"deep\": " + juce::String::repeatedString ("[", 100000)
                                                                                        + juce::String::repeatedString ("]", 100000) + ", "); },
          " nests deeper than 16 levels" },
    };

    const auto bad = workFolder.getChildFile ("damaged");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = bad.getChildFile (juce::String (c.what).replaceCharacters (" ", "-"));
        folder.createDirectory();
        const auto demoJson = folder.getChildFile ("demo.json");
        // Fatal, because a demo that was not written would be refused for another reason than the
        // one under test.
        ASSERT_TRUE (demoJson.replaceWithText (c.text()));
        const auto report = folder.getChildFile ("report");

        // The cast comes before the shift, so 1 << 30, which is 1,073,741,824 bytes, is computed
        // in 64 bits. The after side is an intact run, so the refusal can only concern the damaged
        // one.
        const auto run = compareWithin ((juce::int64) 1 << 30, { folder.getFullPathName(), path ("a"), report.getFullPathName() });
        EXPECT_EQ (run.exitCode, 2) << run.output;
        // Shows 400 characters at most, so that a failure does not print a huge output.
        EXPECT_TRUE (run.output.startsWith ("brelvana-compare: " + demoJson.getFullPathName() + c.problem)) << run.output.substring (0, 400);
        EXPECT_FALSE (report.exists());
        // Removed at once, so that the documents of many megabytes do not pile up on disk.
        folder.deleteRecursively();
    }
}

// A catalogue's run folders are looked for inside it, never by a path that leads out of it.
TEST_F (CompareRuns, RunFoldersOutsideTheCatalogueAreRefused)
{
    // A complete demo that would compare without trouble, so the place of the folder is the one
    // thing left to refuse.
    const auto outside = workFolder.getChildFile ("outside");
    runs.at ("a").copyDirectoryTo (outside);

    // Three ways out of the catalogue: a relative path that climbs, an absolute path, and a plain
    // name inside it that is a symbolic link. The last shows that looking at the text of the name
    // is not enough.
    for (const auto& folder : { juce::String ("../outside"), outside.getFullPathName(), juce::String ("linked") })
    {
        SCOPED_TRACE (folder);
        const auto catalogue = workFolder.getChildFile ("leaky-catalogue");
        // The folder is used again in each round, so a remainder of an earlier one is cleared
        // first.
        catalogue.deleteRecursively();
        catalogue.createDirectory();

        // Fatal if the link cannot be made, because the folder would then be merely missing.
        if (folder == "linked")
            ASSERT_TRUE (outside.createSymbolicLink (catalogue.getChildFile ("linked"), true));

        const auto json = catalogue.getChildFile ("catalogue.json");
        // The folder name goes through the JSON writer, which adds the quotes and escapes what
        // needs it.
        json.replaceWithText ("{\"format\": \"brelvana-catalogue-v1\", \"runs\": [{\"name\": \"X\", \"folder\": "
                              + juce::JSON::toString (folder) + ", \"status\": \"completed\"}]}");

        const auto report = workFolder.getChildFile ("leaky-report");
        // The same catalogue on both sides, so the message names this file whichever side is read
        // first.
        const auto run = compareWithin ((juce::int64) 1 << 30, { catalogue.getFullPathName(), catalogue.getFullPathName(), report.getFullPathName() });
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.startsWith ("brelvana-compare: " + json.getFullPathName() + " names a run folder outside the catalogue: \""
                                            + folder + "\"")) << run.output;
        EXPECT_FALSE (report.exists());
        catalogue.deleteRecursively();
    }
}
