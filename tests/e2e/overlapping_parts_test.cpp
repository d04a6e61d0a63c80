// Two alike panels of level knobs (panels_layout.h). In the upper one each knob's changes give
// two tight parts, its stretch of the envelope display and its dial. In the lower one the level
// bars of the caption join them: one part, the rectangle around the same two, which takes in the
// neighbouring dials as they rest. It is the rectangle, not the change, that reaches over them;
// the player draws only the changing pixels of such a part.

#include "e2e/tool_runner.h"
#include "panels_layout.h"

#include <gtest/gtest.h>

namespace
{
    juce::Rectangle<int> dial (int panel, int knob)
    {
        using namespace panels_layout;
        return { knobCentreX[knob] - knobDiameter / 2, panelTop[panel] + knobTop, knobDiameter, knobDiameter };
    }

    const juce::var* control (const juce::var& demo, const juce::String& name)
    {
        for (const auto& c : arrayMember (demo, "controls"))
            if (c["name"].toString() == name)
                return &c;

        return nullptr;
    }
}

TEST (OverlappingParts, TheLowerPanelsKnobsGetOnePartThatTakesInTheirNeighbours)
{
    using namespace panels_layout;
    const auto output = freshPath ("panels");
    const auto run = runTool ({ fixtureBundle ("fixture-panels").getFullPathName(), output.getFullPathName(), "4" });
    const auto demo = readDemo (output);
    output.deleteRecursively();

    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (run.lines.contains ("RESULTAT 6 boutons enregistres, 0 reglages sans bouton visible, "
                                     "0 ecartes (redessinent tout l'ecran), image 240x300")) << run.output;
    const int panelDistance = panelTop[1] - panelTop[0];

    for (int knob = 0; knob < knobsPerPanel; ++knob)
    {
        const auto* upper = control (demo, "Upper Level " + juce::String (knob + 1));
        const auto* lower = control (demo, "Lower Level " + juce::String (knob + 1));
        ASSERT_NE (upper, nullptr);
        ASSERT_NE (lower, nullptr);
        const auto& upperParts = *(*upper)["parts"].getArray();
        const auto& lowerParts = *(*lower)["parts"].getArray();
        ASSERT_EQ (upperParts.size(), 2) << "display and dial, apart";
        ASSERT_EQ (lowerParts.size(), 1) << "display and dial, joined";

        const auto display = partPixels (demo, upperParts[0]);
        const auto ownDial = partPixels (demo, upperParts[1]);
        const auto joined = partPixels (demo, lowerParts[0]);
        EXPECT_TRUE (ownDial.contains (dial (0, knob).getCentre())) << knob;
        EXPECT_EQ (joined, display.getUnion (ownDial).translated (0, panelDistance)) << knob;

        int neighboursTakenIn = 0;

        for (int other = 0; other < knobsPerPanel; ++other)
        {
            if (other == knob)
                continue;

            EXPECT_FALSE (display.intersects (dial (0, other)) || ownDial.intersects (dial (0, other))) << knob << " " << other;
            neighboursTakenIn += joined.intersects (dial (1, other)) ? 1 : 0;
        }

        EXPECT_EQ (neighboursTakenIn, knob == 1 ? 2 : 1) << knob;
    }
}
