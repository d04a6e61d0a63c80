#pragma once

// Sprite strips and PNG data URIs: each region of a recorded control becomes one tall image that
// stacks the region's cut-out from every frame, and a part object that places it in the editor.

#include <juce_graphics/juce_graphics.h>

namespace brelvana
{

// "data:image/png;base64," followed by the Base64 of the image's PNG encoding.
juce::String imageToDataUri (const juce::Image& image);

// The same for PNG bytes already encoded.
juce::String pngToDataUri (const juce::MemoryOutputStream& png);

// An RGB image region.w wide and frameCount * region.h high; band k holds frame k's pixels of the
// region. Where a frame does not cover the region (a null or a smaller capture), the band shows
// the base image's pixels instead.
juce::Image buildSpriteStrip (const juce::Array<juce::Image>& frameImages, juce::Rectangle<int> region,
                              const juce::Image& baseImage);

// {"x", "y", "w", "h", "sprite"}: the region as fractions of the editor's width and height, and
// its strip as a data URI.
juce::var buildPartObject (const juce::Array<juce::Image>& frameImages, juce::Rectangle<int> region,
                           int width, int height, const juce::Image& baseImage);

} // namespace brelvana
