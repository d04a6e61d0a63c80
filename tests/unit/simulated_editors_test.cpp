// The probe's timing rules against simulated editors drawn from seeds, each run in milliseconds on
// a virtual clock. For every seed the probe with its checks is held against two references: the
// plain algorithm ("plain") and the editor's own model at rest ("truth"). The invariants:
//   - the checks spend at most their share of the run's fixed waits;
//   - a kept frame is wrong only where plain's frame is wrong too, and a parameter's classification
//     and parts are truth's or plain's; no part lies over pixels that move by themselves;
//   - an editor that draws in time, and moves by itself only where the calibration sees it, gets
//     plain's document and only the extras any editor gets.
// BRELVANA_SIMULATED_EDITORS sets the number of seeds (BRELVANA_SIMULATED_FIRST_SEED the first);
// a failing seed prints itself, and once understood becomes a named row below.

#include "simulated_editor.h"

#include "host/plugin_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace brelvana;
using namespace brelvana::simulated;

namespace
{
    long long fromEnvironment (const char* name, long long fallback)
    {
        const char* text = std::getenv (name);
        return text != nullptr && *text != 0 ? std::atoll (text) : fallback;
    }

    struct SeedOutcome
    {
        std::vector<std::string> faults;
        double ratio = 1.0;
        bool budgetSpent = false;
        bool inTime = false;
        std::string extras;
        int right = 0;
        double lateShare = 0.0;
    };

    // Frames that show their value at rest, and parameters whose parts are the truth's: what the
    // checks are there to win.
    int rightCount (const EditorModel& model, const SimRun& run, const Truth& truth)
    {
        int right = 0;

        for (size_t p = 0; p < model.parameters.size(); ++p)
        {
            const auto& sweep = run.sweeps[p];
            right += sweep.regions == truth.regions[p] ? 1 : 0;

            for (int frame = 0; frame < sweep.frames.size(); ++frame)
            {
                const auto found = run.shownStates.find (sweep.frames.getReference (frame).getPixelData());
                right += found != run.shownStates.end() && ! found->second.empty()
                      && found->second[p] == restingState (model, (int) p, frameValue (frame, sweep.frames.size()))[p] ? 1 : 0;
            }
        }

        return right;
    }

    SeedOutcome runModel (const EditorModel& model, const LateRepaintChecks& checks = {})
    {
        const auto truth = truthOf (model);
        const auto plain = probeSimulated (model, plainChecks());
        const auto checked = probeSimulated (model, checks);
        SeedOutcome outcome;
        outcome.faults = checkInvariants (model, checked, plain, truth);
        outcome.ratio = (double) (checked.fixedWaitMs + checked.lateRepaintMs + checked.firstPaintLookMs) / (double) std::max (1, plain.fixedWaitMs + plain.lateRepaintMs);
        outcome.budgetSpent = checked.budgetSpent;
        outcome.inTime = model.inTime();
        outcome.right = rightCount (model, checked, truth);
        outcome.lateShare = checked.calibrated ? (double) checked.lateRepaintMs / (double) std::max (1, checked.fixedWaitMs) : 0.0;
        const auto& e = checked.extras;
        outcome.extras = "extras: stale looks " + std::to_string (e.staleLooks) + ", first-probe retakes " + std::to_string (e.firstProbeRetakes)
                       + ", retakes " + std::to_string (e.retakes) + ", replaced " + std::to_string (e.replacedFrames)
                       + ", residue looks " + std::to_string (e.residueLooks) + ", hidden looks " + std::to_string (e.hiddenParameterLooks)
                       + ", hidden sweeps " + std::to_string (e.hiddenParameterSweeps) + ", confirmations " + std::to_string (e.partConfirmations)
                       + ", parts dropped " + std::to_string (e.partsDropped) + "; late " + std::to_string (checked.lateRepaintMs)
                       + " ms over " + std::to_string (checked.fixedWaitMs) + " ms fixed" + (checked.budgetSpent ? ", budget spent" : "");
        return outcome;
    }

