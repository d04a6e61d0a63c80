#include "capture/regions.h"

#include <algorithm>
#include <cstring>

namespace brelvana
{

namespace
{
    // One byte per cell: 1 when any pixel of the cell is set. The six mask rows of a cell row are
    // ORed into one row first, so that the cells are read from a single row of bytes.
    ChangeMask markCells (const ChangeMask& mask, int width, int height, int gridWidth, int gridHeight)
    {
        ChangeMask cells ((size_t) gridWidth * (size_t) gridHeight, 0);
        std::vector<std::uint8_t> rows ((size_t) gridWidth * cellSize, 0);

        for (int cy = 0; cy < gridHeight; ++cy)
        {
            std::fill (rows.begin(), rows.end(), (std::uint8_t) 0);
            bool anySet = false;
            const int lastRow = std::min (height, (cy + 1) * cellSize);

            auto* __restrict combined = rows.data();

            for (int y = cy * cellSize; y < lastRow; ++y)
            {
                const auto* __restrict in = mask.data() + (size_t) y * (size_t) width;

                for (int x = 0; x < width; ++x)
                    combined[x] |= in[x];
            }

            for (int x = 0; x < width && ! anySet; ++x)
                anySet = rows[(size_t) x] != 0;

            if (! anySet)
                continue;

            auto* cellRow = cells.data() + (size_t) cy * (size_t) gridWidth;

            for (int cx = 0; cx < gridWidth; ++cx)
            {
                const int first = cx * cellSize;
                const int last = std::min (width, first + cellSize);
                std::uint8_t any = 0;

                for (int x = first; x < last; ++x)
                    any |= rows[(size_t) x];

                cellRow[cx] = any != 0 ? 1 : 0;
            }
        }

        return cells;
    }
}

std::vector<juce::Rectangle<int>> findRegions (const ChangeMask& mask, int width, int height)
{
    std::vector<juce::Rectangle<int>> regions;

    if (width <= 0 || height <= 0)
        return regions;

    const int gridWidth = (width + cellSize - 1) / cellSize;
    const int gridHeight = (height + cellSize - 1) / cellSize;

    const ChangeMask cells = markCells (mask, width, height, gridWidth, gridHeight);
    ChangeMask joined (cells);
    dilateMask (joined, gridWidth, gridHeight, 1);

    // The search runs on a copy of the dilated grid with a border of empty cells, so that the
    // eight neighbours of any cell are plain offsets; a cell is cleared when its group reaches it,
    // which is how it counts as labelled.
    const int paddedWidth = gridWidth + 2;
    std::vector<std::uint8_t> unvisited ((size_t) paddedWidth * (size_t) (gridHeight + 2), 0);

    for (int cy = 0; cy < gridHeight; ++cy)
        std::copy_n (joined.data() + (size_t) cy * (size_t) gridWidth, gridWidth,
                     unvisited.data() + (size_t) (cy + 1) * (size_t) paddedWidth + 1);

    struct Neighbour { int offset, dx, dy; };
    const Neighbour neighbours[] = { { -paddedWidth - 1, -1, -1 }, { -paddedWidth, 0, -1 }, { -paddedWidth + 1, 1, -1 },
                                     { -1, -1, 0 }, { 1, 1, 0 },
                                     { paddedWidth - 1, -1, 1 }, { paddedWidth, 0, 1 }, { paddedWidth + 1, 1, 1 } };
    struct Cell { int at, x, y; };
    std::vector<Cell> stack;

    for (int cy = 0; cy < gridHeight; ++cy)
    {
        for (int cx = 0; cx < gridWidth; ++cx)
        {
            const int start = (cy + 1) * paddedWidth + cx + 1;

            if (unvisited[(size_t) start] == 0)
                continue;

            int minX = gridWidth, minY = gridHeight, maxX = -1, maxY = -1;
            unvisited[(size_t) start] = 0;
            stack.push_back ({ start, cx, cy });

            while (! stack.empty())
            {
                const auto [at, x, y] = stack.back();
                stack.pop_back();

                // Cells that only the dilation set join the group without widening its box.
                if (cells[(size_t) y * (size_t) gridWidth + (size_t) x] != 0)
                {
                    minX = std::min (minX, x);
                    maxX = std::max (maxX, x);
                    minY = std::min (minY, y);
                    maxY = std::max (maxY, y);
                }

                for (const auto& n : neighbours)
                {
                    if (unvisited[(size_t) (at + n.offset)] != 0)
                    {
                        unvisited[(size_t) (at + n.offset)] = 0;
                        stack.push_back ({ at + n.offset, x + n.dx, y + n.dy });
                    }
                }
            }

            const int left = std::max (0, cellSize * minX - 1);
            const int top = std::max (0, cellSize * minY - 1);
            const int right = std::min (width, cellSize * maxX + cellSize + 1);
            const int bottom = std::min (height, cellSize * maxY + cellSize + 1);
            regions.emplace_back (left, top, right - left, bottom - top);
        }
    }

    regions.erase (std::remove_if (regions.begin(), regions.end(),
                                   [] (const juce::Rectangle<int>& r)
                                   { return (std::int64_t) r.getWidth() * r.getHeight() < minRegionArea; }),
                   regions.end());
    return regions;
}

} // namespace brelvana
