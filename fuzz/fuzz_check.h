/*
 * Gives fuzz targets a way to fail loudly and the means to build and judge their inputs.
 * FUZZ_CHECK turns a false condition into a message on standard error followed by abort, so it
 * works in void helpers as well as in the entry function. patternImage fills a picture from
 * patternColour, which can be asked again later, with the same position and seed, what a pixel
 * should be. isStrictUtf8 tells text that can be expected to survive a conversion from bytes that
 * cannot. Nothing here keeps state between calls.
 */
#pragma once

// What the fuzz targets share: a check that reports the broken promise and aborts, so that
// libFuzzer keeps the input, and helpers that read images and strings from the input.

#include <juce_graphics/juce_graphics.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// The details are a chain of << operands and are evaluated on failure alone. The do ... while
// (false) makes the macro one statement, so it can follow an if without braces.
#define FUZZ_CHECK(condition, details)                                                             \
    do                                                                                             \
    {                                                                                              \
        if (! (condition))                                                                         \
        {                                                                                          \
            std::ostringstream fuzzCheckText;                                                      \
            fuzzCheckText << details;                                                              \
            std::fprintf (stderr, "\nFUZZ CHECK FAILED %s:%d: %s\n  %s\n", __FILE__, __LINE__,     \
                          #condition, fuzzCheckText.str().c_str());                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzing
{
    // A colour that depends on the position and a seed, so that misplaced pixels show.
    inline juce::Colour patternColour (int x, int y, std::uint32_t seed)
    {
        // The shifts and the multiplication carry high bits down, because the colour is taken from
        // the low three bytes. Position (0, 0) with seed 0 stays 0 throughout and gives black.
        std::uint32_t h = seed * 0x9e3779b9u ^ (std::uint32_t) x * 0x85ebca6bu ^ (std::uint32_t) y * 0xc2b2ae35u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        return juce::Colour ((juce::uint8) h, (juce::uint8) (h >> 8), (juce::uint8) (h >> 16));
    }

    // An opaque RGB or ARGB image of the given size filled with the seed's pattern.
    inline juce::Image patternImage (int width, int height, bool argb, std::uint32_t seed)
    {
        juce::Image image (argb ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, patternColour (x, y, seed));

        return image;
    }

    // Well-formed UTF-8 without NUL: shortest forms, no surrogates, nothing above U+10FFFF.
    inline bool isStrictUtf8 (const std::string& s)
    {
        for (size_t i = 0; i < s.size();)
        {
            const auto c = (unsigned char) s[i];

            if (c == 0)
                return false;

            if (c < 0x80)
            {
                ++i;
                continue;
            }

            int extra;
            std::uint32_t cp;

            // Lead bytes 0xc0 and 0xc1 could start only overlong forms, and those above 0xf4 only
            // values past U+10FFFF. For 0xe2 0x82 0xac, cp starts at 2 and becomes 0x82, then
            // 0x20ac.
            if (c >= 0xc2 && c <= 0xdf)      { extra = 1; cp = c & 0x1f; }
            else if (c >= 0xe0 && c <= 0xef) { extra = 2; cp = c & 0x0f; }
            else if (c >= 0xf0 && c <= 0xf4) { extra = 3; cp = c & 0x07; }
            else return false;

            if (i + (size_t) extra >= s.size())
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const auto next = (unsigned char) s[i + (size_t) k];

                if ((next & 0xc0) != 0x80)
                    return false;

                cp = (cp << 6) | (next & 0x3f);
            }

            // Indexed by the number of continuation bytes. A value below its entry was written
            // longer than needed: 0xe0 0x80 0x80 decodes to 0, under 0x800, and is refused.
            const std::uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

            if (cp < smallest[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return false;

            i += (size_t) extra + 1;
        }

        return true;
    }

    // Alpha is left out of the comparison.
    inline bool sameRgb (juce::Colour a, juce::Colour b)
    {
        return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
    }

    inline std::string describe (juce::Rectangle<int> r)
    {
        return r.toString().toStdString();
    }
}
