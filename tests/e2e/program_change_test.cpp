// A plug-in with programs: its program-change parameter loads a preset inside the plug-in, which
// moves Drive behind the host's back. The probe announces it and leaves it alone, and every other
// control is found as on the same plug-in without programs.

#include "e2e/tool_runner.h"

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
