#include "capture/regions.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

            for (int y = cy * cellSize; y < lastRow; ++y)
            {
                const auto* in = mask.data() + (size_t) y * (size_t) width;

                for (int x = 0; x < width; ++x)
                    rows[(size_t) x] |= in[x];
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

    std::vector<int> labels (cells.size(), -1);
    std::vector<std::pair<int, int>> stack;

    for (int cy = 0; cy < gridHeight; ++cy)
    {
        for (int cx = 0; cx < gridWidth; ++cx)
        {
            const auto start = (size_t) cy * (size_t) gridWidth + (size_t) cx;

            if (joined[start] == 0 || labels[start] >= 0)
                continue;

            const int label = (int) regions.size();
            int minX = gridWidth, minY = gridHeight, maxX = -1, maxY = -1;

            labels[start] = label;
            stack.emplace_back (cx, cy);

            while (! stack.empty())
            {
                const auto [x, y] = stack.back();
                stack.pop_back();

                // Cells that only the dilation set join the group without widening its box.
                if (cells[(size_t) y * (size_t) gridWidth + (size_t) x] != 0)
                {
                    minX = std::min (minX, x);
                    maxX = std::max (maxX, x);
                    minY = std::min (minY, y);
                    maxY = std::max (maxY, y);
                }

                for (int dy = -1; dy <= 1; ++dy)
                {
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;

                        if (nx < 0 || nx >= gridWidth || ny < 0 || ny >= gridHeight)
                            continue;

                        const auto index = (size_t) ny * (size_t) gridWidth + (size_t) nx;

                        if (joined[index] == 0 || labels[index] >= 0)
                            continue;

                        labels[index] = label;
                        stack.emplace_back (nx, ny);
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
