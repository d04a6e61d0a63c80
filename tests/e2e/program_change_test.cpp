// Plug-ins with programs: a program-change parameter loads a preset inside the plug-in, which
// moves other parameters behind the host's back. The probe announces every such parameter and
// leaves it alone, and every other control is found as on the same plug-in without programs.

#include "e2e/tool_runner.h"
#include "fixtures/units/units_layout.h"

#include <gtest/gtest.h>

TEST (ProgramChange, IsAnnouncedThenLeftAlone)
{
    const auto output = freshPath ("programs");
    const auto run = runTool ({ fixtureBundle ("fixture-programs").getFullPathName(), output.getFullPathName(), "4" });

    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto programLines = run.lines.size() - 3;
    ASSERT_EQ (programLines, 13) << run.output;
    EXPECT_TRUE (run.lines[12].startsWith ("PROGRESSION 13/13 ")) << run.lines[12];
    EXPECT_EQ (run.lines[13],
               "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 600x400");
    EXPECT_EQ (run.lines[14], "  sans bouton : Smoothing");
    EXPECT_EQ (run.lines[15], "  ecartes : Theme, Spread");

    // Drive was swept from its default, not from a program's value.
    const auto demo = readDemo (output);
    const juce::var* drive = nullptr;

    for (const auto& control : arrayMember (demo, "controls"))
        if (control["name"] == juce::var ("Drive"))
            drive = &control;

    ASSERT_NE (drive, nullptr);
    EXPECT_EQ ((int) (*drive)["start"], 1);
    EXPECT_EQ ((*drive)["texts"][0].toString(), "0.0 dB");
    EXPECT_EQ ((*drive)["parts"].size(), 2); // the dial and its value, as on the example
    output.deleteRecursively();
}

// An instrument of two units, each with its own program-change parameter, written against the
// VST3 interfaces (tests/fixtures/units). Unit B starts on its second program, away from its
// parameter's default. Both program changes are announced, then neither swept, listed nor reset:
// unit B keeps its program, and only the two levels are recorded.
TEST (ProgramChange, EveryUnitsProgramChangeIsLeftAlone)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "the fixture with two units draws its editor with Xlib: Linux only";
   #else
    using namespace units_layout;
    const auto output = freshPath ("units");
    const auto run = runTool ({ fixtureBundle ("fixture-units").getFullPathName(), output.getFullPathName(), "4" });
    const auto demo = readDemo (output);
    const auto base = juce::ImageFileFormat::loadFrom (output.getChildFile ("base.png"));
    output.deleteRecursively();

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.lines.joinIntoString ("\n"),
               juce::String ("PROGRESSION 1/4 Level A\nPROGRESSION 2/4 Program A\nPROGRESSION 3/4 Level B\nPROGRESSION 4/4 Program B\n"
               "RESULTAT 2 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 320x160"));

    juce::StringArray recorded;

    for (const auto& control : arrayMember (demo, "controls"))
        recorded.add (control["name"].toString());

    EXPECT_EQ (recorded.joinIntoString (", "), juce::String ("Level A, Level B"));

    // A lamp is lit when it has its unit's colour, the colour of the level bar's filled start.
    ASSERT_TRUE (base.isValid());
    const auto lit = [&] (int unit, int program)
    {
        const auto fill = base.getPixelAt (barLeft + 1, unitTop (unit) + barHeight / 2);
        return base.getPixelAt (lampLeft (program) + lampSize / 2, unitTop (unit) + lampInset + lampSize / 2) == fill;
    };

    EXPECT_TRUE (lit (0, 0) && ! lit (0, 1) && ! lit (0, 2)) << "unit A on its first program";
    EXPECT_TRUE (! lit (1, 0) && lit (1, 1) && ! lit (1, 2)) << "unit B still on its second program";
   #endif
}
