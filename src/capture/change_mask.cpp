#include "capture/change_mask.h"

#include <algorithm>
#include <cstring>

namespace brelvana
{

ChangeMask makeMask (int width, int height)
{
    const auto count = (std::int64_t) std::max (width, 0) * (std::int64_t) std::max (height, 0);
    return ChangeMask ((size_t) count, 0);
}

namespace
{
    // Marks the pixels of one row that differ. Works in two passes so that the compiler can
    // vectorise the first: a per-byte "differs" flag over the packed channels, then an OR of the
    // three flags of each pixel. Identical stretches are skipped with memcmp, which is what most
    // of a row is between two captures of the same editor.
    void accumulatePackedRow (const std::uint8_t* base, const std::uint8_t* capture, int pixels,
                              std::uint8_t* maskRow, std::uint8_t* flags, int tolerance)
    {
        constexpr int chunk = 64;

        for (int start = 0; start < pixels; start += chunk)
        {
            const int count = std::min (chunk, pixels - start);
            const auto* a = base + start * 3;
            const auto* b = capture + start * 3;

            if (std::memcmp (a, b, (size_t) count * 3) == 0)
                continue;

            for (int i = 0; i < count * 3; ++i)
            {
                const std::uint8_t hi = a[i] > b[i] ? a[i] : b[i];
                const std::uint8_t lo = a[i] > b[i] ? b[i] : a[i];
                flags[i] = (std::uint8_t) (hi - lo > tolerance);
            }

            auto* out = maskRow + start;

            for (int x = 0; x < count; ++x)
                if (flags[3 * x] | flags[3 * x + 1] | flags[3 * x + 2])
                    out[x] = 1;
        }
    }
}

void accumulateChanges (const juce::Image& baseImage, const juce::Image& capture, ChangeMask& mask,
                        MissingPixels missing, int tolerance)
{
    const int width = baseImage.getWidth();
    const int height = baseImage.getHeight();

    if (width <= 0 || height <= 0)
        return;

    const int sharedWidth = capture.isValid() ? std::min (width, capture.getWidth()) : 0;
    const int sharedHeight = capture.isValid() ? std::min (height, capture.getHeight()) : 0;

    // Base pixels that the capture lacks have changed: the editor no longer shows them.
    for (int y = 0; y < height && missing == MissingPixels::changed; ++y)
    {
        auto* row = mask.data() + (size_t) y * (size_t) width;

        if (y >= sharedHeight)
            std::fill (row, row + width, (std::uint8_t) 1);
        else if (sharedWidth < width)
            std::fill (row + sharedWidth, row + width, (std::uint8_t) 1);
    }

    if (sharedWidth <= 0 || sharedHeight <= 0)
        return;

    const juce::Image::BitmapData basePixels (baseImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData capturePixels (capture, juce::Image::BitmapData::readOnly);

    const bool packed = basePixels.pixelStride == 3 && capturePixels.pixelStride == 3;
    std::vector<std::uint8_t> flags (packed ? 64 * 3 : 0);

    for (int y = 0; y < sharedHeight; ++y)
    {
        const auto* baseRow = basePixels.data + (size_t) y * (size_t) basePixels.lineStride;
        const auto* captureRow = capturePixels.data + (size_t) y * (size_t) capturePixels.lineStride;
        auto* maskRow = mask.data() + (size_t) y * (size_t) width;

        if (packed)
        {
            accumulatePackedRow (baseRow, captureRow, sharedWidth, maskRow, flags.data(), tolerance);
            continue;
        }

        for (int x = 0; x < sharedWidth; ++x)
            if (pixelsDiffer (baseRow + x * basePixels.pixelStride, captureRow + x * capturePixels.pixelStride, tolerance))
                maskRow[x] = 1;
    }
}

bool differsOutside (const juce::Image& a, const juce::Image& b, const ChangeMask& ignored, int width, int height,
                     int tolerance)
{
    if (width <= 0 || height <= 0)
        return false;

    if (! a.isValid() || ! b.isValid() || (size_t) width * (size_t) height > ignored.size()
        || std::min (a.getWidth(), b.getWidth()) < width || std::min (a.getHeight(), b.getHeight()) < height)
        return true;

    const juce::Image::BitmapData aPixels (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData bPixels (b, juce::Image::BitmapData::readOnly);
    const bool packed = aPixels.pixelStride == 3 && bPixels.pixelStride == 3;

    for (int y = 0; y < height; ++y)
    {
        const auto* aRow = aPixels.data + (size_t) y * (size_t) aPixels.lineStride;
        const auto* bRow = bPixels.data + (size_t) y * (size_t) bPixels.lineStride;
        const auto* ignoredRow = ignored.data() + (size_t) y * (size_t) width;

        // Between two captures of a settled editor most rows are the same bytes.
        if (packed && std::memcmp (aRow, bRow, (size_t) width * 3) == 0)
            continue;

        for (int x = 0; x < width; ++x)
            if (ignoredRow[x] == 0
                && pixelsDiffer (aRow + x * aPixels.pixelStride, bRow + x * bPixels.pixelStride, tolerance))
                return true;
    }

    return false;
}

void dilateMask (ChangeMask& mask, int width, int height, int passes)
{
    if (passes <= 0 || width <= 0 || height <= 0)
        return;

    const auto w = (size_t) width;
    std::vector<std::uint8_t> rowsGrown (mask.size());

    for (int pass = 0; pass < passes; ++pass)
    {
        const ChangeMask before (mask);

        // A 3 x 3 square is a row of three followed by a column of three: first OR each element
        // with its left and right neighbours, then with the rows above and below. Plain ORs over
        // whole rows, which the compiler turns into vector code.
        for (int y = 0; y < height; ++y)
        {
            const auto* in = before.data() + (size_t) y * w;
            auto* out = rowsGrown.data() + (size_t) y * w;

            if (width == 1)
            {
                out[0] = in[0];
                continue;
            }

            out[0] = in[0] | in[1];

            for (size_t x = 1; x + 1 < w; ++x)
                out[x] = in[x - 1] | in[x] | in[x + 1];

            out[w - 1] = in[w - 2] | in[w - 1];
        }

        for (int y = 0; y < height; ++y)
        {
            const auto* above = rowsGrown.data() + (size_t) (y > 0 ? y - 1 : y) * w;
            const auto* here = rowsGrown.data() + (size_t) y * w;
            const auto* below = rowsGrown.data() + (size_t) (y + 1 < height ? y + 1 : y) * w;
            const auto* original = before.data() + (size_t) y * w;
            auto* out = mask.data() + (size_t) y * w;

            // Set elements keep their value; newly reached ones become 1.
            for (size_t x = 0; x < w; ++x)
            {
                const std::uint8_t reached = (above[x] | here[x] | below[x]) != 0 ? 1 : 0;
                out[x] = original[x] != 0 ? original[x] : reached;
            }
        }
    }
}

void mergeMask (ChangeMask& target, const ChangeMask& source)
{
    const size_t count = std::min (target.size(), source.size());

    for (size_t i = 0; i < count; ++i)
        target[i] |= source[i];
}

void subtractMask (ChangeMask& target, const ChangeMask& removed)
{
    const size_t count = std::min (target.size(), removed.size());

    for (size_t i = 0; i < count; ++i)
        target[i] = removed[i] != 0 ? 0 : target[i];
}

void fillRegion (ChangeMask& mask, int width, juce::Rectangle<int> region)
{
    if (width <= 0)
        return;

    // Clipped to the mask, so that a rectangle that strays outside cannot write beyond it.
    const int height = (int) (mask.size() / (size_t) width);
    const auto inside = region.getIntersection ({ 0, 0, width, height });

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
    {
        auto* row = mask.data() + (size_t) y * (size_t) width;
        std::fill (row + inside.getX(), row + inside.getRight(), (std::uint8_t) 1);
    }
}

} // namespace brelvana