    std::string report (const EditorModel& model, const SeedOutcome& outcome)
    {
        std::string text = model.describe() + "\n  " + outcome.extras;

        for (const auto& fault : outcome.faults)
            text += "\n    " + fault;

        return text;
    }

    SimParameterModel parameter (const char* name, WidgetKind widget, float defaultValue, int cell, int steps = 0)
    {
        SimParameterModel p;
        p.name = name;
        p.widget = widget;
        p.defaultValue = defaultValue;
        p.steps = steps;
        const juce::Rectangle<int> first (6 + (cell % 5) * 47, 6 + (cell / 5) * 40, 24, 10);
        p.parts[0] = first;
        p.parts[1] = first.translated (0, 10);
        return p;
    }
}

TEST (SimulatedEditors, EverySeedKeepsTheInvariants)
{
    const auto first = (std::uint64_t) fromEnvironment ("BRELVANA_SIMULATED_FIRST_SEED", 1);
    const auto count = fromEnvironment ("BRELVANA_SIMULATED_EDITORS", 3000);
    int failing = 0, budgetSpent = 0, inTime = 0;
    double worstRatio = 0.0, worstShare = 0.0;
    std::uint64_t worstSeed = 0;

    for (std::uint64_t seed = first; seed < first + (std::uint64_t) count; ++seed)
    {
        const auto model = generateEditor (seed);
        const auto outcome = runModel (model);
        budgetSpent += outcome.budgetSpent ? 1 : 0;
        inTime += outcome.inTime ? 1 : 0;
        worstShare = std::max (worstShare, outcome.lateShare);

        if (outcome.ratio > worstRatio)
        {
            worstRatio = outcome.ratio;
            worstSeed = seed;
        }

        if (outcome.faults.empty())
            continue;

        // The first ten in full; past them, a long run still names every seed that fails.
        if (++failing <= 10)
            ADD_FAILURE() << report (model, outcome);
        else
            std::cout << "fails too, " << model.describe().substr (0, model.describe().find ('\n')) << std::endl;
    }

    std::cout << count << " simulated editors from seed " << first << ": " << failing << " failing, " << inTime
              << " in time, the checks' budget spent in " << budgetSpent << "; worst time over plain's "
              << worstRatio << " (seed " << worstSeed << "), worst share of the checks in the fixed waits "
              << worstShare << std::endl;
    EXPECT_EQ (failing, 0);
}

