// findRegions on masks of any size, compared with a reference that finds the groups by a
// breadth-first flood fill on the cell grid, and checked against what every rectangle promises.

#include "capture/regions.h"
#include "fuzz_check.h"

#include <algorithm>
#include <deque>

using brelvana::ChangeMask;
using Rect = juce::Rectangle<int>;

namespace
{
    // The mask is stored row by row, with pixel x, y at y * width + x. It is empty when the image
    // has no pixels.
    struct Input
    {
        int width = 0, height = 0;
        ChangeMask mask;
    };

    // The size, then optionally the first pixels bit by bit, then any number of set pixels and
    // small filled rectangles.
    Input readInput (FuzzedDataProvider& in)
    {
        Input input;
        input.width = in.ConsumeIntegralInRange (0, 320);
        input.height = in.ConsumeIntegralInRange (0, 320);
        input.mask = brelvana::makeMask (input.width, input.height);

        // Without pixels the ranges below would run from 0 to -1, and ConsumeIntegralInRange
        // aborts when the minimum exceeds the maximum.
        if (input.mask.empty())
            return input;

        if (in.ConsumeBool())
        {
            // The + 1 covers a last, partly used byte: 10 pixels may take up to 2 bytes.
            const auto bits = in.ConsumeBytes<std::uint8_t> (in.ConsumeIntegralInRange<size_t> (0, input.mask.size() / 8 + 1));

            // The lowest bit comes first, so pixel 10 is bit 2 of byte 1. Pixels beyond the
            // supplied bytes stay clear.
            for (size_t i = 0; i < input.mask.size() && i / 8 < bits.size(); ++i)
                input.mask[i] = (bits[i / 8] >> (i % 8)) & 1;
        }

        // Every round takes at least the byte of ConsumeBool, so the loop ends even for a 1 x 1
        // mask, where the position needs no input.
        while (in.remaining_bytes() > 0)
        {
            const int x = in.ConsumeIntegralInRange (0, input.width - 1);
            const int y = in.ConsumeIntegralInRange (0, input.height - 1);
            const bool block = in.ConsumeBool();
            const int w = block ? in.ConsumeIntegralInRange (1, 24) : 1;
            const int h = block ? in.ConsumeIntegralInRange (1, 24) : 1;

            // Blocks are cut off at the right and bottom edges. Overlapping blocks just set the
            // same pixels again.
            for (int py = y; py < std::min (input.height, y + h); ++py)
                for (int px = x; px < std::min (input.width, x + w); ++px)
                    input.mask[(size_t) py * (size_t) input.width + (size_t) px] = 1;
        }

        return input;
    }

    // A value in groupOfCell is an index into groupRectangle, so the two must grow together. Cells
    // are stored row by row, gridWidth to a row.
    struct Reference
    {
        int gridWidth = 0, gridHeight = 0;
        std::vector<int> groupOfCell;     // -1 outside every group
        std::vector<Rect> groupRectangle; // before dropping, in order of first appearance
    };

