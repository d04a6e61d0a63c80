// Every photograph shows the value it is labelled with, also when the editor repaints late. The
// framework's own generic editor notices a parameter on a timer that slows to 250 ms once idle,
// so it shows a change well after the run's usual wait; a machine whose cores are all busy makes
// any editor late. The truth is the same plug-in probed with every wait three times as long. An
// editor that keeps up but shows few of its parameters gets its truth as well.

#include "e2e/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace
{
    // Busy loops, two per core, for as long as one lives and never past a bound of its own.
    class CpuStress
    {
    public:
        CpuStress()
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes (3);
            const unsigned count = 2 * std::max (1u, std::thread::hardware_concurrency());

            for (unsigned i = 0; i < count; ++i)
                threads.emplace_back ([this, until] {
                    volatile unsigned spin = 0;

                    while (! stopping && std::chrono::steady_clock::now() < until)
                        for (int j = 0; j < 100000; ++j)
                            spin = spin + 1;
                });
        }

        ~CpuStress()
        {
            stopping = true;

            for (auto& thread : threads)
                thread.join();
        }

    private:
        std::atomic<bool> stopping { false };
        std::vector<std::thread> threads;
    };

    struct Outcome
    {
        ToolRun run;
        juce::var demo;
    };

    Outcome probe (const std::function<ToolRun (const juce::StringArray&)>& tool, const juce::String& plugin, int frames)
    {
        const auto output = freshPath ("late");
        Outcome outcome;
        outcome.run = tool ({ fixtureBundle (plugin).getFullPathName(), output.getFullPathName(), juce::String (frames) });
        outcome.demo = readDemo (output);
        output.deleteRecursively();
        return outcome;
    }

    // Standard error too: it says when the checks' budget ended the checks.
    Outcome probeNow (const juce::String& plugin, int frames)
    {
        return probe ([] (const juce::StringArray& arguments) { return runTool (arguments, true); }, plugin, frames);
    }

    bool checksEnded (const Outcome& outcome)
    {
        return outcome.run.output.contains ("NOTE controles de redessin tardif arretes");
    }

    juce::StringArray consoleLines (const Outcome& outcome)
    {
        juce::StringArray lines;

        for (const auto& line : outcome.run.lines)
            if (line.startsWith ("PROGRESSION ") || line.startsWith ("RESULTAT ") || line.startsWith ("  "))
                lines.add (line);

        return lines;
    }

    Outcome probeSlowly (const juce::String& plugin, int frames)
    {
        return probe ([] (const juce::StringArray& arguments) { return runSlowTool (3, arguments); }, plugin, frames);
    }

    // An editor that keeps up: twice the waits make its reference.
    Outcome probeTwiceAsSlowly (const juce::String& plugin, int frames)
    {
        return probe ([] (const juce::StringArray& arguments) { return runSlowTool (2, arguments); }, plugin, frames);
    }

    // Where two documents' controls part: every member of every control, sprites by their bytes.
    juce::String controlDifferences (const juce::var& expected, const juce::var& actual)
    {
        const auto* expectedControls = expected["controls"].getArray();
        const auto* actualControls = actual["controls"].getArray();

        if (expectedControls == nullptr || actualControls == nullptr)
            return "a document without controls";

        juce::StringArray differences;

        for (int i = 0; i < juce::jmax (expectedControls->size(), actualControls->size()); ++i)
        {
            const auto e = (*expectedControls)[i];
            const auto a = (*actualControls)[i];
            const auto name = e["name"].toString() + "|" + a["name"].toString();

            for (const auto* member : { "name", "frames", "discrete", "start", "texts" })
                if (juce::JSON::toString (e[member], true) != juce::JSON::toString (a[member], true))
                    differences.add (name + " " + member + ": " + juce::JSON::toString (e[member], true)
                                     + " against " + juce::JSON::toString (a[member], true));

            const auto* expectedParts = e["parts"].getArray();
            const auto* actualParts = a["parts"].getArray();

            if (expectedParts == nullptr || actualParts == nullptr || expectedParts->size() != actualParts->size())
            {
                differences.add (name + " parts: another count");
                continue;
            }

            for (int p = 0; p < expectedParts->size(); ++p)
            {
                const auto& ep = expectedParts->getReference (p);
                const auto& ap = actualParts->getReference (p);

                for (const auto* member : { "x", "y", "w", "h" })
                    if ((double) ep[member] != (double) ap[member])
                        differences.add (name + " part " + juce::String (p) + " " + member + ": "
                                         + ep[member].toString() + " against " + ap[member].toString());

                if (ep["sprite"] != ap["sprite"])
                    differences.add (name + " part " + juce::String (p) + ": another sprite");
            }
        }

        return differences.joinIntoString ("\n");
    }

    // The run equals its reference. On a quiet machine the checks' budget lasts. One whose budget
    // ran out under stress (the machine too busy for the editor to keep up at the checks' price)
    // goes on as the plain series does: every control
    // it records is still the reference's, in the same place, and it may miss some.
    enum class Machine { quiet, stressed };

    void expectSameRun (const Outcome& reference, const Outcome& outcome, const juce::String& what, Machine machine)
    {
        SCOPED_TRACE (what.toStdString());
        ASSERT_EQ (reference.run.exitCode, 0) << reference.run.output;
        ASSERT_EQ (outcome.run.exitCode, 0) << outcome.run.output;
        EXPECT_EQ ((int) outcome.demo["width"], (int) reference.demo["width"]);
        EXPECT_EQ ((int) outcome.demo["height"], (int) reference.demo["height"]);

        if (machine == Machine::quiet)
            EXPECT_FALSE (checksEnded (outcome)) << outcome.run.output;

        if (! checksEnded (outcome))
        {
            EXPECT_EQ (consoleLines (outcome).joinIntoString ("\n"), consoleLines (reference).joinIntoString ("\n"));
            EXPECT_EQ (controlDifferences (reference.demo, outcome.demo), "");
            return;
        }

        std::cout << what << ": the checks' budget ran out" << std::endl;

        for (const auto& control : arrayMember (outcome.demo, "controls"))
        {
            const auto& references = arrayMember (reference.demo, "controls");
            const auto* same = std::find_if (references.begin(), references.end(), [&] (const juce::var& r) {
                return r["name"] == control["name"];
            });
            ASSERT_NE (same, references.end()) << control["name"].toString() << " is no control of the reference";

            for (const auto* member : { "frames", "discrete", "start" })
                EXPECT_EQ (juce::JSON::toString ((*same)[member], true), juce::JSON::toString (control[member], true))
                    << control["name"].toString() << " " << member;

            EXPECT_EQ (arrayMember (*same, "parts").size(), arrayMember (control, "parts").size()) << control["name"].toString();
        }
    }
}