// Editors that showed a fault of the checks, each kept as a row. A row kept from the generator
// gives its editor whole, in EditorModel's order: the seed; the parameters; the pace, lateness,
// second part's delay, stalled parameter and stall, fade, first paint and meter; the flashes; the
// images per setting.
TEST (SimulatedEditors, NamedRows)
{
    struct Row
    {
        const char* name;
        EditorModel model;
    };

    std::vector<Row> rows;

    {
        // A 250 ms flash every 1.7 s that starts after the calibration: looks that met it once
        // waited ever longer, and parameters that draw nothing got the flash as their part.
        EditorModel model;
        model.parameters = { parameter ("Level", WidgetKind::bar, 0.5f, 0), parameter ("Hidden", WidgetKind::none, 0.3f, 1),
                             parameter ("Tone", WidgetKind::bar, 0.0f, 2), parameter ("Other", WidgetKind::none, 0.0f, 3) };
        model.flashes.push_back ({ 7400, 1700, 250, -1, { 80, movingRowsTop + 8, 30, 12 } });
        rows.push_back ({ "a flash the calibration never saw", model });
    }
    {
        // One stall of 400 ms among editors that draw in time: the lateness it taught was never forgotten.
        EditorModel model;
        model.parameters.push_back (parameter ("Bar", WidgetKind::bar, 0.5f, 0));

        for (int i = 0; i < 6; ++i)
            model.parameters.push_back (parameter (("Lamp" + std::to_string (i)).c_str(), WidgetKind::lamp, 0.0f, i + 1, 2));

        model.pace = PaceKind::stalls;
        model.stallParameter = 0;
        model.stallMs = 400;
        rows.push_back ({ "one stall among lamps in time", model });
    }
    {
        // A lamp lit for 0.4-0.7, default 0.3, drawn in two parts at 60 and 230 ms: the first-probe
        // retake kept frame 0 half drawn, where plain kept it right.
        EditorModel model;
        auto lamp = parameter ("Lamp", WidgetKind::band, 0.3f, 0);
        lamp.bandLow = 0.4f;
        lamp.bandHigh = 0.7f;
        model.parameters = { lamp };
        model.lateMs = 60;
        model.secondPartExtraMs = 170;
        rows.push_back ({ "a band drawn in two parts", model });
    }
    {
        // Steadily late: frames taken before the lateness was known are taken again, and each is
        // replaced only by a picture at rest; the reset's picture is the one a retake compares with.
        EditorModel model;
        model.parameters = { parameter ("A", WidgetKind::bar, 0.5f, 0), parameter ("B", WidgetKind::digits, 0.2f, 1),
                             parameter ("C", WidgetKind::symmetric, 0.0f, 2) };
        model.lateMs = 230;
        model.secondPartExtraMs = 250;
        rows.push_back ({ "steadily late, drawn in parts", model });
    }

    {
        // A switch whose second part, far from its first, is drawn 150 ms after a change: frame 0's
        // second part shows first in the photograph of the default, which is no value it can be
        // confirmed at. It was dropped as something lit by itself; the frame before it holds it.
        EditorModel model;
        auto digits = parameter ("Switch", WidgetKind::digits, 1.0f, 0, 2);
        digits.parts[0] = { 6, 46, 24, 10 };
        digits.parts[1] = { 147, 6, 24, 10 };
        model.parameters = { digits };
        model.lateMs = 9;
        model.secondPartExtraMs = 142;
        rows.push_back ({ "a part first seen in the default's photograph", model });
    }

    {
        // Every change drawn 573 ms late, past any glance: no first photograph shows the first
        // parameter, and the second's show only the first's drawing. Its own part was lost; the
        // run's first long look finds the lateness, even where the editor drew its way back.
        EditorModel model;
        model.parameters = { parameter ("Digits", WidgetKind::digits, 0.25f, 5),
                             parameter ("Spread", WidgetKind::symmetric, 0.5f, 10, 5) };
        model.lateMs = 573;
        model.meter = true;
        model.framesPerSetting = 12;
        rows.push_back ({ "steadily late past a glance", model });
    }

    {
        // Steadily late, with most of its parameters not for the host to automate: the budget
        // counted their first photographs among the waits the run was sure of, though the probe
        // never takes them, and let the checks spend past their share.
        EditorModel model;
        model.parameters = { parameter ("Level", WidgetKind::bar, 0.5f, 0), parameter ("Tone", WidgetKind::bar, 0.0f, 1) };

        for (int i = 0; i < 8; ++i)
        {
            auto fixed = parameter (("Fixed" + std::to_string (i)).c_str(), WidgetKind::none, 0.0f, 5 + i);
            fixed.automatable = false;
            model.parameters.push_back (fixed);
        }

        model.lateMs = 300;
        model.framesPerSetting = 12;
        rows.push_back ({ "late, beside parameters the probe leaves alone", model });
    }

    {
        // Every change drawn 431 ms late, never caught late: the band, lit only at 0.2-0.3, shows
        // in the photograph of a value set three values after its own. Its part was watched at
        // that value and the one before, both unlit at rest, and dropped as lit by itself.
        EditorModel model;
        auto band = parameter ("Band", WidgetKind::band, 0.0f, 1);
        band.bandLow = 0.2f;
        band.bandHigh = 0.3f;
        model.parameters = { parameter ("Digits", WidgetKind::digits, 0.0f, 0), band };
        model.lateMs = 431;
        model.framesPerSetting = 8;
        rows.push_back ({ "a part drawn three values late", model });
    }

    {
        // A light that comes on with a switch's change, caught in the switch's only photograph
        // away from its default, before the editor's timer drew the switch: the light was
        // dropped, and with it everything the parameter showed.
        EditorModel model;
        model.parameters = { parameter ("Level", WidgetKind::bar, 0.5f, 0), parameter ("Switch", WidgetKind::bar, 1.0f, 1, 2) };
        model.pace = PaceKind::polling;
        model.framesPerSetting = 12;
        model.flashes.push_back ({ 0, 1613, 179, 1, { 80, movingRowsTop + 8, 24, 12 } });
        rows.push_back ({ "a light on the change, and the switch drawn later", model });
    }

    {
        // A switch whose second part comes 504 ms after the first: the reset shows the lateness,
        // and the frame taken again with the longer wait caught a flash, which no watch saw.
        EditorModel model;
        model.parameters = { parameter ("Switch", WidgetKind::digits, 0.0f, 0, 2) };

        for (int i = 0; i < 5; ++i)
            model.parameters.push_back (parameter (("Level" + std::to_string (i)).c_str(), WidgetKind::bar, 0.3f, i + 1));

        model.lateMs = 24;
        model.secondPartExtraMs = 504;
        model.flashes.push_back ({ 8844, 7640, 230, -1, { 80, movingRowsTop + 8, 24, 12 } });
        rows.push_back ({ "a flash in a frame taken again late", model });
    }

    {
        // Every change drawn 383 ms late and faded in: the first lamp's last values, drawn after
        // its reset was photographed, showed in the second lamp's first photographs, and became
        // a part of the second lamp.
        EditorModel model;
        model.parameters = { parameter ("Lamp1", WidgetKind::lamp, 1.0f, 0), parameter ("Lamp2", WidgetKind::lamp, 1.0f, 16),
                             parameter ("Digits", WidgetKind::digits, 0.0f, 2, 3), parameter ("Lamp3", WidgetKind::lamp, 0.333333f, 19, 4),
                             parameter ("Hidden", WidgetKind::none, 1.0f, 18), parameter ("Digits2", WidgetKind::digits, 0.25f, 14, 5) };
        model.lateMs = 383;
        model.fadeMs = 100;
        model.firstPaintMs = 1482;
        model.framesPerSetting = 12;
        rows.push_back ({ "the previous lamp still drawing", model });
    }

    {
        // A switch whose second part, far from the first, comes 514 ms after a change: the reset
        // taught only the first part's lateness, and the frame taken again with that wait saw the
        // second part pass over the right picture and come back to it. Taken for no rest of its
        // own, the right picture was dropped and the frame kept showing the default.
        EditorModel model;
        auto lamp = parameter ("Switch", WidgetKind::lamp, 1.0f, 18, 2);
        lamp.parts[1] = { 194, 46, 24, 10 };
        model.parameters = { lamp, parameter ("Hidden", WidgetKind::none, 0.0f, 6), parameter ("Level", WidgetKind::bar, 1.0f, 17) };
        model.lateMs = 217;
        model.secondPartExtraMs = 297;
        rows.push_back ({ "a retake passed over by a queued drawing", model });
    }

    {
        // Each change drawn up to 320 ms late, at random: the band, lit at 1.0 only, was drawn after
        // its own photograph and showed in the next, of 0.5. Watched at 0.5 it stayed unlit, and the
        // editor drew 0.5 at once, which was taken to mean that it had drawn 1.0 in time too; the
        // band was dropped. That 1.0's own photograph had shown nothing of it says otherwise.
        EditorModel model;
        model.seed = 13736;
        auto band = parameter ("P1", WidgetKind::band, 0.0f, 12, 3);
        band.bandLow = 0.6f;
        band.bandHigh = 1.0f;
        auto switchWithOneText = parameter ("P4", WidgetKind::symmetric, 1.0f, 0, 2);
        switchWithOneText.textFollowsValue = false;
        model.parameters = { band, parameter ("P2", WidgetKind::symmetric, 0.3f, 9), parameter ("P3", WidgetKind::digits, 0.0f, 4),
                             switchWithOneText };
        model.pace = PaceKind::random;
        model.lateMs = 320;
        rows.push_back ({ "a value drawn late at random, the next one at once", model });
    }

    {
        // A lamp whose second part, far from the first, is drawn up to 0.3 s after a change, among
        // flashes the calibration never saw: given the photographed value again, the editor put
        // out the first part at once and the second late. With the part watched left out of the
        // motion that shows the editor's pace, that looked in time, and the second part was
        // dropped. The generator's editor of seed 82793, kept whole as it was drawn before flashes
        // could come back sooner than 0.7 s.
        const EditorModel model { 82793,
                                  { { "P1", 5, 0.75f, WidgetKind::lamp, { { 100, 86, 24, 10 }, { 147, 86, 24, 10 } }, 0.6f, 0.90000004f, true, true },
                                    { "P2", 5, 0.0f, WidgetKind::lamp, { { 100, 6, 24, 10 }, { 100, 16, 24, 10 } }, 0.5f, 0.7f, true, true },
                                    { "P3", 0, 0.5f, WidgetKind::band, { { 53, 46, 24, 10 }, { 53, 56, 24, 10 } }, 0.3f, 0.4f, false, true },
                                    { "P4", 3, 0.5f, WidgetKind::lamp, { { 194, 46, 24, 10 }, { 194, 56, 24, 10 } }, 0.1f, 0.3f, true, true },
                                    { "P5", 5, 0.75f, WidgetKind::bar, { { 194, 6, 24, 10 }, { 194, 16, 24, 10 } }, 0.5f, 0.8f, true, true },
                                    { "P6", 0, 0.3f, WidgetKind::lamp, { { 6, 6, 24, 10 }, { 6, 16, 24, 10 } }, 0.3f, 0.5f, false, true } },
                                  PaceKind::random, 170, 126, -1, 0, 0, 0, false,
                                  { { 1295, 1268, 130, -1, { 80, 140, 24, 12 } },
                                    { 10596, 3161, 188, -1, { 140, 140, 24, 12 } },
                                    { 20001, 7943, 100, 0, { 200, 140, 24, 12 } } },
                                  8 };
        rows.push_back ({ "a lamp's second part put out late", model });
    }

    {
        // A lamp's second part drawn 0.17 s after its first, among flashes: a frame the part's
        // watch saw at rest, with the part out, was kept in place of taking it again, and showed
        // the band at another value than its own. Such frames are taken again. The generator's
        // editor of seed 67582, kept whole as it was drawn before flashes could come back sooner
        // than 0.7 s.
        const EditorModel model { 67582,
                                  { { "P1", 0, 0.5f, WidgetKind::symmetric, { { 100, 86, 24, 10 }, { 100, 96, 24, 10 } }, 0.3f, 0.70000005f, true, true },
                                    { "P2", 4, 0.0f, WidgetKind::bar, { { 194, 46, 24, 10 }, { 194, 56, 24, 10 } }, 0.4f, 0.70000005f, true, true },
                                    { "P3", 0, 0.3f, WidgetKind::digits, { { 147, 6, 24, 10 }, { 147, 16, 24, 10 } }, 0.3f, 0.70000005f, false, true },
                                    { "P4", 0, 0.5f, WidgetKind::digits, { { 194, 86, 24, 10 }, { 194, 96, 24, 10 } }, 0.1f, 0.3f, true, true },
                                    { "P5", 4, 0.0f, WidgetKind::none, { { 100, 46, 24, 10 }, { 100, 56, 24, 10 } }, 0.2f, 0.3f, true, true },
                                    { "P6", 4, 0.0f, WidgetKind::bar, { { 194, 6, 24, 10 }, { 194, 16, 24, 10 } }, 0.6f, 1.0f, false, true },
                                    { "P7", 0, 0.5f, WidgetKind::band, { { 53, 86, 24, 10 }, { 53, 96, 24, 10 } }, 0.2f, 0.3f, false, true } },
                                  PaceKind::steady, 15, 172, -1, 0, 0, 0, false,
                                  { { 27473, 6316, 198, -1, { 80, 140, 24, 12 } },
                                    { 290, 2461, 107, -1, { 140, 140, 24, 12 } },
                                    { 1922, 3205, 86, -1, { 200, 140, 24, 12 } } },
                                  6 };
        rows.push_back ({ "a frame seen at rest during a watch, kept for its retake", model });
    }

    {
        // A switch of a polling editor, whose first photographs caught only a flash the
        // calibration never saw: the editor had not looked at the switch yet. The flash was then
        // found to move by itself and went to the noise, and the switch was left swept, with no
        // part, where plain's photographs had caught it. First photographs that showed nothing
        // but what moves by itself now count as showing nothing, and the switch is looked at again
        // at the end of the run. The generator's editor of seed 30442, kept whole.
        const EditorModel model { 30442,
                                  { { "P1", 0, 0.25f, WidgetKind::digits, { { 147, 46, 24, 10 }, { 147, 56, 24, 10 } }, 0.6f, 0.70000005f, true, true },
                                    { "P2", 2, 0.0f, WidgetKind::digits, { { 53, 46, 24, 10 }, { 53, 56, 24, 10 } }, 0.5f, 0.6f, true, true },
                                    { "P3", 0, 0.0f, WidgetKind::band, { { 194, 86, 24, 10 }, { 194, 96, 24, 10 } }, 0.1f, 0.2f, false, true },
                                    { "P4", 0, 1.0f, WidgetKind::band, { { 194, 6, 24, 10 }, { 100, 6, 24, 10 } }, 0.3f, 0.70000005f, true, true },
                                    { "P5", 4, 0.0f, WidgetKind::digits, { { 147, 86, 24, 10 }, { 147, 96, 24, 10 } }, 0.1f, 0.4f, true, true },
                                    { "P6", 0, 0.5f, WidgetKind::digits, { { 100, 46, 24, 10 }, { 100, 56, 24, 10 } }, 0.4f, 0.5f, true, true } },
                                  PaceKind::polling, 242, 34, -1, 0, 0, 0, false,
                                  { { 725, 8371, 137, -1, { 80, 140, 24, 12 } },
                                    { 675, 3557, 214, 3, { 140, 140, 24, 12 } },
                                    { 1295, 7209, 198, -1, { 200, 140, 24, 12 } } },
                                  6 };
        rows.push_back ({ "a switch whose first photographs caught only a flash", model });
    }

    {
        // A flash every 2.7 s from 15 s on, in an editor that keeps up. A part it lit in one
        // photograph was set again and watched; the flash lit 0.68 s after the set, once the editor
        // was at rest, and the watch ended at 0.88 s, before the flash could hold or go out. The
        // part was kept, over the flash. A part lit at rest is now watched until it holds or goes
        // out. The generator's editor of seed 45144, kept whole.
        const EditorModel model { 45144,
                                  { { "P1", 2, 1.0f, WidgetKind::symmetric, { { 194, 86, 24, 10 }, { 194, 96, 24, 10 } }, 0.2f, 0.5f, false, true },
                                    { "P2", 0, 0.5f, WidgetKind::none, { { 100, 86, 24, 10 }, { 100, 96, 24, 10 } }, 0.2f, 0.4f, false, true },
                                    { "P3", 0, 0.25f, WidgetKind::symmetric, { { 147, 46, 24, 10 }, { 194, 46, 24, 10 } }, 0.4f, 0.5f, true, true },
                                    { "P4", 3, 0.0f, WidgetKind::lamp, { { 53, 46, 24, 10 }, { 53, 56, 24, 10 } }, 0.4f, 0.5f, true, true },
                                    { "P5", 4, 0.33333334f, WidgetKind::bar, { { 194, 6, 24, 10 }, { 194, 16, 24, 10 } }, 0.4f, 0.5f, true, true },
                                    { "P6", 0, 0.25f, WidgetKind::digits, { { 147, 6, 24, 10 }, { 147, 16, 24, 10 } }, 0.3f, 0.6f, true, true },
                                    { "P7", 0, 0.25f, WidgetKind::digits, { { 53, 86, 24, 10 }, { 53, 96, 24, 10 } }, 0.5f, 0.8f, true, true } },
                                  PaceKind::steady, 23, 0, -1, 0, 0, 0, false,
                                  { { 15081, 2712, 219, -1, { 80, 140, 24, 12 } } },
                                  12 };
        rows.push_back ({ "a flash lit at rest as its watch ran out", model });
    }

    for (auto& row : rows)
    {
        const auto outcome = runModel (row.model);
        EXPECT_TRUE (outcome.faults.empty()) << row.name << "\n" << report (row.model, outcome);
        // The checks' share of the run's own fixed waits; the one look at the first paint, before
        // the probe, is outside it.
        EXPECT_LE (outcome.lateShare, lateBudgetPercent / 100.0) << row.name << "\n" << report (row.model, outcome);
    }
}

