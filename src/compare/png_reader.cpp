/*
 * Decodes a narrow kind of PNG into an RGB image, turning down whatever does not fit with a
 * message instead of an image. readPngDataUri unwraps base64 and hands the bytes to readPng, which
 * first has readPngSize check the signature and header. readPng then walks the chunks, joins their
 * compressed data, inflates it, undoes the row filters and converts the pixels. Each step relies
 * on the checks before it, so their order matters. The messages have no subject, which leaves the
 * caller to put the picture's name in front.
 */
#include "compare/png_reader.h"

#include "capture/rgb_image.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brelvana
{

namespace
{
    constexpr std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    // This limits chunk lengths and also width and height, so the product of the two sizes fits in
    // 64 signed bits.
    constexpr std::uint32_t maxChunkLength = 0x7fffffff;

    std::uint32_t bigEndian (const std::uint8_t* p)
    {
        // The casts come before the shifts because a byte would otherwise become a signed int, and
        // a high first byte would overflow it.
        return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
    }

    // The usual table-driven CRC-32, low bit first. The table is built on the first call and kept.
    std::uint32_t crc32 (const std::uint8_t* data, size_t size)
    {
        static const auto table = []
        {
            std::array<std::uint32_t, 256> t {};

            for (std::uint32_t n = 0; n < 256; ++n)
            {
                auto c = n;

                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

                t[n] = c;
            }

            return t;
        }();

        std::uint32_t c = 0xffffffffu;

        for (size_t i = 0; i < size; ++i)
            c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);

        return c ^ 0xffffffffu;
    }

    bool isChunk (const std::uint8_t* type, const char* name) { return std::memcmp (type, name, 4) == 0; }

    // Picks the neighbour closest to a + b - c. Ties go to a, then b, and must do so to agree with
    // the encoder. For a = 10, b = 20, c = 15 the estimate is 15, so c is chosen.
    int paeth (int a, int b, int c)
    {
        const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }

    PngReading refused (const juce::String& problem) { return { {}, problem }; }
}

