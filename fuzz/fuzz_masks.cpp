// The change-mask operations against element-wise references: accumulateChanges with captures of
// every size and format (and null ones), dilateMask on grids of any size, mergeMask, subtractMask
// and fillRegion with rectangles anywhere.

#include "capture/change_mask.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>

using brelvana::ChangeMask;

namespace
{
    // count bytes, from at most maxSource input bytes (the rest stay clear): any value, or 1 with
    // a density that the input chooses.
    ChangeMask randomBits (FuzzedDataProvider& in, size_t count, bool anyByte, size_t maxSource = SIZE_MAX)
    {
        // Elements past the bytes taken from the input keep this 0, so the mask has count elements
        // even when the input runs short.
        ChangeMask bytes (count, 0);
        // Read even when anyByte makes it unused. Otherwise a byte below density sets its element:
        // density 64 sets those for bytes 0 to 63, and density 0 sets none.
        const auto density = in.ConsumeIntegral<std::uint8_t>();
        // ConsumeBytes returns fewer bytes than asked for when the input ends, which is why the
        // loop runs to source.size() and not to count.
        auto source = in.ConsumeBytes<std::uint8_t> (std::min (count, maxSource));

        for (size_t i = 0; i < source.size(); ++i)
            bytes[i] = anyByte ? source[i] : (std::uint8_t) (source[i] < density ? 1 : 0);

        return bytes;
    }

