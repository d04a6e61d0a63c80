#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brelvana
{

// Every image of the run (captures, strips) is a three-byte RGB image in main memory. JUCE 8's
// native images on Windows live in Direct2D with four bytes per pixel, so the software type is
// asked for by name.
inline juce::Image makeRgbImage (int width, int height, bool clearImage)
{
    return juce::Image (juce::Image::RGB, width, height, clearImage, juce::SoftwareImageType());
}

} // namespace brelvana