PngSize readPngSize (const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    PngSize result;

    if (size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
    {
        result.problem = "is not a PNG (no PNG signature)";
        return result;
    }

    // The signature, then the header chunk: its length, "IHDR", 13 bytes and its CRC.
    if (size < 33 || bigEndian (bytes + 8) != 13 || ! isChunk (bytes + 12, "IHDR"))
    {
        result.problem = "is a PNG without its header";
        return result;
    }

    // The CRC covers the four type bytes and the 13 data bytes, 17 from offset 12, and is itself
    // stored at 12 + 17 = 29.
    if (crc32 (bytes + 12, 17) != bigEndian (bytes + 29))
    {
        result.problem = "is a damaged PNG (bad CRC in its header)";
        return result;
    }

    result.width = bigEndian (bytes + 16);
    result.height = bigEndian (bytes + 20);

    if (result.width < 1 || result.height < 1 || result.width > maxChunkLength || result.height > maxChunkLength)
    {
        result.problem = "is a PNG of no valid size";
        return result;
    }

    result.ok = true;
    return result;
}

PngReading readPng (const void* data, size_t size, std::int64_t maxPixels)
{
    const auto header = readPngSize (data, size);

    if (! header.ok)
        return refused (header.problem);

    // This test comes before any buffer is sized from the header, so a small file cannot ask for a
    // huge allocation.
    if (header.width * header.height > maxPixels)
        return refused ("is a PNG of " + juce::String (header.width) + " x " + juce::String (header.height)
                        + " pixels, more than the " + juce::String (maxPixels) + " a picture may have");

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // After width and height, the header holds depth, colour type, compression, filter method and
    // interlacing, in bytes 24 to 28.
    const int bitDepth = bytes[24], colourType = bytes[25];

    if (bitDepth != 8 || (colourType != 2 && colourType != 6) || bytes[26] != 0 || bytes[27] != 0 || bytes[28] != 0)
        return refused ("is a PNG of a kind the probe does not write (only 8-bit RGB or RGBA, not interlaced)");

    // Every chunk whole and its CRC right; the image data gathered.
    juce::MemoryOutputStream compressed;
    bool ended = false;

    for (size_t at = 33; ! ended;)
    {
        // Twelve bytes is a chunk with no data: length, type and CRC. `at` stays at or below size,
        // so the subtraction cannot wrap. Data that runs out before IEND also ends here.
        if (size - at < 12)
            return refused ("is a PNG cut short");

        const auto length = bigEndian (bytes + at);
        const auto* type = bytes + at + 4;

        // The length is compared with what is left, not added to `at`, so a large value cannot
        // overflow. It must pass before the CRC reads that far.
        if (length > maxChunkLength || (std::uint64_t) length > (std::uint64_t) (size - at - 12))
            return refused ("is a PNG cut short");

        if (crc32 (type, (size_t) length + 4) != bigEndian (type + 4 + length))
            return refused ("is a damaged PNG (bad CRC)");

        // One zlib stream may be split over several IDAT chunks, so their data is joined in file
        // order. Bit 0x20 of the first type letter marks a chunk that may be skipped; PLTE is only
        // a hint for these colour types.
        if (isChunk (type, "IDAT"))
            compressed.write (type + 4, length);
        else if (isChunk (type, "IEND"))
            ended = true;
        else if ((type[0] & 0x20) == 0 && ! isChunk (type, "PLTE"))
            return refused ("is a PNG with a chunk it cannot read");

        at += (size_t) length + 12;
    }

    const auto width = (size_t) header.width, height = (size_t) header.height;
    const size_t channels = colourType == 6 ? 4 : 3;
    const size_t rowBytes = width * channels;
    // Each row has one filter byte before its pixels: 10 RGBA pixels take 41 bytes.
    std::vector<std::uint8_t> raw (height * (rowBytes + 1));

    {
        // The inflater does not own the source it reads from, so the source is declared first and
        // outlives it.
        juce::MemoryInputStream source (compressed.getData(), compressed.getDataSize(), false);
        juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
        size_t filled = 0;

        while (filled < raw.size())
        {
            // Pieces of at most 1 MiB keep the count within int.
            const auto chunk = (int) std::min<size_t> (raw.size() - filled, 1 << 20);
            const auto got = inflater.read (raw.data() + filled, chunk);

            if (got <= 0)
                return refused ("is a damaged PNG (its pixel data is cut short or corrupt)");

            filled += (size_t) got;
        }
    }

    // Undoes each row's filter in place, against the row above.
    for (size_t y = 0; y < height; ++y)
    {
        // Rows go from top to bottom because `above` must already hold unfiltered bytes.
        auto* row = raw.data() + y * (rowBytes + 1);
        const auto filter = row[0];
        auto* line = row + 1;
        const std::uint8_t* above = y > 0 ? line - (rowBytes + 1) : nullptr;

        if (filter > 4)
            return refused ("is a damaged PNG (unknown row filter)");

        for (size_t i = 0; i < rowBytes; ++i)
        {
            // The left neighbour is the same channel one pixel back. Neighbours outside the
            // picture count as 0.
            const int a = i >= channels ? line[i - channels] : 0;
            const int b = above != nullptr ? above[i] : 0;
            const int c = above != nullptr && i >= channels ? above[i - channels] : 0;
            int predicted = 0;

            switch (filter)
            {
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = paeth (a, b, c); break;
                default: break;
            }

            // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
            line[i] = (std::uint8_t) (line[i] + predicted);
        }
    }

    auto image = makeRgbImage ((int) width, (int) height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (size_t y = 0; y < height; ++y)
    {
        const auto* in = raw.data() + y * (rowBytes + 1) + 1;

        for (size_t x = 0; x < width; ++x, in += channels)
        {
            // A picture with alpha reads as the framework reads one: premultiplied, on black.
            const int alpha = channels == 4 ? in[3] : 255;
            // Adding 127 rounds to the nearest value: 200 at alpha 128 becomes 25727 / 255 = 100.
            // At alpha 255 the value is unchanged.
            const auto channel = [alpha] (int v) { return (juce::uint8) ((v * alpha + 127) / 255); };
            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer ((int) x, (int) y))
                ->setARGB (255, channel (in[0]), channel (in[1]), channel (in[2]));
        }
    }

    return { image, {} };
}

PngReading readPngDataUri (const juce::String& uri, std::int64_t maxPixels)
{
    constexpr const char* prefix = "data:image/png;base64,";

    if (! uri.startsWith (prefix))
        return refused ("is not a PNG data URI");

    juce::MemoryOutputStream png;

    if (! juce::Base64::convertFromBase64 (png, uri.substring ((int) std::strlen (prefix))))
        return refused ("is not valid base64");

    return readPng (png.getData(), png.getDataSize(), maxPixels);
}

} // namespace brelvana