    // Reduces the mask to cells, grows the set cells by one, numbers the connected groups of grown
    // cells and gives each a pixel rectangle around its set cells.
    Reference findReference (const Input& input)
    {
        Reference ref;
        constexpr int cell = 6;
        // Rounded up so that a partial cell at the edge counts: a width of 13 gives 3 cells, the
        // last one a single pixel wide.
        ref.gridWidth = (input.width + cell - 1) / cell;
        ref.gridHeight = (input.height + cell - 1) / cell;
        const int gw = ref.gridWidth, gh = ref.gridHeight;

        std::vector<bool> set ((size_t) gw * (size_t) gh, false);

        // One set pixel is enough to set its cell.
        for (int y = 0; y < input.height; ++y)
            for (int x = 0; x < input.width; ++x)
                if (input.mask[(size_t) y * (size_t) input.width + (size_t) x] != 0)
                    set[(size_t) (y / cell) * (size_t) gw + (size_t) (x / cell)] = true;

        // Cells outside the grid count as clear, so the neighbour loop below needs no bounds
        // checks of its own.
        auto isSet = [&] (int cx, int cy) { return cx >= 0 && cy >= 0 && cx < gw && cy < gh && set[(size_t) cy * (size_t) gw + (size_t) cx]; };

        // Set cells grown by one in every direction, which links groups across small gaps. In a
        // row, set cells 0 and 3 grow to 0-1 and 2-4, which touch. Cells 0 and 4 grow to 0-1 and
        // 3-5, and cell 2 keeps them apart.
        std::vector<bool> joined (set.size(), false);

        for (int cy = 0; cy < gh; ++cy)
            for (int cx = 0; cx < gw; ++cx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (isSet (cx + dx, cy + dy))
                            joined[(size_t) cy * (size_t) gw + (size_t) cx] = true;

        ref.groupOfCell.assign (set.size(), -1);

        // Row by row, left to right: this order numbers the groups, and the rectangles are later
        // compared in the same order.
        for (int cy = 0; cy < gh; ++cy)
        {
            for (int cx = 0; cx < gw; ++cx)
            {
                const auto start = (size_t) cy * (size_t) gw + (size_t) cx;

                if (! joined[start] || ref.groupOfCell[start] >= 0)
                    continue;

                const int group = (int) ref.groupRectangle.size();
                // The extents start inverted, so the first set cell replaces all four.
                int minX = gw, minY = gh, maxX = -1, maxY = -1;
                std::deque<std::pair<int, int>> queue { { cx, cy } };
                // Cells are numbered when they enter the queue, not when they leave it, so none is
                // queued twice.
                ref.groupOfCell[start] = group;

                while (! queue.empty())
                {
                    const auto [x, y] = queue.front();
                    queue.pop_front();

                    // Cells that were only added by growing connect the group but don't widen its
                    // rectangle.
                    if (isSet (x, y))
                    {
                        minX = std::min (minX, x);
                        minY = std::min (minY, y);
                        maxX = std::max (maxX, x);
                        maxY = std::max (maxY, y);
                    }

                    // Diagonal neighbours connect too. The centre cell is already numbered and is
                    // skipped by the test below.
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int nx = x + dx, ny = y + dy;

                            if (nx < 0 || ny < 0 || nx >= gw || ny >= gh)
                                continue;

                            const auto index = (size_t) ny * (size_t) gw + (size_t) nx;

                            if (joined[index] && ref.groupOfCell[index] < 0)
                            {
                                ref.groupOfCell[index] = group;
                                queue.emplace_back (nx, ny);
                            }
                        }
                }

                // A joined cell is next to a set one, so every group holds a set cell.
                FUZZ_CHECK (maxX >= 0, "reference group without a set cell");
                // The cells' pixels plus a margin of one, cut to the image; right and bottom are
                // exclusive. Cells 2 to 3 cover pixels 12 to 23, so left is 11 and right is 6 * 3
                // + 6 + 1 = 25.
                const int left = std::max (0, cell * minX - 1);
                const int top = std::max (0, cell * minY - 1);
                const int right = std::min (input.width, cell * maxX + cell + 1);
                const int bottom = std::min (input.height, cell * maxY + cell + 1);
                ref.groupRectangle.push_back (Rect::leftTopRightBottom (left, top, right, bottom));
            }
        }

        return ref;
    }
}

// The product and the reference get the same mask. The rectangles are first checked on their own,
// then against the reference, and last against each set pixel.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);
    const auto input = readInput (in);
    const auto regions = brelvana::findRegions (input.mask, input.width, input.height);
    const auto ref = findReference (input);
    const Rect image (0, 0, input.width, input.height);

    for (const auto& r : regions)
    {
        FUZZ_CHECK (image.contains (r) && ! r.isEmpty(), fuzzing::describe (r) << " in " << input.width << "x" << input.height);
        // Computed in 64 bits, here and in the filter below, so both apply the minimum area in the
        // same way.
        FUZZ_CHECK ((std::int64_t) r.getWidth() * r.getHeight() >= brelvana::minRegionArea, fuzzing::describe (r));
    }

    // The same rectangles in the same order: groups in the order the scan meets them, small ones gone.
    std::vector<Rect> expected;

    for (const auto& r : ref.groupRectangle)
        if ((std::int64_t) r.getWidth() * r.getHeight() >= brelvana::minRegionArea)
            expected.push_back (r);

    // The order matters as well as the content, since the vectors are compared element by element.
    FUZZ_CHECK (regions == expected, regions.size() << " rectangles, " << expected.size() << " expected; first "
                << (regions.empty() ? std::string ("-") : fuzzing::describe (regions[0])) << " vs "
                << (expected.empty() ? std::string ("-") : fuzzing::describe (expected[0])));

    // Every set pixel lies in a returned rectangle unless its group was too small to keep.
    for (int y = 0; y < input.height; ++y)
    {
        for (int x = 0; x < input.width; ++x)
        {
            if (input.mask[(size_t) y * (size_t) input.width + (size_t) x] == 0)
                continue;

            // The 6 must match cell in findReference, or the lookup reads the wrong group.
            const int group = ref.groupOfCell[(size_t) (y / 6) * (size_t) ref.gridWidth + (size_t) (x / 6)];
            FUZZ_CHECK (group >= 0, "set pixel " << x << "," << y << " outside every reference group");
            const auto& own = ref.groupRectangle[(size_t) group];
            FUZZ_CHECK (own.contains (x, y), "pixel " << x << "," << y << " outside its group's " << fuzzing::describe (own));

            // Uses the same area limit as the expected list, so only the pixels of a filtered
            // group may be left uncovered.
            const bool dropped = (std::int64_t) own.getWidth() * own.getHeight() < brelvana::minRegionArea;
            // Any rectangle may cover the pixel, not just its own group's, since rectangles of
            // different groups can overlap.
            const bool covered = std::any_of (regions.begin(), regions.end(), [&] (const Rect& r) { return r.contains (x, y); });
            FUZZ_CHECK (dropped || covered, "pixel " << x << "," << y << " in no rectangle");
        }
    }

    return 0;
}
