#pragma once

// Pictures of the editor over an area, in its own pixel coordinates, and what differs between
// two of them by the tool's colour test (pixelsDiffer).

#include "capture/change_mask.h"

#include <optional>
#include <vector>

namespace brelvana
{

// What the editor showed over area at frame `frame` of a part: the strip's band `frame` where the
// part lies, the base image elsewhere (the probe saw nothing else change there), black outside
// both. With a null strip, the base image alone.
juce::Image frameView (const juce::Image& strip, juce::Rectangle<int> partBox, int frame,
                       const juce::Image& base, juce::Rectangle<int> area);

// Values of a difference mask.
constexpr std::uint8_t differs = 1;
constexpr std::uint8_t differsAnimated = 2; // inside an area that animates: reported, never counted

// One byte per pixel of two pictures of the same size: differs where pixelsDiffer says so.
ChangeMask differenceMask (const juce::Image& a, const juce::Image& b);

struct Difference
{
    int pixels = 0;            // differing pixels that count
    int animatedPixels = 0;    // differing pixels set apart as animation
    juce::Rectangle<int> box;  // of the pixels that count, in editor pixels; empty when none
    std::vector<juce::Rectangle<int>> areas; // their groups, as the region finder draws them
};

// Sets apart, in a difference mask over area (editor pixels), the pixels that belong to
// animation: those inside an animated area, and every pixel of a group of differing pixels (as the
// region finder groups them) that meets one. They become differsAnimated. Then measures the rest.
Difference measureDifference (ChangeMask& mask, juce::Rectangle<int> area,
                              const std::vector<juce::Rectangle<int>>& animatedAreas);

// The offset by which after's content over `inner` is before's moved, the smallest up to maxShift
// pixels each way: every pixel of inner in before matches after's pixel at the offset, and every
// pixel of inner in after matches before's at the opposite offset. The two pictures have one size;
// what lies around inner is what the offset brings in. None when inner already matches, or when no
// offset explains it.
std::optional<juce::Point<int>> findShift (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> inner,
                                           int maxShift);

// The picture with its colours dimmed to grey, and the pixels of the mask lit: magenta where they
// count, amber where they are animation.
juce::Image differencePicture (const juce::Image& picture, const ChangeMask& mask);

// The smallest rectangle holding both (a plain union, also when one is empty).
juce::Rectangle<int> unionOf (juce::Rectangle<int> a, juce::Rectangle<int> b);

} // namespace brelvana