    // Builds a base image, a mask and a capture from the input, runs accumulateChanges on a copy
    // of the mask, then works out each element again from the pixels and the old mask.
    void checkAccumulate (FuzzedDataProvider& in)
    {
        // One value in sixteen gives a null base. Its width and height are 0, so the mask is empty
        // too. An exhausted input also lands here, since ConsumeIntegralInRange then returns the
        // lower bound.
        const bool nullBase = in.ConsumeIntegralInRange (0, 15) == 0;
        const int width = nullBase ? 0 : in.ConsumeIntegralInRange (1, 150);
        const int height = nullBase ? 0 : in.ConsumeIntegralInRange (1, 150);
        const bool baseArgb = in.ConsumeBool();
        const auto baseImage = nullBase ? juce::Image() : fuzzing::patternImage (width, height, baseArgb, in.ConsumeIntegral<std::uint32_t>());

        // Bits already set, which must stay set; half the input at most, the rest is for the capture.
        const auto before = randomBits (in, (size_t) width * (size_t) height, false, in.remaining_bytes() / 2);

        juce::Image capture;
        // 0 leaves the capture null, 1 gives it the size of the base, and 2 and 3 draw a free
        // size.
        const int captureKind = in.ConsumeIntegralInRange (0, 3);

        if (captureKind != 0)
        {
            // Same size, or any size at all.
            const int cw = captureKind == 1 ? std::max (width, 1) : in.ConsumeIntegralInRange (1, 170);
            // With a null base the height is 0, and the max keeps the capture at least one pixel
            // high, so that the range 0 to ch - 1 used for the edits is valid.
            const int ch = captureKind == 1 ? std::max (height, 1) : in.ConsumeIntegralInRange (1, 170);
            const bool argb = in.ConsumeBool();
            capture = fuzzing::patternImage (cw, ch, argb, in.ConsumeIntegral<std::uint32_t>());

            // Where both have pixels the capture starts as a copy of the base, then some pixels
            // move by amounts around the tolerance.
            const juce::Image::BitmapData pixels (capture, juce::Image::BitmapData::readWrite);

            if (! nullBase)
            {
                const juce::Image::BitmapData basePixels (baseImage, juce::Image::BitmapData::readOnly);

                // Only the overlap is copied: for a 100 x 50 base and an 80 x 90 capture that is
                // 80 x 50. The rest of the capture keeps its pattern.
                for (int y = 0; y < std::min (ch, height); ++y)
                    for (int x = 0; x < std::min (cw, width); ++x)
                        pixels.setPixelColour (x, y, basePixels.getPixelColour (x, y));
            }

            const int edits = in.ConsumeIntegralInRange (0, 64);

            // Once the input is used up every draw would return its lower bound, and the remaining
            // edits would all darken the red of pixel 0,0.
            for (int e = 0; e < edits && in.remaining_bytes() > 0; ++e)
            {
                const int x = in.ConsumeIntegralInRange (0, cw - 1);
                const int y = in.ConsumeIntegralInRange (0, ch - 1);
                const int channel = in.ConsumeIntegralInRange (0, 2);
                // The range reaches well past the tolerance of 14 on both sides. Edits can hit the
                // same pixel again and add up.
                const int delta = in.ConsumeIntegralInRange (-40, 40);
                const auto c = pixels.getPixelColour (x, y);
                std::uint8_t rgb[3] = { c.getRed(), c.getGreen(), c.getBlue() };
                // Clamping can shrink an edit: 250 + 40 becomes 255, a change of only 5 and so
                // within the tolerance. The expected value is computed from the stored pixels, not
                // from delta, so this needs no special case.
                rgb[channel] = (std::uint8_t) juce::jlimit (0, 255, rgb[channel] + delta);
                pixels.setPixelColour (x, y, juce::Colour (rgb[0], rgb[1], rgb[2]));
            }
        }

        // Work on a copy, as before is needed below to tell old bits from new ones. Write access
        // to the capture ended with the block above.
        auto mask = before;
        brelvana::accumulateChanges (baseImage, capture, mask);

        FUZZ_CHECK (mask.size() == before.size(), "mask resized");

        // The mask has no elements here, so the unchanged size is all there is to compare.
        if (nullBase)
            return;

        const juce::Image::BitmapData basePixels (baseImage, juce::Image::BitmapData::readOnly);
        // Stays null for a null capture. The loop reads it only after testing that the capture is
        // valid.
        std::unique_ptr<juce::Image::BitmapData> capturePixels;

        if (capture.isValid())
            capturePixels = std::make_unique<juce::Image::BitmapData> (capture, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // A pixel that the capture doesn't have counts as changed, so a null capture
                // changes the whole mask. This test comes first because the colours can only be
                // read where both images have the pixel.
                bool differs = ! capture.isValid() || x >= capture.getWidth() || y >= capture.getHeight();

                if (! differs)
                {
                    const auto a = basePixels.getPixelColour (x, y);
                    const auto b = capturePixels->getPixelColour (x, y);
                    // A difference of 14 is still equal and 15 is a change: red 100 matches 114
                    // but not 115. One channel is enough, and alpha isn't compared.
                    differs = std::abs (a.getRed() - b.getRed()) > 14 || std::abs (a.getGreen() - b.getGreen()) > 14
                           || std::abs (a.getBlue() - b.getBlue()) > 14;
                }

                const auto i = (size_t) y * (size_t) width + (size_t) x;
                // Bits only accumulate: an element set before stays 1 even where the pixels match.
                const std::uint8_t expected = (before[i] != 0 || differs) ? 1 : 0;
                FUZZ_CHECK (mask[i] == expected, "pixel " << x << "," << y << " of " << width << "x" << height
                            << " against capture " << capture.getWidth() << "x" << capture.getHeight()
                            << (capture.isValid() ? "" : " (null)") << ": " << (int) mask[i] << " instead of " << (int) expected);
            }
        }
    }

    // Set when a set element lies within passes steps in both directions: the 3 x 3 growth
    // repeated, on a rectangle where every such path stays inside.
    ChangeMask referenceDilate (const ChangeMask& mask, int width, int height, int passes)
    {
        // Without passes or without elements the mask comes back as it was.
        if (passes <= 0 || width <= 0 || height <= 0)
            return mask;

        // The square of side 2 * passes + 1 is split into a horizontal and a vertical search. With
        // passes 2, one element at 5,5 marks x 3 to 7 of row 5 in rows, then y 3 to 7 of those
        // columns in out: 25 elements if the grid has room.
        ChangeMask rows (mask.size(), 0), out (mask.size(), 0);

        // The search range is clamped to the row, so growth never wraps from the end of one row
        // into the next.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int nx = std::max (0, x - passes); nx <= std::min (width - 1, x + passes); ++nx)
                    if (mask[(size_t) y * (size_t) width + (size_t) nx] != 0)
                    {
                        rows[(size_t) y * (size_t) width + (size_t) x] = 1;
                        break;
                    }

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto i = (size_t) y * (size_t) width + (size_t) x;

                // A set element keeps its own value; only newly reached ones are written as 1.
                if (mask[i] != 0)
                {
                    out[i] = mask[i];
                    continue;
                }

                // Searches rows rather than mask, which brings in the diagonal neighbours: rows
                // already holds the horizontal reach of every line.
                for (int ny = std::max (0, y - passes); ny <= std::min (height - 1, y + passes); ++ny)
                    if (rows[(size_t) ny * (size_t) width + (size_t) x] != 0)
                    {
                        out[i] = 1;
                        break;
                    }
            }

        return out;
    }

    void checkDilate (FuzzedDataProvider& in)
    {
        // Up to 8 passes on a side of at most 12 often reach across the whole grid, while the
        // large grids exercise growth away from the borders.
        const bool small = in.ConsumeBool();
        const int width = in.ConsumeIntegralInRange (0, small ? 12 : 160);
        const int height = in.ConsumeIntegralInRange (0, small ? 12 : 160);
        // Zero and negative counts are included; the reference then expects an unchanged mask.
        const int passes = in.ConsumeIntegralInRange (-2, small ? 8 : 12);
        const auto before = randomBits (in, (size_t) width * (size_t) height, false);

        auto mask = before;
        brelvana::dilateMask (mask, width, height, passes);
        const auto expected = referenceDilate (before, width, height, passes);

        // The max only guards the division in the message, since width may be 0.
        for (size_t i = 0; i < mask.size(); ++i)
            FUZZ_CHECK (mask[i] == expected[i], "element " << i % (size_t) std::max (width, 1) << "," << i / (size_t) std::max (width, 1)
                        << " of " << width << "x" << height << ", " << passes << " passes: " << (int) mask[i]);
    }

    void checkMergeAndSubtract (FuzzedDataProvider& in)
    {
        // The two sizes are independent, so other can be shorter than target, longer or empty.
        const auto targetSize = in.ConsumeIntegralInRange<size_t> (0, 300);
        const auto otherSize = in.ConsumeIntegralInRange<size_t> (0, 300);
        // With any byte value the checks can tell a bitwise merge from one that merely writes 1: 2
        // merged with 1 must give 3.
        const bool anyByte = in.ConsumeBool();
        const auto target = randomBits (in, targetSize, anyByte);
        const auto other = randomBits (in, otherSize, anyByte);

        auto merged = target;
        brelvana::mergeMask (merged, other);
        auto subtracted = target;
        brelvana::subtractMask (subtracted, other);

        FUZZ_CHECK (merged.size() == target.size() && subtracted.size() == target.size(), "target resized");

        for (size_t i = 0; i < target.size(); ++i)
        {
            // Elements of target past the end of other must stay as they were.
            const bool both = i < other.size();
            FUZZ_CHECK (merged[i] == (both ? (std::uint8_t) (target[i] | other[i]) : target[i]), "merge at " << i);
            // Any non-zero element of other clears the whole byte: 5 with 2 subtracted gives 0,
            // not 5 with one bit removed.
            FUZZ_CHECK (subtracted[i] == (both && other[i] != 0 ? 0 : target[i]), "subtract at " << i);
        }
    }

    void checkFill (FuzzedDataProvider& in)
    {
        // Near the mask half the time, anywhere otherwise.
        const auto coordinate = [&in] (int low, int high)
        {
            // Each of the four values makes this choice separately, so a start near the mask can
            // meet a huge or negative extent.
            return in.ConsumeBool() ? in.ConsumeIntegralInRange (low, high) : in.ConsumeIntegralInRange (-40000, 40000);
        };

        // Zero and negative widths are included. The mask must then stay unchanged, as inside is
        // never true below.
        const int width = in.ConsumeIntegralInRange (-3, 120);
        const auto size = in.ConsumeIntegralInRange<size_t> (0, 5000);
        const int x = coordinate (-20, 130), y = coordinate (-20, 60), w = coordinate (-5, 150), h = coordinate (-5, 60);
        const juce::Rectangle<int> region (x, y, w, h);
        const auto before = randomBits (in, size, false);
        auto mask = before;
        brelvana::fillRegion (mask, width, region);

        FUZZ_CHECK (mask.size() == before.size(), "mask resized");
        // Only whole rows can be filled. With 10 elements and width 4 there are 2 rows, and
        // elements 8 and 9 must keep their values. The test on width also avoids dividing by zero.
        const auto rows = width > 0 ? before.size() / (size_t) width : 0;

        for (size_t i = 0; i < mask.size(); ++i)
        {
            bool inside = false;

            if (width > 0 && i < rows * (size_t) width)
            {
                // These are the column and row of element i and hide the outer x and y; the region
                // is read through its getters. A negative extent contains nothing: from 5 with
                // width -3, no x is both at least 5 and below 2.
                const auto x = (std::int64_t) (i % (size_t) width), y = (std::int64_t) (i / (size_t) width);
                inside = x >= region.getX() && x < (std::int64_t) region.getX() + region.getWidth()
                      && y >= region.getY() && y < (std::int64_t) region.getY() + region.getHeight();
            }

            FUZZ_CHECK (mask[i] == (inside ? 1 : before[i]), "element " << i << " width " << width << " region " << fuzzing::describe (region));
        }
    }
}

// The first value drawn selects one operation, and the rest of the input belongs to that check
// alone. An empty input selects checkAccumulate.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);

    switch (in.ConsumeIntegralInRange (0, 3))
    {
        case 0:  checkAccumulate (in); break;
        case 1:  checkDilate (in); break;
        case 2:  checkMergeAndSubtract (in); break;
        default: checkFill (in); break;
    }

    return 0;
}
