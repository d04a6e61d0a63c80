#pragma once

// Reading the PNG pictures a demo holds without trusting them. The framework's own PNG reader,
// built against the system's libpng, returns from its error handler: on a damaged file libpng
// then jumps into a stack frame that has already ended, and the process dies. These pictures are
// read here instead, by a small reader that knows only the PNGs the probe writes (8 bits per
// channel, RGB or RGBA, not interlaced), checks every chunk's CRC, learns the picture's size from
// its header before it allocates anything, and inflates its data into a buffer of exactly the
// size that the header announces.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

namespace brelvana
{

struct PngReading
{
    juce::Image image;    // three-byte RGB; null when the PNG cannot be read
    juce::String problem; // what is wrong with it, e.g. "is not a PNG (no PNG signature)"
};

struct PngSize
{
    bool ok = false;
    juce::String problem;
    std::int64_t width = 0, height = 0;
};

// The size the PNG's header announces, from its first 33 bytes.
PngSize readPngSize (const void* data, size_t size);

// Reads the PNG; a picture of more than maxPixels pixels is refused before it is decoded.
PngReading readPng (const void* data, size_t size, std::int64_t maxPixels);

// The same for a "data:image/png;base64," URI.
PngReading readPngDataUri (const juce::String& uri, std::int64_t maxPixels);

} // namespace brelvana
