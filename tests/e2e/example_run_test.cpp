// A whole run on the example plug-in: what the probe records, where it finds the controls, and
// the demo it writes.

#include "e2e/tool_runner.h"
#include "example_layout.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace
{
    juce::Rectangle<int> toRect (example_layout::Box b) { return { b.x, b.y, b.w, b.h }; }

    // The name carries quotes, a backslash and accented letters, so the document test can check
    // how each is written in JSON. A hex escape swallows every hex digit after it; r and o are not
    // hex digits, so both escapes end where they should. A letter from a to f in that place would
    // change the character.
    const juce::String widthName = juce::String::fromUTF8 ("Width \"St\xc3\xa9r\xc3\xa9o\" \\ M/S");

    // Where each recorded control is drawn, by parameter name.
    juce::Rectangle<int> controlBox (const juce::String& name)
    {
        if (name == "Drive") return toRect (example_layout::knobs[0]);
        if (name == "Tone") return toRect (example_layout::knobs[1]);
        if (name == "Mix") return toRect (example_layout::knobs[2]);
        if (name == widthName) return toRect (example_layout::knobs[3]);
        if (name == "Boost") return toRect (example_layout::boostToggle);
        if (name == "Mode") return toRect (example_layout::modeSelector);
        if (name == "Voices") return toRect (example_layout::voicesDisplay);
        return {};
    }

    // The document gives a part's place as fractions of the image, so the same part scales with
    // any width and height passed in.
    juce::Rectangle<int> pixelsOf (const juce::var& part, int width, int height)
    {
        // Rounding, not truncation, recovers the pixel: a fraction written as 0.333333 of 600 is
        // 199.9998, which must become 200 and not 199.
        return { juce::roundToInt ((double) part["x"] * width), juce::roundToInt ((double) part["y"] * height),
                 juce::roundToInt ((double) part["w"] * width), juce::roundToInt ((double) part["h"] * height) };
    }
}

// The tool runs once for the whole suite and the tests only read its results, so they can run in
// any order. The members are static because GoogleTest builds a new fixture object for each test,
// and instance members would not outlive one.
class ExampleRun : public ::testing::Test
{
protected:
    static inline juce::File output;
    static inline ToolRun run;
    static inline juce::var demo;
    static inline juce::Image base;

    static void SetUpTestSuite()
    {
        // The order matters: the path is chosen first, the run fills the folder, and only then can
        // the document and the image be read from it.
        output = freshPath ("example");
        run = runTool ({ fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "5" });
        demo = readDemo (output);
        // A file that cannot be read or decoded gives an invalid image, so the tests that need the
        // image assert isValid() first.
        base = juce::ImageFileFormat::loadFrom (output.getChildFile ("base.png"));
    }

    static void TearDownTestSuite() { output.deleteRecursively(); }

    // Finds a control by its exact name; the first match wins. The result is null when the run did
    // not record that control, so check it before dereferencing.
    static const juce::var* control (const juce::String& name)
    {
        for (const auto& c : arrayMember (demo, "controls"))
            if (c["name"].toString() == name)
                return &c;

        return nullptr;
    }
};

TEST_F (ExampleRun, AnnouncesEveryParameterAndSortsThem)
{
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The names stand in the order the tool announces them. The total of 12 is written out in the
    // loop below, so a new parameter needs both changed.
    const juce::StringArray names { "Drive", "Tone", "Mix", widthName, "Boost", "Mode", "Voices", "Preset",
                                    "Smoothing", "Theme", "Spread", "Bypass" };
    juce::StringArray expected;

    for (int i = 0; i < names.size(); ++i)
        expected.add ("PROGRESSION " + juce::String (i + 1) + "/12 " + names[i]);

    // Preset cannot be automated and Bypass is the bypass: announced, then left out of every list.
    // Smoothing draws nothing; Theme repaints the whole editor; Spread lights 16 separate lamps.
    expected.add ("RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 600x400");
    // The summary's counts add up to 10: 7 recorded, 1 with nothing visible and 2 set aside. The
    // other 2 of the 12 announced are Preset and Bypass.
    expected.add ("  sans bouton : Smoothing");
    expected.add ("  ecartes : Theme, Spread");

    // Whole lists are compared, so an extra, missing or reordered line fails too.
    EXPECT_EQ (run.lines, expected);
}

