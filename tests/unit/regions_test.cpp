/*
 * Checks how findRegions turns a per-pixel change mask into rectangles. Small masks are built from
 * listed pixels or filled whole, and the results are compared exactly, order included. Expected
 * values follow from six-pixel cells, a one-pixel margin clipped to the image, and a minimum area
 * of 60.
 */
#include "capture/regions.h"

#include <gtest/gtest.h>

#include <utility>

using namespace brelvana;
using Rect = juce::Rectangle<int>;

namespace
{
    // Pixels are (x, y) pairs stored row by row; the index is unchecked, so each must lie inside
    // width x height.
    ChangeMask maskWith (int width, int height, std::initializer_list<std::pair<int, int>> pixels)
    {
        auto mask = makeMask (width, height);

        for (const auto& [x, y] : pixels)
            mask[(size_t) (y * width + x)] = 1;

        return mask;
    }
}

TEST (FindRegions, CasesOnTheSixPixelGrid)
{
    struct Case
    {
        const char* what;
        int width, height;
        // Does not own its elements: they outlive the loop because cases is brace-initialised in
        // place. Copies of a Case kept beyond that array would dangle.
        std::initializer_list<std::pair<int, int>> pixels;
        std::vector<Rect> expected;
    };

    // Worked through: pixel (40, 20) is in cell (6, 3), covering x 36-41 and y 18-23; the margin
    // makes it 35, 17, 8 x 8, area 64. At x 99 the cell is cut at 100, leaving 5 columns, so two
    // rows are needed: 5 x 14 = 70.
    const Case cases[] = {
        { "no change", 100, 50, {}, {} },
        { "worked example: cells three apart join", 100, 50, { { 13, 7 }, { 30, 8 } }, { { 11, 5, 26, 8 } } },
        { "a lone inner pixel gives 8 x 8", 100, 50, { { 40, 20 } }, { { 35, 17, 8, 8 } } },
        { "the top-left cell gives 7 x 7, dropped", 100, 50, { { 3, 3 } }, {} },
        { "a top-row cell gives 8 x 7, dropped", 300, 300, { { 100, 2 } }, {} },
        { "a left-column cell gives 7 x 8, dropped", 300, 300, { { 1, 100 } }, {} },
        { "two empty cells are bridged", 300, 300, { { 60, 60 }, { 78, 60 } }, { { 59, 59, 26, 8 } } },
        { "three empty cells are not", 300, 300, { { 60, 60 }, { 84, 60 } }, { { 59, 59, 8, 8 }, { 83, 59, 8, 8 } } },
        { "diagonal three cells apart joins", 300, 300, { { 60, 60 }, { 78, 78 } }, { { 59, 59, 26, 26 } } },
        { "the last, short column ends at the edge", 100, 50, { { 99, 20 }, { 99, 26 } }, { { 95, 17, 5, 14 } } },
        { "the last column grouped with its neighbour", 100, 50, { { 99, 20 }, { 91, 21 } }, { { 89, 17, 11, 8 } } },
        { "a higher group comes first, wherever it is", 300, 300,
          { { 10, 36 }, { 200, 20 }, { 200, 26 } }, { { 197, 17, 8, 14 }, { 5, 35, 8, 8 } } },
        { "rows 3 and 4 before row 6 further left", 300, 300,
          { { 150, 18 }, { 150, 24 }, { 20, 36 } }, { { 149, 17, 8, 14 }, { 17, 35, 8, 8 } } },
        { "an empty image", 0, 0, {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findRegions (maskWith (c.width, c.height, c.pixels), c.width, c.height), c.expected) << c.what;
}

TEST (FindRegions, AFullMaskIsTheWholeImageWhenLargeEnough)
{
    // Area decides, not side length: 10 x 6 = 60 stays, 7 x 8 = 56 goes.
    for (const auto [width, height, kept] : { std::tuple { 100, 50, true }, { 10, 6, true }, { 1, 59, false }, { 7, 8, false } })
    {
        const ChangeMask full ((size_t) (width * height), 1);
        const auto regions = findRegions (full, width, height);

        if (kept)
            EXPECT_EQ (regions, (std::vector<Rect> { { 0, 0, width, height } })) << width << "x" << height;
        else
            EXPECT_TRUE (regions.empty()) << width << "x" << height;
    }
}

TEST (FindRegions, KeepsSixtySquarePixelsAndDropsFiftyNine)
{
    // A full mask of 10 x 6 is one rectangle of 60 square pixels; of 59 x 1 one of 59.
    EXPECT_EQ (findRegions (ChangeMask (60, 1), 10, 6).size(), 1u);
    EXPECT_TRUE (findRegions (ChangeMask (59, 1), 59, 1).empty());
}
