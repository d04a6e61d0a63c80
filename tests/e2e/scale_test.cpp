// Photographing at a higher density: the example draws itself at twice its size and is probed
// there; a plug-in that draws its 1x picture into a larger window is probed at 1x instead.

#include "e2e/tool_runner.h"
#include "example_layout.h"

#include <gtest/gtest.h>

namespace
{
    juce::Rectangle<int> pixelsOf (const juce::var& demo, const juce::var& part)
    {
        const int width = demo["width"], height = demo["height"];
        return { juce::roundToInt ((double) part["x"] * width), juce::roundToInt ((double) part["y"] * height),
                 juce::roundToInt ((double) part["w"] * width), juce::roundToInt ((double) part["h"] * height) };
    }

    juce::Rectangle<int> doubled (example_layout::Box b) { return { 2 * b.x, 2 * b.y, 2 * b.w, 2 * b.h }; }
}

TEST (Scale, TheExampleIsProbedAtTwiceItsSize)
{
    const auto output = freshPath ("scale2");
    const auto run = runTool ({ fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "4", "2" }, true);

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.lines.contains (
        "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 1200x800"))
        << run.output;
    EXPECT_FALSE (run.output.contains ("does not draw itself"));

    const auto text = output.getChildFile ("demo.json").loadFileAsString();
    EXPECT_TRUE (text.endsWith ("], \"scale\": 2.0}")) << text.getLastCharacters (40);

    // Each control where the example draws it, at twice the place; those that change as a whole
    // (all but the Voices number) cover more than their 1x size.
    const auto demo = readDemo (output);
    struct Expected { const char* name; example_layout::Box box; bool whole; };
    const Expected boxes[] = {
        { "Drive", example_layout::knobs[0], true }, { "Tone", example_layout::knobs[1], true },
        { "Mix", example_layout::knobs[2], true }, { "Boost", example_layout::boostToggle, true },
        { "Mode", example_layout::modeSelector, true }, { "Voices", example_layout::voicesDisplay, false },
    };

    for (const auto& [name, box, whole] : boxes)
    {
        const juce::var* control = nullptr;

        for (const auto& c : arrayMember (demo, "controls"))
            if (c["name"] == juce::var (name))
                control = &c;

        ASSERT_NE (control, nullptr) << name;
        juce::Rectangle<int> found;

        for (const auto& part : arrayMember (*control, "parts"))
            found = found.isEmpty() ? pixelsOf (demo, part) : found.getUnion (pixelsOf (demo, part));

        // Regions are found on a 6-pixel grid and grown by one pixel.
        EXPECT_TRUE (doubled (box).expanded (8).contains (found)) << name << " at " << found.toString();

        if (whole)
            EXPECT_GT (found.getWidth() * found.getHeight(), 2 * box.w * box.h) << name;
    }

    output.deleteRecursively();
}

// ZamComp makes its window twice as large but draws its 1x picture into one corner: it is probed
// at 1x, and records what a 1x run records.
TEST (Scale, ZamCompDrawingItsPictureInACornerIsProbedAt1x)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "Debian's ZAM plug-ins are Linux binaries";
   #else
    const auto output = freshPath ("scale-zam"), reference = freshPath ("zam-1x");
    const auto run = runTool ({ "/usr/lib/vst3/ZamComp.vst3", output.getFullPathName(), "4", "2" }, true);
    const auto oneX = runTool ({ "/usr/lib/vst3/ZamComp.vst3", reference.getFullPathName(), "4" });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (oneX.exitCode, 0) << oneX.output;

    int fallbackLines = 0;
    juce::StringArray toolLines;

    for (const auto& line : run.lines)
    {
        fallbackLines += line.contains ("does not draw itself at scale 2") ? 1 : 0;

        if (line.startsWith ("PROGRESSION ") || line.startsWith ("RESULTAT ") || line.startsWith ("  "))
            toolLines.add (line);
    }

    EXPECT_EQ (fallbackLines, 1);
    EXPECT_EQ (toolLines, oneX.lines);
    EXPECT_TRUE (oneX.lines[oneX.lines.size() - 1].endsWith ("image 800x107")) << oneX.lines.joinIntoString ("\n");

    const auto demo = readDemo (output), demoAt1x = readDemo (reference);
    ASSERT_TRUE (demo.isObject() && demoAt1x.isObject());
    juce::StringArray names, namesAt1x;

    for (const auto& c : arrayMember (demo, "controls"))
        names.add (c["name"].toString());

    for (const auto& c : arrayMember (demoAt1x, "controls"))
        namesAt1x.add (c["name"].toString());

    EXPECT_EQ (names, namesAt1x);
    EXPECT_FALSE (output.getChildFile ("demo.json").loadFileAsString().contains ("\"scale\""));
    output.deleteRecursively();
    reference.deleteRecursively();
   #endif
}