TEST_F (ExampleRun, WritesTheDocumentInItsFixedShape)
{
    ASSERT_TRUE (demo.isObject());
    // The raw text is read again because the parsed value no longer shows spacing, line breaks or
    // escapes.
    const auto text = output.getChildFile ("demo.json").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\"format\": \"brelvana-demo-v1\", \"plugin\": \"Brelvana Example\", "
                                  "\"pluginVersion\": \"1.2.0\", \"width\": 600, \"height\": 400, "
                                  "\"base\": \"data:image/png;base64,"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("\"scale\"")); // drawn at 1x: the document is what it always was

    juce::StringArray recorded;

    for (const auto& c : arrayMember (demo, "controls"))
    {
        juce::StringArray keys;

        for (const auto& property : c.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        // The properties keep the order in which they were parsed, so this checks the order of the
        // keys as well as their names.
        EXPECT_EQ (keys, (juce::StringArray { "name", "frames", "discrete", "start", "texts", "parts" }));
        EXPECT_EQ (c["texts"].size(), (int) c["frames"]);
        recorded.add (c["name"].toString());
    }

    EXPECT_EQ (recorded, (juce::StringArray { "Drive", "Tone", "Mix", widthName, "Boost", "Mode", "Voices" }));
    // Once the C++ escapes are resolved, the quotes and the backslash must each have a backslash
    // before them, while the accented letters stay as plain UTF-8 and the slash is left alone.
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\"name\": \"Width \\\"St\xc3\xa9r\xc3\xa9o\\\" \\\\ M/S\"")));
}

TEST_F (ExampleRun, FramesTextsAndStartsFollowTheParameters)
{
    struct Expected { juce::String name; int frames; bool discrete; int start; juce::StringArray texts; };
    // The run asked for 5 images, which Drive, Tone, Mix and Voices get; Boost and Mode get one
    // per state, 2 and 3. The start is an index into the frames: Drive's 1 is "6.0 dB", Tone's 2
    // is "50 %". An empty list of texts means they are not compared.
    const Expected cases[] = {
        { "Drive", 5, false, 1, { "0.0 dB", "6.0 dB", "12.0 dB", "18.0 dB", "24.0 dB" } },
        { "Tone", 5, false, 2, { "0 %", "25 %", "50 %", "75 %", "100 %" } },
        { "Mix", 5, false, 4, { "0 %", "25 %", "50 %", "75 %", "100 %" } },
        { "Boost", 2, true, 0, {} },
        { "Mode", 3, true, 0, { "Clean", "Warm", "Hot" } },
        { "Voices", 5, false, 0, {} },   // 64 steps: swept like a continuous setting
    };

    for (const auto& c : cases)
    {
        const auto* found = control (c.name);
        ASSERT_NE (found, nullptr) << c.name;
        EXPECT_EQ ((int) (*found)["frames"], c.frames) << c.name;
        EXPECT_EQ ((bool) (*found)["discrete"], c.discrete) << c.name;
        EXPECT_EQ ((int) (*found)["start"], c.start) << c.name;

        if (! c.texts.isEmpty())
        {
            juce::StringArray texts;
            for (const auto& t : arrayMember (*found, "texts"))
                texts.add (t.toString());
            EXPECT_EQ (texts, c.texts) << c.name;
        }
    }
}

TEST_F (ExampleRun, RegionsSitOnTheControlsThatMoved)
{
    ASSERT_TRUE (base.isValid());
    const auto meter = toRect (example_layout::meter);

    for (const auto& c : arrayMember (demo, "controls"))
    {
        const auto name = c["name"].toString();
        // Regions are whole 6-pixel cells grown by one pixel, so they may overhang the box a little.
        const auto box = controlBox (name).expanded (7);
        ASSERT_FALSE (box.isEmpty()) << name;
        // Without any part the loop below would check nothing and still pass.
        ASSERT_GT (c["parts"].size(), 0) << name;

        for (const auto& part : arrayMember (c, "parts"))
        {
            const auto region = pixelsOf (part, 600, 400);
            // The whole region must fit in the grown box. A cell that holds the box's first pixel
            // starts at most 5 pixels before it, and the extra pixel makes 6, within the 7
            // allowed.
            EXPECT_TRUE (box.contains (region)) << name << ": " << region.toString() << " outside " << box.toString();
            // The meter moves without any parameter changing, so a region that touches it would
            // have taken in movement that is not the control's.
            EXPECT_FALSE (region.intersects (meter)) << name;
        }
    }
}