TEST (LateRepaints, EveryRunEqualsItsSlowReferenceQuietAndUnderStress)
{
    // The references and the quiet runs side by side: all of them spend their time waiting.
    auto slow6 = std::async (std::launch::async, probeSlowly, "fixture-generic", 6);
    auto slow12 = std::async (std::launch::async, probeSlowly, "fixture-generic", 12);
    auto quiet6 = std::async (std::launch::async, probeNow, "fixture-generic", 6);
    auto quiet12 = std::async (std::launch::async, probeNow, "fixture-generic", 12);
    auto quietExample = std::async (std::launch::async, probeNow, "BrelvanaExample", 6);
    auto pagesReference = std::async (std::launch::async, probeTwiceAsSlowly, "fixture-pages", 6);
    auto pages = std::async (std::launch::async, probeNow, "fixture-pages", 6);

    const auto reference6 = slow6.get();
    const auto reference12 = slow12.get();
    const auto exampleReference = quietExample.get();

    // The generic editor shows every parameter: three with a part each, the switch with its box.
    ASSERT_EQ (reference6.run.exitCode, 0) << reference6.run.output;
    EXPECT_TRUE (reference6.run.lines.contains ("RESULTAT 4 boutons enregistres, 0 reglages sans bouton visible, "
                                                "0 ecartes (redessinent tout l'ecran), image 428x180"))
        << reference6.run.output;

    expectSameRun (reference6, quiet6.get(), "6 images, quiet", Machine::quiet);
    expectSameRun (reference12, quiet12.get(), "12 images, quiet", Machine::quiet);

    // Three parameters shown, 24 on pages the editor never shows; the third answers every text
    // question with its current value's text, and gets the texts of the values it sat at.
    const auto pagesOutcome = pages.get();
    expectSameRun (pagesReference.get(), pagesOutcome, "an editor that shows three of its parameters", Machine::quiet);
    EXPECT_TRUE (pagesOutcome.run.lines.contains ("RESULTAT 3 boutons enregistres, 24 reglages sans bouton visible, "
                                                  "0 ecartes (redessinent tout l'ecran), image 320x150"))
        << pagesOutcome.run.output;
    const auto& pagesControls = arrayMember (pagesOutcome.demo, "controls");
    ASSERT_EQ (pagesControls.size(), 3);
    EXPECT_EQ (pagesControls[2]["name"].toString(), "Legacy");
    EXPECT_EQ (juce::JSON::toString (pagesControls[2]["texts"], true), R"(["0", "2", "4", "6", "8", "10"])");

    Outcome stressed6, stressed12, stressedExample;
    {
        const CpuStress stress;
        auto run6 = std::async (std::launch::async, probeNow, "fixture-generic", 6);
        auto run12 = std::async (std::launch::async, probeNow, "fixture-generic", 12);
        auto runExample = std::async (std::launch::async, probeNow, "BrelvanaExample", 6);
        stressed6 = run6.get();
        stressed12 = run12.get();
        stressedExample = runExample.get();
    }

    expectSameRun (reference6, stressed6, "6 images, under stress", Machine::stressed);
    expectSameRun (reference12, stressed12, "12 images, under stress", Machine::stressed);
    expectSameRun (exampleReference, stressedExample, "the example, under stress", Machine::stressed);
}