// Each check, left out, costs some editor a right frame or part, or breaks an invariant.
TEST (SimulatedEditors, EveryCheckEarnsItsPlace)
{
    const std::pair<const char*, bool LateRepaintChecks::*> checks[] = {
        { "staleFrames", &LateRepaintChecks::staleFrames },
        { "firstProbes", &LateRepaintChecks::firstProbes },
        { "repeatedPictures", &LateRepaintChecks::repeatedPictures },
        { "residue", &LateRepaintChecks::residue },
        // Not hiddenParameters: a parameter it finds is swept anew at rest, which the budget
        // seldom affords in these editors; the real generic editor's end-to-end runs need it.
        { "replaceOnlyAfterMoving", &LateRepaintChecks::replaceOnlyAfterMoving },
        { "restMeansNoChange", &LateRepaintChecks::restMeansNoChange },
        { "waitForLateEditor", &LateRepaintChecks::waitForLateEditor },
        { "confirmParts", &LateRepaintChecks::confirmParts },
    };

    std::vector<std::pair<EditorModel, SeedOutcome>> withAll;

    for (std::uint64_t seed = 1; seed <= 300; ++seed)
    {
        const auto model = generateEditor (seed);
        withAll.push_back ({ model, runModel (model) });
    }

    for (const auto& [name, check] : checks)
    {
        LateRepaintChecks without;
        without.*check = false;
        std::vector<std::uint64_t> worse;

        for (const auto& [model, outcome] : withAll)
        {
            const auto lacking = runModel (model, without);

            if (! lacking.faults.empty() || lacking.right < outcome.right)
                worse.push_back (model.seed);
        }

        EXPECT_FALSE (worse.empty()) << "no editor needs " << name;
        std::cout << "without " << name << ": " << worse.size() << " of 300 editors worse, first seed "
                  << (worse.empty() ? 0 : worse.front()) << std::endl;
    }
}

