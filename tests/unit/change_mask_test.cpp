/*
 * Pins down how change masks are built from pairs of images, grown, combined and used to ignore
 * pixels in a later comparison. A mask is a flat run of bytes, row by row, where pixel (x, y) sits
 * at y * width + x and any nonzero byte counts as set. The mask operations work in place, so
 * within a test the order of calls matters: later expectations often build on marks left by
 * earlier ones. The tests share no state with each other. Most expectations are written as sets of
 * (x, y) pairs, which the first two helpers produce.
 */
#include "capture/change_mask.h"
#include "unit/test_images.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace brelvana;

namespace
{
    // Turns indices back into coordinates: with width 150, index 460 gives 460 % 150 = 10 and 460
    // / 150 = 3, so (10, 3). The width must be the one the mask was laid out with. Any nonzero
    // byte counts, so this does not check that marks are exactly 1.
    std::set<std::pair<int, int>> setPositions (const ChangeMask& mask, int width)
    {
        std::set<std::pair<int, int>> positions;

        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i] != 0)
                positions.insert ({ (int) i % width, (int) i / width });

        return positions;
    }

    // Both corners are inclusive: square (0, 0, 7, 5) holds 8 * 6 = 48 positions.
    std::set<std::pair<int, int>> square (int x0, int y0, int x1, int y1)
    {
        std::set<std::pair<int, int>> positions;

        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                positions.insert ({ x, y });

        return positions;
    }

    // The dilation as defined, element by element: the yardstick for the optimised one.
    ChangeMask referenceDilate (ChangeMask mask, int width, int height, int passes)
    {
        for (int pass = 0; pass < passes; ++pass)
        {
            // Each pass reads this snapshot and writes to mask. Reading mask itself would let a
            // pixel set a moment ago spread again in the same pass, running right and down far
            // beyond one step.
            const auto before = mask;

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    if (before[(size_t) (y * width + x)] != 0)
                        continue;

                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int nx = x + dx, ny = y + dy;

                            // The bounds are tested before the index is formed. Without the column
                            // tests, nx = -1 would read the last pixel of the row above.
                            if (nx >= 0 && nx < width && ny >= 0 && ny < height && before[(size_t) (ny * width + nx)] != 0)
                                mask[(size_t) (y * width + x)] = 1;
                        }
                }
        }

        return mask;
    }
}

