#pragma once

// The region finder: turns a change mask into the rectangles of its changed areas, found on a
// grid of 6 x 6-pixel cells where gaps of up to two empty cells are bridged.

#include "capture/change_mask.h"

#include <vector>

namespace brelvana
{

constexpr int cellSize = 6;
constexpr int minRegionArea = 60;

// The rectangles, in pixels, of the groups of changed cells, in the order in which a row-by-row
// scan first meets each group; each is grown by one pixel, clipped to the image, and kept only
// when it covers at least minRegionArea square pixels.
std::vector<juce::Rectangle<int>> findRegions (const ChangeMask& mask, int width, int height);

} // namespace brelvana