// An editor that draws in time pays for nothing but its one look, and the queue emptied after it, at
// the parameters that showed nothing.
TEST (SimulatedEditors, AnEditorInTimePaysOnlyItsLookAtTheHiddenParameters)
{
    EditorModel model;
    model.parameters = { parameter ("Level", WidgetKind::bar, 0.5f, 0), parameter ("Depth", WidgetKind::bar, 0.2f, 1),
                         parameter ("Tilt", WidgetKind::digits, 0.0f, 2) };

    for (int i = 0; i < 8; ++i)
        model.parameters.push_back (parameter (("H" + std::to_string (i)).c_str(), WidgetKind::none, 0.3f, 5 + i));

    ASSERT_TRUE (model.inTime());
    const auto plain = probeSimulated (model, plainChecks());
    const auto checked = probeSimulated (model, LateRepaintChecks {});

    EXPECT_EQ (checked.controls, plain.controls);
    EXPECT_EQ (checked.noButtonNames, plain.noButtonNames);
    EXPECT_EQ (checked.fixedWaitMs, plain.fixedWaitMs);
    EXPECT_EQ (checked.lateRepaintMs, frameWaitMs + queueDrainMs);
}

// An editor whose widgets look at their values on a timer that idles, as the framework's generic
// editor's do, draws each parameter's first change late. Switches, whose only photograph away
// from the default is their first, showed nothing, and the hidden parameters' sweep anew did not
// fit the budget of a long run: they are photographed again at once.
TEST (SimulatedEditors, SwitchesOfAnEditorThatDrawsFirstChangesLateAreFound)
{
    for (const int frames : { 6, 12 })
    {
        EditorModel model;
        model.pace = PaceKind::polling;
        model.framesPerSetting = frames;
        model.parameters = { parameter ("Level", WidgetKind::bar, 0.5f, 0), parameter ("Depth", WidgetKind::bar, 0.2f, 1),
                             parameter ("Steps", WidgetKind::digits, 0.0f, 2, 8) };

        // Each costs one frame taken again and held at rest, which the budget of an editor of
        // this size affords.
        for (int i = 0; i < 2; ++i)
            model.parameters.push_back (parameter (("Switch" + std::to_string (i)).c_str(), WidgetKind::lamp, i % 2 == 0 ? 1.0f : 0.0f, 3 + i, 2));

        const auto truth = truthOf (model);
        const auto checked = probeSimulated (model, LateRepaintChecks {});
        EXPECT_FALSE (checked.budgetSpent) << frames << "\n" << report (model, runModel (model));

        for (size_t p = 0; p < model.parameters.size(); ++p)
            EXPECT_EQ (checked.sweeps[p].regions, truth.regions[p]) << model.parameters[p].name << " at " << frames << " images";
    }
}

