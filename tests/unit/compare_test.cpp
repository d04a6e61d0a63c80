// The comparison of two demos on made-up documents: matching, the colour test, shifts, animation,
// the base image, editor sizes, labels and the report's JSON.

#include "app/command_line.h"
#include "compare/comparison.h"
#include "compare/png_reader.h"
#include "compare/report.h"
#include "output/sprites.h"

#include "unit/test_images.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using namespace brelvana;
    using Rect = juce::Rectangle<int>;

    // The two differ by 190 in red and 116 in green, far more than the steps of 14 and 15 with
    // which the tolerance is tested, so swapping one for the other shows up as a difference.
    const juce::Colour backdrop (40, 44, 52);
    const juce::Colour ink (230, 160, 60);

    // makePart divides by these unless told otherwise, and the base image has this size. A test
    // with an editor of another size must pass that size to makePart, or its relative places are
    // wrong.
    constexpr int editorWidth = 120, editorHeight = 80;

    // A box-sized frame: the backdrop with a square of ink at (inkX, inkY).
    juce::Image frameWithInk (Rect box, int inkX, int inkY, int inkSize = 6, juce::Colour colour = ink)
    {
        // Only the size of the box is used here. The ink's position counts from the frame's own
        // corner, so ink at (8, 12) in the box at (10, 10) lies at (18, 22) in the editor.
        auto image = solidImage (box.getWidth(), box.getHeight(), backdrop);
        image.clear ({ inkX, inkY, inkSize, inkSize }, colour);
        return image;
    }

    // Stacks the frames downwards in one strip and stores it as a data URI, next to the box in
    // pixels and the same box as fractions of the editor. Four frames of 24 x 20 make a strip of
    // 24 x 80, with frame 2 starting at row 40.
    DemoPart makePart (Rect box, const std::vector<juce::Image>& frames, int width = editorWidth, int height = editorHeight)
    {
        juce::Image strip (juce::Image::RGB, box.getWidth(), box.getHeight() * (int) frames.size(), true);

        for (size_t k = 0; k < frames.size(); ++k)
            for (int y = 0; y < box.getHeight(); ++y)
                for (int x = 0; x < box.getWidth(); ++x)
                    strip.setPixelAt (x, (int) k * box.getHeight() + y, frames[k].getPixelAt (x, y));

        // The casts keep the division from being done in whole numbers, where 10 / 120 would be 0.
        return { box, (double) box.getX() / width, (double) box.getY() / height, (double) box.getWidth() / width,
                 (double) box.getHeight() / height, imageToDataUri (strip) };
    }

    // A knob whose ink square climbs one pixel per frame, in the box (10, 10, 24, 20).
    DemoControl knob (const juce::String& name = "Gain", Rect box = { 10, 10, 24, 20 })
    {
        // Frames and texts are filled in the same loop, because the control's frame count, its
        // texts and the height of its strip have to agree. Start is 1 so that a test can change it
        // to another valid frame.
        std::vector<juce::Image> frames;
        DemoControl control;
        control.name = name;
        control.frames = 4;
        control.start = 1;

        for (int k = 0; k < 4; ++k)
        {
            // The top of the ink is at row 12, 11, 10 and 9 of the box for frames 0 to 3, and the
            // texts run from "0 dB" to "30 dB".
            frames.push_back (frameWithInk (box, 8, 12 - k));
            control.texts.add (juce::String (k * 10) + " dB");
        }

        control.parts.push_back (makePart (box, frames));
        return control;
    }

    // A switch with two frames, off and on, in the box (60, 40, 30, 16).
    DemoControl toggle()
    {
        const Rect box { 60, 40, 30, 16 };
        DemoControl control;
        control.name = "Boost";
        control.frames = 2;
        control.discrete = true;
        control.texts = { "Off", "On" };
        // The square stays in place and only its colour changes, from grey to ink.
        control.parts.push_back (makePart (box, { frameWithInk (box, 2, 2, 12, juce::Colour (90, 90, 90)),
                                                  frameWithInk (box, 2, 2, 12, ink) }));
        return control;
    }

    // The default meter covers columns 90 to 109 and rows 4 to 9. The knob ends at column 33 and
    // the switch at column 89, so changing the meter's colour or width touches no control's box.
    juce::Image baseImage (juce::Colour meterColour = juce::Colour (80, 200, 120), int meterWidth = 20)
    {
        auto base = solidImage (editorWidth, editorHeight, backdrop);
        base.clear ({ 90, 4, meterWidth, 6 }, meterColour); // a meter, outside every control
        return base;
    }

    // The editor size is taken from the base image, but the fractions in the controls were
    // computed earlier by makePart. Both must be based on the same size. The default arguments are
    // built anew for each call, so no two demos share a control.
    Demo makeDemo (const juce::Image& base = baseImage(), std::vector<DemoControl> controls = { knob(), toggle() })
    {
        Demo demo;
        demo.plugin = "Test Plug";
        demo.version = "1.0";
        demo.width = base.getWidth();
        demo.height = base.getHeight();
        demo.base = imageToDataUri (base);
        demo.controls = std::move (controls);
        return demo;
    }

    // The frames of a part as images, to change one and build the part again.
    std::vector<juce::Image> framesOf (const DemoPart& part, int frames)
    {
        // Undoes makePart: what follows the first comma of the data URI is the base64 text, which
        // decodes to the PNG of the whole strip.
        juce::MemoryOutputStream png;
        juce::Base64::convertFromBase64 (png, part.sprite.fromFirstOccurrenceOf (",", false, false));
        const auto decoded = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
        std::vector<juce::Image> result;

        // getClippedImage only refers to the pixels of the strip. The copy gives each frame pixels
        // of its own, so a test can draw in one without writing to the shared strip.
        for (int k = 0; k < frames; ++k)
            result.push_back (decoded.getClippedImage ({ 0, k * part.box.getHeight(), part.box.getWidth(), part.box.getHeight() })
                                  .createCopy());

        return result;
    }

    // An empty list of animated areas: passed where no difference is to be set apart as animation.
    std::vector<juce::Rectangle<int>> none;
}

