// The split's pure parts: a sweep's record and an instance's calibration read back from the spill
// folder exactly as written, the replay in parameter order through the run's own analysis, and
// when two instances' base images count as the same editor.

#include "split/spill.h"
#include "split/worker.h"
#include "unit/test_images.h"

#include <gtest/gtest.h>

using namespace brelvana;

namespace
{
    // Only names a folder and creates nothing, so the first write has to make it. The random UUID
    // keeps runs that share the temp directory out of each other's records.
    juce::File freshSpill (const juce::String& stem)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("brelvana-" + stem + "-" + juce::Uuid().toDashedString());
    }

    // Two invalid images count as the same, and one invalid image never equals a valid one. The
    // bounds are compared before the pixels, so sameArea only gets valid images of equal size.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        return a.isValid() == b.isValid() && (! a.isValid() || (a.getBounds() == b.getBounds() && sameArea (a, a.getBounds(), b, {})));
    }

    ChangeMask maskWith (int width, int height, juce::Rectangle<int> area)
    {
        auto mask = makeMask (width, height);
        fillRegion (mask, width, area);
        return mask;
    }
}

TEST (SplitSpill, ARecordAndACalibrationReadBackAsWritten)
{
    // Both masks and the base image have this size, and readRecord is given it again below. A
    // record does not supply its own size on trust.
    constexpr int width = 37, height = 23;
    const auto spill = freshSpill ("spill");
    const auto instance = instanceFolder (spill, 2);

    InstanceCalibration calibration;
    calibration.parameterCount = 31;
    calibration.share = 8;
    calibration.width = width;
    calibration.height = height;
    calibration.scale = 1.5;
    // Non-ASCII text has to go through fromUTF8, as juce::String's plain char constructor expects
    // ASCII. The quotes check that the name survives whatever quoting the stored form uses.
    calibration.description.name = juce::String::fromUTF8 ("St\xc3\xa9r\xc3\xa9o \"EQ\"");
    calibration.description.version = "1.2.3";
    calibration.baseImage = patternImage (width, height, 5);
    calibration.noiseMask = maskWith (width, height, { 3, 4, 5, 6 });
    ASSERT_TRUE (writeCalibration (instance, calibration));
    ASSERT_TRUE (hasCalibration (instance));

    // Holds the awkward values on purpose: quotes, a backslash and accents in the name, an empty
    // text between two others, an invalid image between two valid ones, and a last frame two
    // pixels narrower than the record. Each must come back in its own place, so a gap may not
    // shift what follows it.
    SweepRecord record { juce::String::fromUTF8 ("Width \"St\xc3\xa9r\xc3\xa9o\" \\ M/S"), 0.25f, 3, true,
                         { "-12 dB", "", juce::String::fromUTF8 ("\xe2\x88\x9e") },
                         { patternImage (width, height, 1), juce::Image(), patternImage (width - 2, height, 9) },
                         maskWith (width, height, { 0, 0, 10, 2 }), maskWith (width, height, { 20, 10, 3, 3 }), true, true };
    ASSERT_TRUE (writeRecord (instance, 17, record));
    // The calibration written to the same folder is not counted as a record.
    EXPECT_EQ (recordsWritten (instance), 1);
    // The record's last flag, again, puts it under the "-again" name, so it has to be looked up
    // with true here and below.
    EXPECT_EQ (recordFile (instance, 17, true).getFileName(), "p17-again.rec");

    InstanceCalibration readCalibrationBack;
    ASSERT_TRUE (readCalibration (instance, readCalibrationBack));
    EXPECT_EQ (readCalibrationBack.parameterCount, 31);
    EXPECT_EQ (readCalibrationBack.share, 8);
    EXPECT_EQ (readCalibrationBack.scale, 1.5);
    EXPECT_EQ (readCalibrationBack.description.name, calibration.description.name);
    EXPECT_EQ (readCalibrationBack.description.version, "1.2.3");
    EXPECT_TRUE (sameImages (readCalibrationBack.baseImage, calibration.baseImage));
    EXPECT_EQ (readCalibrationBack.noiseMask, calibration.noiseMask);

    SweepRecord back;
    ASSERT_TRUE (readRecord (recordFile (instance, 17, true), back, width, height));
    EXPECT_EQ (back.name, record.name);
    EXPECT_EQ (back.defaultValue, 0.25f);
    EXPECT_EQ (back.frameCount, 3);
    EXPECT_TRUE (back.discrete && back.visible && back.again);
    EXPECT_EQ (back.texts, record.texts);
    ASSERT_EQ (back.frames.size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (sameImages (back.frames[i], record.frames[i])) << i;

    EXPECT_EQ (back.changeMask, record.changeMask);
    EXPECT_EQ (back.noiseGrowth, record.noiseGrowth);

    // A record of another size, or a truncated one, is refused rather than read wrongly.
    EXPECT_FALSE (readRecord (recordFile (instance, 17, true), back, width + 1, height));
    const auto file = recordFile (instance, 17, true);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The first half still starts like a good record, so the reader must notice that the data ends
    // early.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    EXPECT_FALSE (readRecord (file, back, width, height));
    spill.deleteRecursively();
}

// Two sweeps: the first leaves a residue over part of the second's change. Replayed in order, the
// noise it adds clears that part; replayed the other way, it does not.
TEST (SplitSpill, TheReplayInParameterOrderClearsALaterChangeWithAnEarlierResidue)
{
    constexpr int width = 120, height = 60;
    const auto base = solidImage (width, height, juce::Colours::darkgrey);
    auto frame = base.createCopy();
    frame.clear ({ 50, 20, 40, 10 }, juce::Colours::yellow);

    // No frames and no change, only noise growth: x 47 to 62, y 17 to 32. It overlaps the left end
    // of the second sweep's change, which covers x 50 to 89, y 20 to 29.
    SweepRecord first { "First", 0.0f, 2, false, { "a", "b" }, {}, makeMask (width, height),
                        maskWith (width, height, { 47, 17, 16, 16 }), false, false };
    SweepRecord second { "Second", 0.0f, 2, false, { "c", "d" }, { base, frame }, maskWith (width, height, { 50, 20, 40, 10 }),
                         makeMask (width, height), true, false };

    auto noise = makeMask (width, height);
    std::vector<juce::Rectangle<int>> regions;
    // Called for its effect on noise as well: a sweep that yields no button still adds its growth
    // to the mask the next call reads.
    EXPECT_EQ (analyseSweep (first, noise, base, width, height).classification, Classification::noButton);
    const auto inOrder = analyseSweep (second, noise, base, width, height, &regions);
    ASSERT_EQ (inOrder.classification, Classification::recorded);
    ASSERT_EQ (regions.size(), 1u);
    // The residue covers the change up to x 62, leaving 63 to 89. The bound of 57 leaves room for
    // a region drawn a few pixels wider than its change.
    EXPECT_GE (regions[0].getX(), 57);
    EXPECT_TRUE (inOrder.control.isObject());

    // An empty mask stands for the second sweep being replayed first, so its change keeps its left
    // end at x 50. The same regions vector is passed again and must hold one entry, not two: each
    // analysis replaces its contents.
    auto fresh = makeMask (width, height);
    analyseSweep (second, fresh, base, width, height, &regions);
    ASSERT_EQ (regions.size(), 1u);
    EXPECT_LE (regions[0].getX(), 50);
}

TEST (SplitSpill, TwoInstancesShowTheSameEditorUnlessTheyDifferApartFromWhatMoves)
{
    constexpr int width = 200, height = 100;
    const auto base = patternImage (width, height, 3);
    const auto noise = maskWith (width, height, { 120, 10, 50, 10 }); // a meter's moving end

    const auto changed = [&] (juce::Rectangle<int> area)
    {
        // juce::Image shares its pixels when copied, so without createCopy the clear would paint
        // into base and spoil every other case.
        auto image = base.createCopy();
        image.clear (area, juce::Colours::red);
        return image;
    };

    struct Case { const char* what; juce::Image other; ChangeMask otherNoise; bool same; };
    // The third and fifth rows change the same 5 by 5 patch and differ only in the other
    // instance's noise, which alone turns the answer. In the fourth, the change ends at x 118 and
    // the noise starts at x 120: it lies outside the mask, yet still counts as part of what moves
    // there.
    const Case cases[] = {
        { "alike", base.createCopy(), makeMask (width, height), true },
        { "within the noise", changed ({ 130, 12, 20, 5 }), makeMask (width, height), true },
        { "within the other's noise", changed ({ 10, 70, 5, 5 }), maskWith (width, height, { 8, 68, 9, 9 }), true },
        { "beside the noise, in its area", changed ({ 110, 10, 9, 10 }), makeMask (width, height), true },
        { "apart from anything that moves", changed ({ 10, 70, 5, 5 }), makeMask (width, height), false },
        { "one pixel apart", changed ({ 5, 5, 1, 1 }), makeMask (width, height), false },
        { "of another size", patternImage (width, height - 1, 3), makeMask (width, height - 1), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sameEditor (c.other, c.otherNoise, base, noise), c.same) << c.what;
}