TEST (LatePace, ALatenessNotSeenAgainForThreeSweptParametersIsForgotten)
{
    EditorPace pace;
    pace.lateMs = 300;

    endParameter (pace, false);
    endParameter (pace, false);
    endParameter (pace, true); // seen late again: the count starts over
    endParameter (pace, false);
    endParameter (pace, false);
    EXPECT_EQ (pace.lateMs, 300);
    EXPECT_EQ (frameWait (pace, LateRepaintChecks {}), 320);

    endParameter (pace, false);
    EXPECT_EQ (pace.lateMs, 0);
    EXPECT_EQ (frameWait (pace, LateRepaintChecks {}), frameWaitMs);
    EXPECT_FALSE (knownLate (pace));
    EXPECT_EQ (lookLimit (pace, frameWaitMs), frameWaitMs + quickLookMs) << "a busy moment is forgotten, looks included";
}

TEST (LateBudget, ACheckThatDoesNotFitEndsTheChecksForGood)
{
    LateBudget budget;
    budget.fixedWaitMs = 1000;
    budget.sureWaitMs = 2000;

    const int share = 2000 * lateBudgetPercent / 100;
    EXPECT_EQ (budgetLeft (budget), share);
    EXPECT_TRUE (affords (budget, share));
    budget.spentMs = share - 20;
    EXPECT_FALSE (affords (budget, 40));
    EXPECT_TRUE (budget.spent);
    EXPECT_FALSE (affords (budget, 0)) << "spent for good";
    EXPECT_EQ (budgetLeft (budget), 0);
}