// An editor that is still loading when its window opens is waited for: its base image is the
// editor painted, and the run completes.
TEST (LateRepaints, AnEditorThatPaintsLateIsWaitedFor)
{
    auto late = std::async (std::launch::async, probeNow, "fixture-latepaint", 6);
    const auto reference = probeNow ("BrelvanaExample", 6);
    const auto outcome = late.get();

    ASSERT_EQ (outcome.run.exitCode, 0) << outcome.run.output;
    EXPECT_EQ (controlDifferences (reference.demo, outcome.demo).contains ("parts: another count"), false)
        << controlDifferences (reference.demo, outcome.demo);
    EXPECT_EQ (arrayMember (outcome.demo, "controls").size(), arrayMember (reference.demo, "controls").size());
}

// Badges that start flashing after the calibration cost the run little, and no control gets one
// as its part.
TEST (LateRepaints, BadgesThatFlashOnlyAfterTheCalibrationBecomeNoPart)
{
    const auto timed = [] (const juce::String& plugin) {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto outcome = probeNow (plugin, 12);
        return std::make_pair (std::move (outcome), juce::Time::getMillisecondCounterHiRes() - start);
    };

    auto withBadges = std::async (std::launch::async, timed, "fixture-badges");
    auto without = std::async (std::launch::async, timed, "BrelvanaExample");
    const auto [badges, badgesMs] = withBadges.get();
    const auto [plain, plainMs] = without.get();

    ASSERT_EQ (badges.run.exitCode, 0) << badges.run.output;
    ASSERT_EQ (plain.run.exitCode, 0) << plain.run.output;
    EXPECT_LE (badgesMs, 1.5 * plainMs);

    // Each badge costs one watch at the value photographed, which the editor draws in time: on a
    // quiet machine the budget lasts, and with it the checks that keep the badges out. On a busy
    // one it may not, and the rest of the run is plain, badges and all.
    if (checksEnded (badges))
    {
        std::cout << "the badges' run: the checks' budget ran out" << std::endl;
        return;
    }

    const double width = badges.demo["width"], height = badges.demo["height"];

    for (const auto& control : arrayMember (badges.demo, "controls"))
        for (const auto& part : arrayMember (control, "parts"))
        {
            const juce::Rectangle<double> area ((double) part["x"] * width, (double) part["y"] * height,
                                                (double) part["w"] * width, (double) part["h"] * height);

            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE (area.intersects (juce::Rectangle<double> (200.0 + i * 150.0, 372.0, 14.0, 14.0)))
                    << control["name"].toString() << " has a part over badge " << i;
        }

    EXPECT_EQ (controlDifferences (plain.demo, badges.demo).contains ("another count"), false)
        << controlDifferences (plain.demo, badges.demo);
}
