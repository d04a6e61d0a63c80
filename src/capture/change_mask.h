#pragma once

// Change masks: one byte per pixel of the base image, row by row from the top (index
// y * width + x), 0 for unchanged and 1 for changed. Width and height travel separately.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace brelvana
{

using ChangeMask = std::vector<std::uint8_t>;

// Two channel values are alike when they differ by at most this much.
constexpr int colourTolerance = 14;

// A width x height mask with every byte clear.
ChangeMask makeMask (int width, int height);

// True when any of the first three bytes of the two pixels differs by more than tolerance.
inline bool pixelsDiffer (const std::uint8_t* a, const std::uint8_t* b, int tolerance = colourTolerance)
{
    return std::abs ((int) a[0] - (int) b[0]) > tolerance
        || std::abs ((int) a[1] - (int) b[1]) > tolerance
        || std::abs ((int) a[2] - (int) b[2]) > tolerance;
}

// What a capture that failed or came back smaller says about the base pixels it lacks. For a
// parameter's sweep they have changed (the sweep broke the picture); for the noise learned at
// rest they are no evidence of anything.
enum class MissingPixels { changed, unchanged };

// Sets the byte of every base-image pixel that differs in the capture by more than tolerance.
// Pixels that the capture lacks (a smaller or a null capture) are set or left as missing says; a
// larger capture is compared by its top-left part. Bytes are never cleared.
void accumulateChanges (const juce::Image& baseImage, const juce::Image& capture, ChangeMask& mask,
                        MissingPixels missing = MissingPixels::changed, int tolerance = colourTolerance);

// True when some pixel of the width x height area of the mask, whose byte in ignored is clear,
// differs between the two images by more than tolerance (0: by any amount). A pixel that either
// image lacks (a null or smaller image) counts as differing. Stops at the first difference.
bool differsOutside (const juce::Image& a, const juce::Image& b, const ChangeMask& ignored, int width, int height,
                     int tolerance = colourTolerance);

// Grows the set areas of a width x height byte grid by one element per pass in all eight
// directions; positions outside the grid count as unset.
void dilateMask (ChangeMask& mask, int width, int height, int passes);

// target |= source, byte by byte.
void mergeMask (ChangeMask& target, const ChangeMask& source);

// Clears every target byte whose byte in removed is set.
void subtractMask (ChangeMask& target, const ChangeMask& removed);

// Sets every byte inside the region of a mask whose rows are width bytes long.
void fillRegion (ChangeMask& mask, int width, juce::Rectangle<int> region);

} // namespace brelvana