TEST (CompareMatching, NamesAreMatchedFirstComeFirstMatched)
{
    struct Case
    {
        juce::StringArray before, after;
        // Index in before, then index in after, with -1 on the side where the name has no partner.
        std::vector<std::pair<int, int>> expected;
    };

    // The pairs follow the order of before, and names found only in after come last: "A" against
    // "B", "A" gives (0, 1) and then (-1, 0).
    const Case cases[] = {
        { { "A", "B", "C" }, { "A", "B", "C" }, { { 0, 0 }, { 1, 1 }, { 2, 2 } } },
        { { "A", "B", "C" }, { "A", "C" }, { { 0, 0 }, { 1, -1 }, { 2, 1 } } },
        { { "A" }, { "B", "A" }, { { 0, 1 }, { -1, 0 } } },
        // A repeated name: the first before takes the first after, the second the second.
        { { "A", "A", "B" }, { "A", "B", "A" }, { { 0, 0 }, { 1, 2 }, { 2, 1 } } },
        { { "A", "A" }, { "A" }, { { 0, 0 }, { 1, -1 } } },
        { {}, { "A" }, { { -1, 0 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (matchNames (c.before, c.after), c.expected)
            << c.before.joinIntoString (",") << " / " << c.after.joinIntoString (",");
}

// matchParts gives index pairs in the same form as matchNames, and partChange then describes a
// single pair. Both get the same tolerance here.
TEST (CompareMatching, PartsPairByOverlapThenBySizeAndSayHowTheyChanged)
{
    struct Case
    {
        const char* what;
        std::vector<Rect> before, after;
        // In pixels, and applied to position and size separately. With 7, a box going from (10,
        // 10, 20, 20) to (15, 13, 26, 20) is the same, although its right edge went from 30 to 41;
        // a move by 8 is not.
        int tolerance;
        std::vector<std::pair<int, int>> pairs;
        std::vector<PartChange> changes; // of the matched pairs, in order
    };

    // Overlap is settled before size is looked at. In "one of two removed" both old boxes have the
    // size of the one left, but the second lies exactly on it and takes it, so the first is the
    // removed one. A box that overlaps nothing is paired only with one of equal size; otherwise it
    // counts as one part removed and one added.
    const Case cases[] = {
        { "same", { { 10, 10, 20, 20 } }, { { 10, 10, 20, 20 } }, 0, { { 0, 0 } }, { PartChange::same } },
        { "moved 2 px", { { 10, 10, 20, 20 } }, { { 10, 12, 20, 20 } }, 0, { { 0, 0 } }, { PartChange::moved } },
        { "taller", { { 10, 10, 20, 14 } }, { { 10, 10, 20, 20 } }, 0, { { 0, 0 } }, { PartChange::resized } },
        { "both", { { 10, 10, 20, 14 } }, { { 12, 10, 20, 20 } }, 0, { { 0, 0 } }, { PartChange::movedAndResized } },
        { "moved clear of itself", { { 10, 10, 20, 20 } }, { { 70, 50, 20, 20 } }, 0, { { 0, 0 } }, { PartChange::moved } },
        { "another size elsewhere", { { 10, 10, 20, 20 } }, { { 70, 50, 10, 20 } }, 0, { { 0, -1 }, { -1, 0 } }, {} },
        { "overlap wins over order", { { 0, 0, 10, 10 }, { 40, 0, 10, 10 } }, { { 41, 0, 10, 10 }, { 1, 0, 10, 10 } }, 0,
          { { 0, 1 }, { 1, 0 } }, { PartChange::moved, PartChange::moved } },
        { "one of two removed", { { 0, 0, 10, 10 }, { 40, 0, 10, 10 } }, { { 40, 0, 10, 10 } }, 0, { { 0, -1 }, { 1, 0 } },
          { PartChange::same } },
        { "within the tolerance", { { 10, 10, 20, 20 } }, { { 15, 13, 26, 20 } }, 7, { { 0, 0 } }, { PartChange::same } },
        { "past the tolerance", { { 10, 10, 20, 20 } }, { { 18, 10, 20, 20 } }, 7, { { 0, 0 } }, { PartChange::moved } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pairs = matchParts (c.before, c.after, c.tolerance);
        EXPECT_EQ (pairs, c.pairs);
        std::vector<PartChange> changes;

        // A part without a partner has -1 on one side. It has no second box to compare, and -1
        // cast to size_t would index far outside the vector.
        for (const auto& [i, j] : pairs)
            if (i >= 0 && j >= 0)
                changes.push_back (partChange (c.before[(size_t) i], c.after[(size_t) j], c.tolerance));

        EXPECT_EQ (changes, c.changes);
    }
}

TEST (ComparePixels, ShiftIsTheOffsetThatExplainsEveryDifference)
{
    // Leaves 8 pixels free on each side of the 40 x 32 picture, as many as the reach given to
    // findShift, so an offset within the reach still lands inside the picture.
    const Rect inner { 8, 8, 24, 16 };

    struct Case
    {
        const char* what;
        std::function<void (juce::Image&)> drawBefore, drawAfter;
        // The offset leads from before to after, so a positive y means lower. It is empty when the
        // pictures are equal or no single offset explains what differs.
        std::optional<juce::Point<int>> expected;
    };

    // Returns a drawing function that runs later, in the loop below. It has to capture by value,
    // since x, y and colour are gone by then.
    const auto square = [] (int x, int y, juce::Colour colour = ink) { return [=] (juce::Image& i) { i.clear ({ x, y, 6, 6 }, colour); }; };
    const auto nothing = [] (juce::Image&) {};

    const Case cases[] = {
        { "2 px lower", square (14, 12), square (14, 14), juce::Point<int> (0, 2) },
        { "3 px to the left and 1 up", square (14, 12), square (11, 11), juce::Point<int> (-3, -1) },
        { "identical", square (14, 12), square (14, 12), std::nullopt },
        { "another colour", square (14, 12), square (14, 12, juce::Colour (200, 40, 40)), std::nullopt },
        { "gone", square (14, 12), nothing, std::nullopt },
        // Content at the edge of the area, moved in from outside it: the surroundings are looked at.
        { "across the edge", square (5, 12), square (7, 12), juce::Point<int> (2, 0) },
        { "farther than the reach", square (10, 10), square (20, 10), std::nullopt },
        // Moved, and something new where the moved picture starts: after is looked at too.
        { "moved, and new at the edge", square (14, 12),
          [] (juce::Image& i) { i.clear ({ 14, 14, 6, 6 }, ink); i.clear ({ 26, 8, 2, 1 }, ink); }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto before = solidImage (40, 32, backdrop);
        auto after = solidImage (40, 32, backdrop);
        c.drawBefore (before);
        c.drawAfter (after);
        // In the last case the ink moved by (0, 2), which maps rows 8 to 23 of the area to rows 10
        // to 25 of after. The new spot is in row 8, so checking in that direction alone would miss
        // it. In "farther than the reach" the move is 10 pixels against a reach of 8.
        EXPECT_EQ (findShift (before, after, inner, 8), c.expected);
    }
}

// differenceMask marks the pixels that differ, and measureDifference sums them up in editor
// coordinates. Neighbouring pixels form a group, and a group is animated or not as a whole.
TEST (ComparePixels, AnimatedGroupsAreSetApartAndTheRestMeasured)
{
    // Two groups of differing pixels in a 60 x 40 area placed at (100, 50) of the editor.
    const Rect area { 100, 50, 60, 40 };
    auto a = solidImage (60, 40, backdrop);
    auto b = solidImage (60, 40, backdrop);
    b.clear ({ 2, 2, 10, 4 }, ink);   // 40 pixels, the left group
    b.clear ({ 40, 20, 5, 3 }, ink);  // 15 pixels, the right group

    {
        // Each block builds its own mask, because measureDifference also writes to it: it marks
        // the pixels of animated groups.
        auto mask = differenceMask (a, b);
        const auto d = measureDifference (mask, area, none);
        EXPECT_EQ (d.pixels, 55);
        EXPECT_EQ (d.animatedPixels, 0);
        // The smallest box around both groups. In the mask it runs from (2, 2) to the right
        // group's end at (45, 23), which makes 43 x 21, and the area's corner (100, 50) is added
        // to its position.
        EXPECT_EQ (d.box, Rect (102, 52, 43, 21));
    }
    {
        // An animated area touching one corner of the left group takes the whole group.
        auto mask = differenceMask (a, b);
        // The animated area is given in editor coordinates and covers columns and rows 0 to 3 of
        // the mask. It meets only 2 x 2 pixels of the left group, yet all 40 are set apart.
        const auto d = measureDifference (mask, area, { { 100, 50, 4, 4 } });
        EXPECT_EQ (d.pixels, 15);
        EXPECT_EQ (d.animatedPixels, 40);
        EXPECT_EQ (d.box, Rect (140, 70, 5, 3));
        // Stops the test here if the list is empty, as the next line reads its first entry.
        ASSERT_EQ (d.areas.size(), 1u);
        EXPECT_TRUE (d.areas[0].contains (d.box));
        // The mask is stored row by row, so this is column 11 of row 3: the last column of the
        // left group, well outside the animated area. It shows that the mark spread through the
        // group.
        EXPECT_EQ (mask[(size_t) (3 * 60 + 11)], differsAnimated);
        EXPECT_EQ (mask[(size_t) (21 * 60 + 41)], differs);
    }
}

TEST (CompareDemos, TwoEqualDemosAreUnchanged)
{
    const auto demo = makeDemo();
    // Strict, so that a difference in the base image would count as well.
    const auto result = compareDemos (demo, demo, none, true);
    EXPECT_FALSE (result.counts);
    EXPECT_EQ (result.status, PluginStatus::unchanged);
    EXPECT_TRUE (result.controls.empty());
    // Equal controls are only counted; the list holds the ones with something to report.
    EXPECT_EQ (result.unchangedControls, 2);
    EXPECT_EQ (result.base.pixels, 0);
    EXPECT_EQ (cardLabel (result), "unchanged");
}

// Each change made to a copy of one demo is reported, exactly, and nothing else.
TEST (CompareDemos, EachChangeIsReportedAloneAndExactly)
{
    const auto reference = makeDemo();

    // One way to alter a demo, and what the comparison must then say. The change works on a copy
    // of the reference, and the check sees only the result.
    struct Case
    {
        const char* what;
        std::function<void (Demo&)> change;
        std::function<void (const PluginComparison&)> check;
    };

    const Case cases[] = {
        { "one frame drawn differently",
          [] (Demo& d)
          {
              auto& part = d.controls[0].parts[0];
              auto frames = framesOf (part, 4);
              // Six white pixels in the corner of one frame, clear of the ink, which starts at
              // column 8 and row 10 in frame 2.
              frames[2].clear ({ 0, 0, 3, 2 }, juce::Colours::white);
              part = makePart (part.box, frames);
          },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              const auto& c = r.controls[0];
              EXPECT_EQ (c.name, "Gain");
              EXPECT_EQ (c.change, ControlChange::changed);
              EXPECT_TRUE (c.texts.empty());
              ASSERT_EQ (c.parts.size(), 1u);
              EXPECT_EQ (c.parts[0].change, PartChange::same);
              ASSERT_EQ (c.parts[0].frames.size(), 1u);
              EXPECT_EQ (c.parts[0].frames[0].frame, 2);
              EXPECT_EQ (c.parts[0].frames[0].difference.pixels, 6);
              // The corner (0, 0) of the frame is (10, 10) in the editor, because differences are
              // given in editor coordinates.
              EXPECT_EQ (c.parts[0].frames[0].difference.box, Rect (10, 10, 3, 2));
              // White is nowhere in the old frame, so no offset can explain it.
              EXPECT_FALSE (c.parts[0].frames[0].shift.has_value());
              EXPECT_EQ (c.parts[0].pictures.frame, 2);
              EXPECT_TRUE (c.parts[0].pictures.difference.isValid());
          } },
        { "a control drawn 2 px lower",
          [] (Demo& d)
          {
              // The box stays and only the ink inside it drops, so this has to come out as a shift
              // found in the pixels, not as a part that moved. In frame 0 the ink now covers rows
              // 14 to 19, the last of the box's 20, so nothing is cut off.
              const Rect box { 10, 10, 24, 20 };
              std::vector<juce::Image> frames;

              for (int k = 0; k < 4; ++k)
                  frames.push_back (frameWithInk (box, 8, 14 - k));

              d.controls[0].parts[0] = makePart (box, frames);
          },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              const auto& part = r.controls[0].parts.at (0);
              ASSERT_EQ (part.frames.size(), 4u);

              for (const auto& f : part.frames)
              {
                  // In frame 0 the ink goes from rows 12 to 17 to rows 14 to 19. Rows 12 and 13
                  // differ because it left them, rows 18 and 19 because it is new there: 4 x 6
                  // pixels.
                  EXPECT_EQ (f.difference.pixels, 24) << "frame " << f.frame; // two rows of 6 in each picture
                  EXPECT_EQ (f.shift, std::optional<juce::Point<int>> (juce::Point<int> (0, 2))) << "frame " << f.frame;
              }
          } },
        { "one text changed",
          [] (Demo& d) { d.controls[1].texts.set (1, "Engaged"); },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              const auto& c = r.controls[0];
              EXPECT_EQ (c.name, "Boost");
              ASSERT_EQ (c.texts.size(), 1u);
              EXPECT_EQ (c.texts[0].frame, 1);
              EXPECT_EQ (c.texts[0].before, std::optional<juce::String> ("On"));
              EXPECT_EQ (c.texts[0].after, std::optional<juce::String> ("Engaged"));
              // The part is listed even though its pictures are equal; only its list of differing
              // frames is empty.
              EXPECT_TRUE (c.parts.at (0).frames.empty());
          } },
        { "a control removed",
          [] (Demo& d) { d.controls.erase (d.controls.begin()); },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              EXPECT_EQ (r.controls[0].name, "Gain");
              EXPECT_EQ (r.controls[0].change, ControlChange::removed);
              // The same -1 as in matchNames, for the side that lacks the control.
              EXPECT_EQ (r.controls[0].afterIndex, -1);
              ASSERT_EQ (r.controls[0].parts.size(), 1u);
              EXPECT_EQ (r.controls[0].parts[0].change, PartChange::removed);
              EXPECT_EQ (r.controls[0].parts[0].beforeBox, Rect (10, 10, 24, 20));
              // The switch moved from index 1 to 0 when the knob was erased. It still counts as
              // unchanged, since controls are matched by name and not by index.
              EXPECT_EQ (r.unchangedControls, 1);
          } },
        { "a control added",
          [] (Demo& d) { d.controls.push_back (knob ("Tone", { 10, 50, 24, 20 })); },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              EXPECT_EQ (r.controls[0].name, "Tone");
              EXPECT_EQ (r.controls[0].change, ControlChange::added);
              EXPECT_EQ (r.controls[0].beforeIndex, -1);
              EXPECT_EQ (r.controls[0].afterIndex, 2);
          } },
        { "one frame more",
          [] (Demo& d)
          {
              // Frame count, texts and strip are extended together, so that the altered demo is
              // consistent in itself. The new frame repeats the "On" picture.
              auto& c = d.controls[1];
              c.frames = 3;
              c.texts.add ("Max");
              auto frames = framesOf (c.parts[0], 2);
              frames.push_back (frames[1]);
              c.parts[0] = makePart (c.parts[0].box, frames);
          },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              const auto& c = r.controls[0];
              EXPECT_EQ (c.framesBefore, 2);
              EXPECT_EQ (c.framesAfter, 3);
              ASSERT_EQ (c.texts.size(), 1u);
              EXPECT_EQ (c.texts[0].frame, 2);
              // An empty side means that this demo has no such frame, which is not the same as an
              // empty text.
              EXPECT_FALSE (c.texts[0].before.has_value());
              // With 2 frames against 3 the pictures are not compared at all, although the first
              // two are equal.
              EXPECT_FALSE (c.parts.at (0).framesCompared);
          } },
        { "a part moved",
          [] (Demo& d)
          {
              auto& part = d.controls[1].parts[0];
              // The box is rebuilt through makePart, which also works out the fractions for the
              // new place. The frames are the old ones, so the place is all that differs.
              part = makePart (part.box.translated (4, 0), framesOf (part, 2));
          },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              const auto& part = r.controls[0].parts.at (0);
              EXPECT_EQ (part.change, PartChange::moved);
              EXPECT_EQ (part.beforeBox, Rect (60, 40, 30, 16));
              EXPECT_EQ (part.afterBox, Rect (64, 40, 30, 16));
          } },
        { "the default frame",
          [] (Demo& d) { d.controls[0].start = 2; },
          [] (const PluginComparison& r)
          {
              ASSERT_EQ (r.controls.size(), 1u);
              EXPECT_EQ (r.controls[0].startBefore, 1);
              EXPECT_EQ (r.controls[0].startAfter, 2);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh copy for each case, so that changes do not add up from one to the next.
        auto after = reference;
        c.change (after);
        // Not strict: changes to controls count without it. No case touches the base image, hence
        // the 0 pixels expected below.
        const auto result = compareDemos (reference, after, none, false);
        EXPECT_TRUE (result.counts);
        EXPECT_EQ (result.status, PluginStatus::changed);
        EXPECT_EQ (result.base.pixels, 0);
        EXPECT_FALSE (result.sizeChanged);
        c.check (result);
    }
}

TEST (CompareDemos, PixelsDifferOnlyBeyondTheColourTolerance)
{
    // The expectations are worked out from colourTolerance, so they hold for another value too.
    // The pair tests the edge only while one of the two is above the tolerance and the other is
    // not; if the constant changes, these must follow.
    for (const int delta : { 14, 15 })
    {
        SCOPED_TRACE (delta);
        auto after = makeDemo();
        auto& part = after.controls[0].parts[0];
        auto frames = framesOf (part, 4);
        const auto colour = frames[0].getPixelAt (0, 0);
        // Changes a single channel of a single pixel. The corner shows the backdrop, whose green
        // of 44 becomes 58 or 59, so the sum cannot pass 255. One such pixel is enough to make the
        // control changed.
        frames[0].setPixelAt (0, 0, juce::Colour (colour.getRed(), (juce::uint8) (colour.getGreen() + delta), colour.getBlue()));
        part = makePart (part.box, frames);

        const auto result = compareDemos (makeDemo(), after, none, false);
        EXPECT_EQ (result.counts, delta > colourTolerance);
        EXPECT_EQ (result.controls.size(), delta > colourTolerance ? 1u : 0u);
    }
}

TEST (CompareDemos, BaseImageOutsideThePartsCountsOnlyWhenStrict)
{
    const auto before = makeDemo (baseImage (juce::Colour (80, 200, 120), 20));
    // The meter is longer, and the knob's box at rest differs too (inside a part: not the base's).
    auto changedBase = baseImage (juce::Colour (80, 200, 120), 26);
    // This 4 x 4 square lies inside the knob's box, which starts at (10, 10), and so must not add
    // to the base image's count.
    changedBase.clear ({ 12, 12, 4, 4 }, juce::Colours::white);
    const auto after = makeDemo (changedBase);

    for (const bool strict : { false, true })
    {
        SCOPED_TRACE (strict);
        const auto result = compareDemos (before, after, none, strict);
        EXPECT_TRUE (result.baseCompared);
        // The meter grew from 20 to 26 columns, so columns 110 to 115 are new in its 6 rows: 36
        // pixels.
        EXPECT_EQ (result.base.pixels, 6 * 6);
        EXPECT_EQ (result.base.box, Rect (110, 4, 6, 6));
        // The difference is measured and pictured either way. Strictness only decides whether it
        // counts, so a result that is not strict can be labelled "unchanged" and still have 36
        // differing base pixels.
        EXPECT_EQ (result.counts, strict);
        EXPECT_EQ (cardLabel (result), strict ? "base image changed" : "unchanged");
        ASSERT_EQ (result.basePictures.size(), 1u);
        EXPECT_TRUE (result.basePictures[0].area.contains (result.base.box));
    }
}

TEST (CompareDemos, EditorsOfAnotherSizeCompareByPlacesRelativeToTheEditor)
{
    const auto before = makeDemo();
    // The same editor at 1.5 times the size: the knob's part where it was, relatively; the switch
    // clearly elsewhere.
    Demo after = before;
    after.width = 180;
    after.height = 120;
    // Passes the new editor size on, so that the fractions refer to 180 x 120. It reads two
    // frames, which fits the switch but not the knob.
    const auto scaled = [&] (const DemoPart& p, Rect box) { return makePart (box, framesOf (p, 2), 180, 120); };
    // At 1.5 times the size the knob's box would start at (15, 15). It is put at 16 and must still
    // be unchanged, so places are compared with some room for rounding. The frames keep their old
    // 24 x 20 pixels and fill only a corner of the new strip, which does not matter because
    // pictures are not compared here.
    after.controls[0].parts[0] = makePart ({ 16, 15, 36, 30 }, framesOf (before.controls[0].parts[0], 4), 180, 120);
    // The same relative place would be (90, 60). At 90 the switch sits 30 pixels lower, while 45 x
    // 24 is exactly 1.5 times its old size, so it moved and was not resized.
    after.controls[1].parts[0] = scaled (before.controls[1].parts[0], { 90, 90, 45, 24 });

    const auto result = compareDemos (before, after, none, false);
    EXPECT_TRUE (result.sizeChanged);
    EXPECT_TRUE (result.counts);
    // Base images of different sizes have no matching pixels, so they are left out of the
    // comparison.
    EXPECT_FALSE (result.baseCompared);
    ASSERT_EQ (result.controls.size(), 1u);
    EXPECT_EQ (result.controls[0].name, "Boost");
    EXPECT_EQ (result.controls[0].parts.at (0).change, PartChange::moved);
    EXPECT_FALSE (result.controls[0].parts.at (0).framesCompared);
    EXPECT_EQ (result.unchangedControls, 1);
}

TEST (CompareDemos, WhatDiffersBetweenTwoRunsOfOneBuildIsAnimation)
{
    // Two runs of one build: the meter differs, and so does a spot in the switch's "on" frame.
    const auto withSpot = [] (juce::Colour spot)
    {
        auto control = toggle();
        auto frames = framesOf (control.parts[0], 2);
        frames[1].clear ({ 24, 10, 3, 3 }, spot);
        control.parts[0] = makePart (control.parts[0].box, frames);
        return control;
    };

    const auto first = makeDemo (baseImage (juce::Colour (80, 200, 120), 20), { knob(), withSpot (juce::Colours::red) });
    const auto second = makeDemo (baseImage (juce::Colour (80, 200, 120), 14), { knob(), withSpot (juce::Colours::blue) });
    // Takes what differs between the two runs as animated areas: columns 104 to 109 of the meter,
    // where the widths 20 and 14 disagree, and the switch's spot. The knob is equal in both runs
    // and adds nothing.
    const auto animated = learnAnimation (first, second);
    ASSERT_FALSE (animated.empty());

    // The new build: the meter and the spot again differ, and the knob's frame 0 really changed.
    auto knobChanged = knob();
    auto frames = framesOf (knobChanged.parts[0], 4);
    frames[0].clear ({ 0, 0, 2, 2 }, juce::Colours::white);
    knobChanged.parts[0] = makePart (knobChanged.parts[0].box, frames);
    // Compared with the first run, a meter of 17 differs in columns 107 to 109, which lie inside
    // the learned area. The green spot is a colour neither run had, but its place was learned.
    const auto after = makeDemo (baseImage (juce::Colour (80, 200, 120), 17), { knobChanged, withSpot (juce::Colours::green) });

    for (const bool learned : { false, true })
    {
        SCOPED_TRACE (learned);
        const auto result = compareDemos (first, after, learned ? animated : none, true);
        ASSERT_FALSE (result.controls.empty());
        EXPECT_EQ (result.controls[0].name, "Gain");
        // The 2 x 2 pixels of the knob count either way, because no learned area touches them.
        EXPECT_EQ (result.controls[0].parts.at (0).frames.at (0).difference.pixels, 4);
        // Learned, the switch's spot and the meter are animation: only the knob counts.
        EXPECT_EQ (result.controls.size(), learned ? 1u : 2u);
        // The 3 x 6 pixels of the meter are not dropped once learned: they move from the counted
        // to the animated pixels.
        EXPECT_EQ (result.base.pixels, learned ? 0 : 3 * 6);
        EXPECT_EQ (result.base.animatedPixels, learned ? 3 * 6 : 0);
    }
}

TEST (CompareReport, CardLabelsSayWhatChanged)
{
    PluginComparison p;
    // Works on the one p above and sets these four fields anew in each call, so nothing is left
    // over from the call before. The controls are empty ones, since the label needs only how many
    // there are.
    const auto label = [&] (PluginStatus status, int controls, bool renamed = false, bool resized = false)
    {
        p.status = status;
        p.controls.assign ((size_t) controls, ControlComparison());
        p.nameChanged = renamed;
        p.sizeChanged = resized;
        return cardLabel (p);
    };

    EXPECT_EQ (label (PluginStatus::unchanged, 0), "unchanged");
    EXPECT_EQ (label (PluginStatus::changed, 1), "1 control changed");
    EXPECT_EQ (label (PluginStatus::changed, 3), "3 controls changed");
    EXPECT_EQ (label (PluginStatus::changed, 0, false, true), "resized");
    // Several facts are joined by commas, and a count of 0 controls is not mentioned.
    EXPECT_EQ (label (PluginStatus::changed, 0, true, true), "renamed, resized");
    EXPECT_EQ (label (PluginStatus::added, 0), "new");
    EXPECT_EQ (label (PluginStatus::removed, 0), "gone");
    EXPECT_EQ (label (PluginStatus::notCompared, 0), "not compared");
}

TEST (CompareReport, JsonIsOneLineWithTheFactsOfEveryPlugin)
{
    auto after = makeDemo();
    after.version = "1.1";
    // The text must be set before the knob is erased, because the switch is at index 1 only until
    // then. The quotes in it test the escaping in both JSON and HTML.
    after.controls[1].texts.set (1, "Engaged \"x\"");
    after.controls.erase (after.controls.begin());

    ComparisonReport report;
    report.before = "/b";
    report.after = "/a";
    report.plugins.push_back (compareDemos (makeDemo(), after, none, false));
    // compareDemos is given two demos and no folder, so the folder is filled in afterwards.
    report.plugins.back().folder = "Test Plug";
    // Put together by hand, as there is no second demo to compare with. Only the facts of the
    // before side are set, so the report has to do without the others.
    PluginComparison gone;
    gone.status = PluginStatus::removed;
    gone.counts = true;
    gone.folder = "Other";
    gone.beforeFacts = demoFacts (makeDemo());
    report.plugins.push_back (gone);

    const auto text = reportJson (report);
    ASSERT_FALSE (text.empty());
    // The line break at the very end is the only one. The check above keeps size() - 1 from
    // wrapping around on an empty text.
    EXPECT_EQ (text.find ('\n'), text.size() - 1);

    const auto json = juce::JSON::parse (juce::String (text));
    EXPECT_EQ (json["format"].toString(), "brelvana-compare-v1");
    EXPECT_EQ (json["kind"].toString(), "demos");
    EXPECT_EQ (json["outcome"].toString(), "different");
    EXPECT_EQ ((int) json["summary"]["changed"], 1);
    EXPECT_EQ ((int) json["summary"]["gone"], 1);
    ASSERT_EQ (json["plugins"].size(), 2);

    const auto first = json["plugins"][0];
    // Anchors count from 1, not 0, and are the ids used in the HTML page.
    EXPECT_EQ (first["anchor"].toString(), "plugin-1");
    EXPECT_EQ (first["folder"].toString(), "Test Plug");
    // The removed knob counts as a changed control along with the switch's new text.
    EXPECT_EQ (first["label"].toString(), "2 controls changed");
    EXPECT_EQ (first["version"]["before"].toString(), "1.0");
    EXPECT_EQ (first["version"]["after"].toString(), "1.1");
    EXPECT_EQ ((int) first["size"]["after"]["width"], editorWidth);
    ASSERT_EQ (first["controls"].size(), 2);
    EXPECT_EQ (first["controls"][0]["name"].toString(), "Gain");
    EXPECT_EQ (first["controls"][0]["change"].toString(), "removed");
    // A control that is gone has no frame count on the after side, and the report leaves it void
    // instead of writing 0.
    EXPECT_TRUE (first["controls"][0]["frames"]["after"].isVoid());
    EXPECT_EQ (first["controls"][0]["parts"][0]["box"]["before"]["w"], juce::var (24));
    EXPECT_EQ (first["controls"][1]["texts"][0]["after"].toString(), "Engaged \"x\"");
    EXPECT_TRUE (first["animatedAreas"].isVoid());

    const auto second = json["plugins"][1];
    EXPECT_EQ (second["status"].toString(), "gone");
    EXPECT_TRUE (second["plugin"]["after"].isVoid());
    // Nothing was compared for this plug-in, so there is no number here, not even 0.
    EXPECT_TRUE (second["controlsChanged"].isVoid());

    // The page names the changed control and embeds its pictures.
    const auto html = juce::String (reportHtml (report));
    EXPECT_TRUE (html.contains ("id=\"plugin-2\""));
    // The text goes into the page with its quotes escaped, so it cannot end an attribute early.
    EXPECT_TRUE (html.contains ("Engaged &quot;x&quot;"));
    EXPECT_TRUE (html.contains ("src=\"data:image/png;base64,"));
    // Pictures are embedded as data, so the page can be passed on as a single file.
    EXPECT_FALSE (html.contains ("src=\"http"));
}

TEST (CompareInput, DocumentsThatAreNoDemoSayWhy)
{
    struct Case
    {
        const char* text;
        const char* problem;
    };

    // The checks run in a fixed order: format, editor size, the list of controls, then the
    // contents of each control. A document with several gaps reports the first, so {"width": 10}
    // is told about its format. Brackets inside a string are not nesting: the document with a long
    // run of them in "x" gets as far as its missing size.
    const Case cases[] = {
        { "not json", "is not a JSON document" },
        { "[1, 2]", "is not a JSON document" },
        { R"({"format": "brelvana-demo-v2", "width": 10, "height": 10, "controls": []})", "its format: \"brelvana-demo-v2\"" },
        { R"({"width": 10})", "its format: none" },
        { R"({"format": "brelvana-demo-v1", "width": 0, "height": 10, "controls": []})", "gives no editor size" },
        { R"({"format": "brelvana-demo-v1", "width": 10, "height": 10})", "has no \"controls\"" },
        { R"({"format": "brelvana-demo-v1", "width": 10, "height": 10, "controls": [{"name": "A", "frames": 2, "texts": []}]})",
          "control 1 \"A\" lacks \"texts\" or \"parts\"" },
        { R"({"format": "brelvana-demo-v1", "width": 10, "height": 10, "controls": [{"name": "A", "frames": 2, "texts": [], "parts": [{"x": 0}]}]})",
          "part without its place or its strip" },
        // What the framework's parser would overflow on, refused before it parses: a whole part of 19
        // digits, an exponent of 5, and nesting beyond 16 levels. Long fractions are read as doubles.
        { R"({"format": "brelvana-demo-v1", "width": 8888888888888888888, "height": 10, "controls": []})",
          " holds a number of more than 18 digits" },
        { R"({"format": "brelvana-demo-v1", "width": -8888888888888888888.5, "height": 10, "controls": []})",
          " holds a number of more than 18 digits" },
        { R"({"format": "brelvana-demo-v1", "width": 10, "height": 10, "s": 0.12345678901234567890123, "t": 1e-300})",
          "has no \"controls\"" },
        { R"({"format": "brelvana-demo-v1", "width": 10, "height": 10, "t": 1e-1234567890123456789})",
          " holds a number whose exponent has more than 4 digits" },
        { R"({"format": "brelvana-demo-v1", "x": "[[[[[[[[[[[[[[[[[[[[", "y": [[[[[[[[[[[[[[[]]]]]]]]]]]]]]], "width": 0})", "gives no editor size" },
        { R"({"format": "brelvana-demo-v1", "y": [[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]})", " nests deeper than 16 levels" },
    };

    for (const auto& c : cases)
    {
        const auto reading = readDemoText (c.text, "some/demo.json");
        EXPECT_FALSE (reading.ok) << c.text;
        // Each problem starts with the name handed in, so the message says by itself which
        // document is meant.
        EXPECT_TRUE (reading.problem.startsWith ("some/demo.json")) << reading.problem;
        EXPECT_TRUE (reading.problem.contains (c.problem)) << c.text << ": " << reading.problem;
    }

    const auto good = readDemoText (R"({"format": "brelvana-demo-v1", "plugin": "P", "width": 200, "height": 100, "base": "",
        "controls": [{"name": "A", "frames": 2, "discrete": true, "start": 1, "texts": ["a", "b"],
                      "parts": [{"x": 0.25, "y": 0.5, "w": 0.1, "h": 0.2, "sprite": ""}]}], "scale": 2.0})", "d");
    ASSERT_TRUE (good.ok) << good.problem;
    EXPECT_EQ (good.demo.scale, 2.0);
    ASSERT_EQ (good.demo.controls.size(), 1u);
    // The fractions are multiplied by the editor size: 0.25 x 200 and 0.5 x 100 give the corner
    // (50, 50), 0.1 x 200 and 0.2 x 100 the size 20 x 20.
    EXPECT_EQ (good.demo.controls[0].parts.at (0).box, Rect (50, 50, 20, 20));
    EXPECT_EQ (good.demo.controls[0].texts, juce::StringArray ("a", "b"));
}

// The comparison's own PNG reader gives back what the framework's writer wrote, RGB and ARGB, and
// refuses every damaged or oversized file with a reason, before it allocates for it.
TEST (CompareInput, PngsAreReadAsWrittenAndDamagedOnesRefused)
{
    auto picture = solidImage (37, 23, backdrop);
    picture.clear ({ 3, 4, 9, 7 }, ink);
    // The very last pixel of the picture gets a colour of its own, so a reader that loses the last
    // row or column is noticed.
    picture.setPixelAt (36, 22, juce::Colour (1, 2, 3));

    for (const bool alpha : { false, true })
    {
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (alpha ? picture.convertedToFormat (juce::Image::ARGB) : picture, png));
        // The limit is exactly the picture's 851 pixels and must still let it through; with 850,
        // below, it is refused.
        const auto read = readPng (png.getData(), png.getDataSize(), 37 * 23);
        ASSERT_TRUE (read.image.isValid()) << read.problem;
        ASSERT_EQ (read.image.getBounds(), picture.getBounds());

        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ (read.image.getPixelAt (x, y), picture.getPixelAt (x, y)) << x << ", " << y << (alpha ? " ARGB" : " RGB");

        EXPECT_EQ (readPng (png.getData(), png.getDataSize(), 37 * 23 - 1).problem,
                   "is a PNG of 37 x 23 pixels, more than the 850 a picture may have");
    }

    juce::MemoryOutputStream written;
    juce::PNGImageFormat().writeImageToStream (picture, written);
    const auto good = written.getMemoryBlock();

    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
        const char* problem;
    };

    // Flips one bit of the byte at the given place. In a PNG the 8-byte signature is followed by
    // the header's length and type, its data from byte 16 and its CRC from byte 29, so byte 30 is
    // in the CRC and byte 18 in the width. Either way the two no longer agree.
    const auto flip = [] (size_t at) { return [at] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[at] ^= 0x10; }; };
    // Counts from the end of the file. The closing chunk takes 12 bytes and the CRC before it 4,
    // so 20 back is still image data, and cutting off 12 removes exactly the closing chunk.
    const auto from = [&good] (size_t back) { return good.getSize() - back; };

    const Case cases[] = {
        { "empty", [] (juce::MemoryBlock& b) { b.setSize (0); }, "is not a PNG (no PNG signature)" },
        { "text", [] (juce::MemoryBlock& b) { b.replaceAll ("<html>", 6); }, "is not a PNG (no PNG signature)" },
        { "signature alone", [] (juce::MemoryBlock& b) { b.setSize (8); }, "is a PNG without its header" },
        { "header's CRC", flip (30), "is a damaged PNG (bad CRC in its header)" },
        { "size changed", flip (18), "is a damaged PNG (bad CRC in its header)" },
        { "cut in half", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); }, "is a PNG cut short" },
        { "without its end", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 12); }, "is a PNG cut short" },
        { "image data", flip (from (20)), "is a damaged PNG (bad CRC)" },
    };

    for (const auto& c : cases)
    {
        auto damaged = good;
        c.damage (damaged);
        // The limit is far above the picture's 851 pixels, so a refusal here comes from the damage
        // and not from the size.
        const auto read = readPng (damaged.getData(), damaged.getSize(), 1 << 20);
        EXPECT_FALSE (read.image.isValid()) << c.what;
        EXPECT_EQ (read.problem, c.problem) << c.what;
    }

    // The start of the URI and the base64 text each have their own message, before any PNG is
    // looked at.
    EXPECT_EQ (readPngDataUri ("data:image/png;base64,@@", 100).problem, "is not valid base64");
    EXPECT_EQ (readPngDataUri ("data:text/html,<p>", 100).problem, "is not a PNG data URI");
}

// Every picture of a read demo is checked against the size its place needs.
TEST (CompareInput, EachPictureOfADemoMustFitItsPlace)
{
    const auto demo = makeDemo();
    // An empty text means that every picture fits.
    EXPECT_EQ (checkDemoImages (demo, "d.json"), "");

    // Only the frame count is changed and the strip stays as it was: 4 x 20 = 80 rows, where 3
    // frames need 60. Controls and parts are numbered from 1 in the message.
    auto shortStrip = demo;
    shortStrip.controls[0].frames = 3;
    EXPECT_EQ (checkDemoImages (shortStrip, "d.json"), "d.json: control 1 \"Gain\" part 1: its strip is 24 x 80 pixels where its place needs 24 x 60");

    // One row short is already refused; the size has to match exactly.
    auto smallBase = demo;
    smallBase.base = imageToDataUri (solidImage (editorWidth, editorHeight - 1, backdrop));
    EXPECT_EQ (checkDemoImages (smallBase, "d.json"), "d.json: the base image is 120 x 79 pixels where its place needs 120 x 80");

    // The reader's limits hold whatever the probe can write.
    static_assert (demoLimits::maxFrames >= maxFramesPerSetting, "a frame count the probe writes would be refused");
}