TEST (PixelsDiffer, ComparesEachChannelStrictlyAgainstFourteen)
{
    struct Case { std::uint8_t a[3]; std::uint8_t b[3]; bool differ; };
    // The fifth case differs by 14 in all three channels and still counts as equal, so the
    // channels are judged singly and not summed.
    const Case cases[] = {
        { { 100, 100, 100 }, { 114, 100, 114 }, false },  // 14, 0, 14
        { { 100, 100, 100 }, { 115, 100, 100 }, true },   // 15 in the first channel
        { { 115, 100, 100 }, { 100, 100, 100 }, true },   // the same, brighter side swapped
        { { 0, 0, 0 }, { 0, 0, 15 }, true },              // 15 in the last channel
        { { 255, 0, 255 }, { 241, 14, 241 }, false },
        { { 0, 255, 0 }, { 0, 240, 0 }, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (pixelsDiffer (c.a, c.b), c.differ);
        EXPECT_EQ (pixelsDiffer (c.b, c.a), c.differ);
    }
}

TEST (AccumulateChanges, MarksExactlyTheDifferingPixelsAndNeverClears)
{
    // Wider than one comparison chunk, so that changes in later chunks and at row ends count.
    const int width = 150, height = 5;
    const auto base = patternImage (width, height, 1);
    // juce::Image shares its pixels when copied, so a plain copy would change base along with
    // capture.
    auto capture = base.createCopy();
    capture.setPixelAt (0, 0, juce::Colours::white);
    capture.setPixelAt (70, 2, juce::Colours::black);
    capture.setPixelAt (149, 4, juce::Colour (base.getPixelAt (149, 4).getRed() ^ 0x80, base.getPixelAt (149, 4).getGreen(),
                                              base.getPixelAt (149, 4).getBlue()));

    auto mask = makeMask (width, height);
    // Both images agree at (10, 3), so this mark survives only if the comparison adds to the mask
    // instead of overwriting it.
    mask[(size_t) (3 * width + 10)] = 1; // set by an earlier capture

    accumulateChanges (base, capture, mask);
    EXPECT_EQ (setPositions (mask, width), (std::set<std::pair<int, int>> { { 0, 0 }, { 70, 2 }, { 149, 4 }, { 10, 3 } }));

    accumulateChanges (base, base, mask);
    EXPECT_EQ (setPositions (mask, width).size(), 4u);
}

TEST (AccumulateChanges, AnyDifferenceCountsAtToleranceZero)
{
    // A change of one step in one channel, in a later chunk of a row wider than one chunk, and one
    // on the last pixel: invisible to the colour test, a change at tolerance 0.
    const int width = 150, height = 3;
    const auto base = patternImage (width, height, 2);
    auto capture = base.createCopy();

    for (const auto& [x, y] : { std::pair<int, int> { 100, 1 }, std::pair<int, int> { width - 1, height - 1 } })
    {
        const auto pixel = base.getPixelAt (x, y);
        // Flipping the lowest bit moves red by exactly 1 and cannot leave the byte range: 0
        // becomes 1, 255 becomes 254.
        capture.setPixelAt (x, y, juce::Colour ((juce::uint8) (pixel.getRed() ^ 1), pixel.getGreen(), pixel.getBlue()));
    }

    auto mask = makeMask (width, height);
    // This call must leave the mask clear, because the same mask is used again below.
    accumulateChanges (base, capture, mask);
    EXPECT_TRUE (setPositions (mask, width).empty());

    accumulateChanges (base, capture, mask, MissingPixels::changed, 0);
    EXPECT_EQ (setPositions (mask, width), (std::set<std::pair<int, int>> { { 100, 1 }, { width - 1, height - 1 } }));
}

TEST (AccumulateChanges, ComparesOnlyTheBaseAreaOfALargerCapture)
{
    const auto base = solidImage (20, 10, juce::Colours::grey);
    auto capture = solidImage (30, 15, juce::Colours::grey);
    // With the mask's width of 20 this pixel would land on index 12 * 20 + 25 = 265, beyond the
    // 200 entries for the base.
    capture.setPixelAt (25, 12, juce::Colours::red); // outside the base image
    capture.setPixelAt (19, 9, juce::Colours::red);

    auto mask = makeMask (20, 10);
    accumulateChanges (base, capture, mask);
    EXPECT_EQ (setPositions (mask, 20), (std::set<std::pair<int, int>> { { 19, 9 } }));
}

TEST (AccumulateChanges, CountsWhatASmallerOrNullCaptureLacksAsChanged)
{
    const auto base = solidImage (8, 6, juce::Colours::grey);

    auto mask = makeMask (8, 6);
    accumulateChanges (base, solidImage (5, 4, juce::Colours::grey), mask);
    // The capture covers columns 0 to 4 and rows 0 to 3, so 48 - 20 = 28 positions remain as
    // changed.
    auto expected = square (0, 0, 7, 5);
    for (const auto& p : square (0, 0, 4, 3))
        expected.erase (p);
    EXPECT_EQ (setPositions (mask, 8), expected);

    auto nullMask = makeMask (8, 6);
    accumulateChanges (base, juce::Image(), nullMask);
    EXPECT_EQ (setPositions (nullMask, 8), square (0, 0, 7, 5));
}

// The noise and the residue learn only from pixels that both images have: a failed or shrunken
// capture must not mark the rest of the editor as noise.
TEST (AccumulateChanges, MissingPixelsAreNoEvidenceOfNoise)
{
    const auto base = solidImage (8, 6, juce::Colours::grey);
    auto smaller = solidImage (5, 4, juce::Colours::grey);
    // The last pixel that both images have, so a real difference at the very edge of the shared
    // area must still be marked.
    smaller.setPixelAt (4, 3, juce::Colours::red);

    auto mask = makeMask (8, 6);
    mask[(size_t) (5 * 8 + 7)] = 1; // set earlier: stays set
    accumulateChanges (base, smaller, mask, MissingPixels::unchanged);
    EXPECT_EQ (setPositions (mask, 8), (std::set<std::pair<int, int>> { { 4, 3 }, { 7, 5 } }));

    accumulateChanges (base, juce::Image(), mask, MissingPixels::unchanged);
    EXPECT_EQ (setPositions (mask, 8), (std::set<std::pair<int, int>> { { 4, 3 }, { 7, 5 } }));
}

TEST (DilateMask, GrowsBySquaresCutAtTheEdges)
{
    struct Case { int width, height, x, y, passes; std::set<std::pair<int, int>> expected; };
    // Each pass adds one pixel on every side, diagonals included: 3 passes from (10, 10) reach 7
    // to 13 both ways. Zero or negative passes leave the mask as it is.
    const Case cases[] = {
        { 30, 30, 10, 10, 1, square (9, 9, 11, 11) },
        { 30, 30, 10, 10, 3, square (7, 7, 13, 13) },
        { 30, 30, 0, 0, 1, square (0, 0, 1, 1) },
        { 30, 30, 29, 5, 1, square (28, 4, 29, 6) },    // nothing wraps into column 0
        { 30, 30, 10, 10, 0, square (10, 10, 10, 10) },
        { 30, 30, 10, 10, -2, square (10, 10, 10, 10) },
        { 1, 1, 0, 0, 2, square (0, 0, 0, 0) },
        { 7, 1, 3, 0, 2, square (1, 0, 5, 0) },
    };

    for (const auto& c : cases)
    {
        auto mask = makeMask (c.width, c.height);
        mask[(size_t) (c.y * c.width + c.x)] = 1;
        dilateMask (mask, c.width, c.height, c.passes);
        EXPECT_EQ (setPositions (mask, c.width), c.expected) << c.width << "x" << c.height << " passes " << c.passes;
    }
}

TEST (DilateMask, MatchesTheElementwiseDefinitionOnRandomGrids)
{
    // A fixed seed gives the same grids on every run, so a failure can be repeated.
    std::mt19937 random (7);

    for (const auto [width, height] : { std::pair { 1, 9 }, { 9, 1 }, { 13, 7 }, { 64, 33 }, { 101, 50 } })
    {
        auto mask = makeMask (width, height);

        for (auto& byte : mask)
            byte = random() % 23 == 0 ? 1 : 0;

        for (int passes = 1; passes <= 3; ++passes)
        {
            // dilateMask works in place, so each pass count starts from a fresh copy of the same
            // grid.
            auto grown = mask;
            dilateMask (grown, width, height, passes);
            // Compares the bytes themselves, so a grown pixel must hold exactly 1, as the
            // reference writes it.
            EXPECT_EQ (grown, referenceDilate (mask, width, height, passes)) << width << "x" << height << " passes " << passes;
        }
    }
}

TEST (MaskCombinations, MergeSubtractAndFill)
{
    ChangeMask target { 0, 1, 0, 1 };
    mergeMask (target, { 0, 0, 0, 0 });
    EXPECT_EQ (target, (ChangeMask { 0, 1, 0, 1 }));
    mergeMask (target, { 1, 0, 0, 1 });
    EXPECT_EQ (target, (ChangeMask { 1, 1, 0, 1 }));

    subtractMask (target, { 0, 0, 0, 0 });
    EXPECT_EQ (target, (ChangeMask { 1, 1, 0, 1 }));
    // Index 1 is cleared, while index 2 was already clear and must stay 0 rather than wrap or
    // toggle.
    subtractMask (target, { 0, 1, 1, 0 });
    EXPECT_EQ (target, (ChangeMask { 1, 0, 0, 1 }));
    subtractMask (target, ChangeMask (target));
    EXPECT_EQ (target, (ChangeMask { 0, 0, 0, 0 }));

    auto mask = makeMask (10, 10);
    // The region is x, y, width, height: columns 2 to 2 + 4 - 1 = 5 and rows 3 to 3 + 5 - 1 = 7.
    fillRegion (mask, 10, { 2, 3, 4, 5 });
    EXPECT_EQ (setPositions (mask, 10), square (2, 3, 5, 7));

    auto untouched = makeMask (10, 10);
    // A region with no width or a negative height fills nothing.
    fillRegion (untouched, 10, { 2, 3, 0, 5 });
    fillRegion (untouched, 10, { 2, 3, 4, -1 });
    EXPECT_TRUE (setPositions (untouched, 10).empty());
}

TEST (DiffersOutside, SeesADifferenceOnlyWhereTheMaskIsClear)
{
    const int width = 23, height = 9;
    const auto base = patternImage (width, height, 3);
    auto ignored = makeMask (width, height);

    EXPECT_FALSE (differsOutside (base, base.createCopy(), ignored, width, height));

    // One pixel off by 15 in one channel, in the last column: a difference, until it is ignored.
    auto changed = base.createCopy();
    const auto pixel = changed.getPixelAt (width - 1, 4);
    // Picks the direction that stays within a byte: 200 goes down to 185, 100 goes up to 115.
    // Either way the step is 15, just past the tolerance of 14.
    const auto green = (juce::uint8) (pixel.getGreen() >= 128 ? pixel.getGreen() - 15 : pixel.getGreen() + 15);
    changed.setPixelAt (width - 1, 4, juce::Colour::fromRGB (pixel.getRed(), green, pixel.getBlue()));
    EXPECT_TRUE (differsOutside (base, changed, ignored, width, height));
    EXPECT_TRUE (differsOutside (changed, base, ignored, width, height));

    // Index 4 * 23 + 22 = 114, the very pixel that was changed.
    ignored[(size_t) 4 * width + (width - 1)] = 1;
    EXPECT_FALSE (differsOutside (base, changed, ignored, width, height));

    // Within the tolerance is no difference.
    auto close = base.createCopy();
    const auto corner = base.getPixelAt (0, 0);
    close.setPixelAt (0, 0, juce::Colour::fromRGB ((juce::uint8) (corner.getRed() + 14), corner.getGreen(), corner.getBlue()));
    EXPECT_FALSE (differsOutside (base, close, makeMask (width, height), width, height));
    // Asked for any difference at all, it is one; ignored pixels still are not.
    EXPECT_TRUE (differsOutside (base, close, makeMask (width, height), width, height, 0));
    EXPECT_FALSE (differsOutside (base, base.createCopy(), makeMask (width, height), width, height, 0));
    auto ignoringCorner = makeMask (width, height);
    ignoringCorner[0] = 1;
    EXPECT_FALSE (differsOutside (base, close, ignoringCorner, width, height, 0));
}

TEST (DiffersOutside, CountsWhatAnImageLacksAsDifferent)
{
    const auto base = solidImage (20, 10, juce::Colours::red);
    const auto mask = makeMask (20, 10);

    EXPECT_TRUE (differsOutside (base, juce::Image(), mask, 20, 10));
    EXPECT_TRUE (differsOutside (base, solidImage (19, 10, juce::Colours::red), mask, 20, 10));
    // Here the first image is the short one, so lacking pixels count on either side.
    EXPECT_TRUE (differsOutside (solidImage (20, 9, juce::Colours::red), base, mask, 20, 10));
    // A larger image is compared by its top-left part.
    EXPECT_FALSE (differsOutside (base, solidImage (30, 12, juce::Colours::red), mask, 20, 10));
}