TEST_F (ExampleRun, StripsStackOneBandPerFrame)
{
    ASSERT_TRUE (base.isValid());

    for (const auto& c : arrayMember (demo, "controls"))
    {
        const auto name = c["name"].toString();
        const int frames = c["frames"];
        const int start = c["start"];

        for (const auto& part : arrayMember (c, "parts"))
        {
            const auto region = pixelsOf (part, 600, 400);
            const auto strip = decodeSprite (part["sprite"].toString());
            // These are fatal checks because the band arithmetic below relies on the strip's exact
            // size. With 5 frames and a region 40 pixels high, the strip is 200 high and the last
            // band starts at row 160.
            ASSERT_TRUE (strip.isValid()) << name;
            ASSERT_EQ (strip.getWidth(), region.getWidth()) << name;
            ASSERT_EQ (strip.getHeight(), frames * region.getHeight()) << name;

            // Bands differ from one another: the control moves through the strip.
            const auto first = strip.getClippedImage ({ 0, 0, region.getWidth(), region.getHeight() });
            const auto last = strip.getClippedImage ({ 0, (frames - 1) * region.getHeight(), region.getWidth(), region.getHeight() });
            // Only the first and last bands are compared, and both loops stop at the first pixel
            // that differs.
            bool differs = false;
            for (int y = 0; y < region.getHeight() && ! differs; ++y)
                for (int x = 0; x < region.getWidth() && ! differs; ++x)
                    differs = first.getPixelAt (x, y) != last.getPixelAt (x, y);
            EXPECT_TRUE (differs) << name;

            // Where the default falls exactly on a frame, the start band is the resting editor.
            if (name == "Voices")
                continue;

            // Row y of the start band is row start * height + y of the strip: with start 2 and
            // height 40, rows 80 to 119. Colours must match exactly, and the first mismatch ends
            // the test instead of reporting every pixel.
            for (int y = 0; y < region.getHeight(); ++y)
                for (int x = 0; x < region.getWidth(); ++x)
                    ASSERT_EQ (strip.getPixelAt (x, start * region.getHeight() + y), base.getPixelAt (region.getX() + x, region.getY() + y))
                        << name << " at " << x << "," << y;
        }
    }
}

// An editor that changes size when one parameter moves: the frames of that parameter are smaller
// or larger than the base image. The missing pixels count as changed, so the parameter is
// rejected as one that redraws everything, and the run goes on unharmed once the size is back.
TEST (ResizingEditor, SizeParameterIsRejectedAndTheOthersAreRecorded)
{
    const auto output = freshPath ("resize");
    const auto run = runTool ({ fixtureBundle ("fixture-resize").getFullPathName(), output.getFullPathName(), "4" });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The lines are counted from the end, past however many progress lines come first, so at least
    // three must exist before they are indexed.
    ASSERT_GE (run.lines.size(), 3);
    EXPECT_EQ (run.lines[run.lines.size() - 3],
               "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 3 ecartes (redessinent tout l'ecran), image 600x400");
    EXPECT_EQ (run.lines[run.lines.size() - 1], "  ecartes : Theme, Spread, Size");

    const auto demo = readDemo (output);
    ASSERT_EQ (demo["controls"].size(), 7);

    for (const auto& c : arrayMember (demo, "controls"))
        for (const auto& part : arrayMember (c, "parts"))
        {
            const auto strip = decodeSprite (part["sprite"].toString());
            ASSERT_TRUE (strip.isValid()) << c["name"].toString();
            // The region's height comes from the base image's 400 rows, not from the resized
            // editor: h of 0.1 is 40 pixels, so 4 frames make a strip 160 high.
            EXPECT_EQ (strip.getHeight(), (int) c["frames"] * juce::roundToInt ((double) part["h"] * 400)) << c["name"].toString();
        }

    output.deleteRecursively();
}
