/*
 * Builds images whose pixels are known in advance and compares areas of two images pixel by pixel,
 * so that tests can check where copied pixels landed.
 */
#pragma once

// Small helpers that build RGB test images.

#include <juce_graphics/juce_graphics.h>

inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// Every pixel a different colour, so that any misplaced copy shows.
inline juce::Image patternImage (int width, int height, int seed)
{
    juce::Image image (juce::Image::RGB, width, height, false);

    // Channels wrap at 256, so the pattern repeats after 256 columns or rows.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7 + seed), (juce::uint8) (y * 13 + seed * 3),
                                                  (juce::uint8) (x * y + seed)));
    return image;
}

// Only the size of areaA counts, and an empty area matches. Pixels outside an image read as
// transparent, so they differ from opaque ones.
inline bool sameArea (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b, juce::Point<int> originB)
{
    for (int y = 0; y < areaA.getHeight(); ++y)
        for (int x = 0; x < areaA.getWidth(); ++x)
            if (a.getPixelAt (areaA.getX() + x, areaA.getY() + y) != b.getPixelAt (originB.x + x, originB.y + y))
                return false;

    return true;
}
