/*
 * Rebuilds what an editor showed over an area, marks the pixels where two such pictures differ,
 * and turns the marks into counts, boxes and a picture to look at. Two frameView results can go to
 * differenceMask, its mask to measureDifference, and the same mask to differencePicture.
 * measureDifference rewrites marks in place, so differencePicture tells animation apart only when
 * it runs afterwards. A mask is stored row by row, with the byte of (x, y) at y * width + x.
 * findShift needs no mask and compares two pictures directly.
 */
#include "compare/pixel_difference.h"

#include "capture/regions.h"
#include "capture/rgb_image.h"

#include <algorithm>
#include <cstdlib>

namespace brelvana
{

// An empty rectangle adds nothing, wherever it lies, so a box can be grown from a default one. If
// both are empty the result is b.
juce::Rectangle<int> unionOf (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    if (a.isEmpty())
        return b;

    if (b.isEmpty())
        return a;

    return a.getUnion (b);
}

namespace
{
    // Copies source's pixels of `from` (in source) to the view at `to` (top-left, in the view).
    void copyPixels (const juce::Image& source, juce::Rectangle<int> from, const juce::Image::BitmapData& view,
                     juce::Point<int> to)
    {
        // Clipping first keeps the reads below inside source; a rectangle wholly outside it copies
        // nothing.
        const auto covered = from.getIntersection (source.getBounds());

        if (covered.isEmpty())
            return;

        const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readOnly);

        for (int y = covered.getY(); y < covered.getBottom(); ++y)
            for (int x = covered.getX(); x < covered.getRight(); ++x)
            {
                // The distance is taken from the corner of `from`, not of the clipped part, so
                // clipping does not slide the pixels. With from.x = -2 and to.x = 0, source column
                // 0 lands in view column 2.
                const int vx = to.x + x - from.getX(), vy = to.y + y - from.getY();

                if (vx >= 0 && vy >= 0 && vx < view.width && vy < view.height)
                {
                    const auto* in = pixels.getPixelPointer (x, y);
                    auto* out = view.getPixelPointer (vx, vy);
                    // The three bytes are copied as stored, so both pictures must use the same
                    // channel order.
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
            }
    }

    const std::uint8_t* pixelAt (const juce::Image::BitmapData& data, int x, int y)
    {
        return data.getPixelPointer (x, y);
    }
}

juce::Image frameView (const juce::Image& strip, juce::Rectangle<int> partBox, int frame,
                       const juce::Image& base, juce::Rectangle<int> area)
{
    // An empty area still gives a picture of at least 1 x 1 pixel.
    auto view = makeRgbImage (std::max (area.getWidth(), 1), std::max (area.getHeight(), 1), true);
    const juce::Image::BitmapData out (view, juce::Image::BitmapData::readWrite);

    // The base goes in first because the strip must cover it where the part lies.
    if (base.isValid())
        copyPixels (base, area, out, { 0, 0 });

    if (strip.isValid())
    {
        // Band `frame` of the strip is the part's box at that frame.
        const auto band = juce::Rectangle<int> (0, frame * partBox.getHeight(), partBox.getWidth(), partBox.getHeight())
                              .getIntersection ({ 0, 0, strip.getWidth(), strip.getHeight() });
        // For a part box of 20 x 10 at (50, 30), frame 2 is rows 20 to 29 of the strip; with area
        // at (40, 25) it lands at (10, 5). A frame past the strip's end leaves an empty band, and
        // the base stays visible.
        copyPixels (strip, band, out, partBox.getPosition() - area.getPosition());
    }

    return view;
}

ChangeMask differenceMask (const juce::Image& a, const juce::Image& b)
{
    const int width = a.getWidth(), height = a.getHeight();
    auto mask = makeMask (width, height);

    // Pictures of unequal size have no pixel pairs to compare, so all of a's pixels are marked.
    // Returning here also keeps the loop from reading outside b.
    if (b.getWidth() != width || b.getHeight() != height)
    {
        std::fill (mask.begin(), mask.end(), differs);
        return mask;
    }

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixelsDiffer (pixelAt (pa, x, y), pixelAt (pb, x, y)))
                mask[(size_t) y * (size_t) width + (size_t) x] = differs;

    return mask;
}

Difference measureDifference (ChangeMask& mask, juce::Rectangle<int> area,
                              const std::vector<juce::Rectangle<int>>& animatedAreas)
{
    const int width = area.getWidth(), height = area.getHeight();
    const auto at = [&] (int x, int y) -> std::uint8_t& { return mask[(size_t) y * (size_t) width + (size_t) x]; };

    // Marks every differing pixel inside `local` (view coordinates) as animation.
    const auto markAnimated = [&] (juce::Rectangle<int> local)
    {
        // An animated area may reach past the picture; without this clip the mask would be indexed
        // out of range.
        local = local.getIntersection ({ 0, 0, width, height });

        for (int y = local.getY(); y < local.getBottom(); ++y)
            for (int x = local.getX(); x < local.getRight(); ++x)
                if (at (x, y) != 0)
                    at (x, y) = differsAnimated;
    };

    if (! animatedAreas.empty())
    {
        // The groups are found once, before any mark changes. They are in mask coordinates, so
        // they are moved by area's corner to be tested against animated areas, which are in editor
        // pixels.
        for (const auto& group : findRegions (mask, width, height))
            for (const auto& animated : animatedAreas)
                if (group.translated (area.getX(), area.getY()).intersects (animated))
                    markAnimated (group);

        // This pass starts from the animated areas themselves, so their pixels are set apart
        // whatever groups were drawn.
        for (const auto& animated : animatedAreas)
            markAnimated (animated.translated (-area.getX(), -area.getY()));
    }

    Difference result;
    // A second mask with the counted pixels alone keeps animated ones from joining or widening the
    // areas reported.
    auto counting = makeMask (width, height);
    // The limits start inside out, so the first counted pixel sets all four. Both ends are
    // inclusive: columns 3 to 5 give a width of 5 - 3 + 1 = 3.
    int left = width, top = height, right = -1, bottom = -1;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (at (x, y) == differsAnimated)
                ++result.animatedPixels;

            if (at (x, y) != differs)
                continue;

            ++result.pixels;
            counting[(size_t) y * (size_t) width + (size_t) x] = 1;
            left = std::min (left, x);
            right = std::max (right, x);
            top = std::min (top, y);
            bottom = std::max (bottom, y);
        }

    if (result.pixels > 0)
    {
        result.box = juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1).translated (area.getX(), area.getY());

        for (const auto& group : findRegions (counting, width, height))
            result.areas.push_back (group.translated (area.getX(), area.getY()));
    }

    return result;
}

std::optional<juce::Point<int>> findShift (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> inner,
                                           int maxShift)
{
    const auto bounds = before.getBounds();
    inner = inner.getIntersection (bounds);

    // One bounds rectangle serves both pictures below, so their sizes must agree.
    if (inner.isEmpty() || after.getBounds() != bounds)
        return std::nullopt;

    const juce::Image::BitmapData pb (before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pa (after, juce::Image::BitmapData::readOnly);

    // Every pixel of inner in `from` matches `to`'s pixel at the offset, which lies in the picture.
    const auto matchesMoved = [&] (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to, juce::Point<int> offset)
    {
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            for (int x = inner.getX(); x < inner.getRight(); ++x)
                if (! bounds.contains (x + offset.x, y + offset.y)
                     || pixelsDiffer (pixelAt (from, x, y), pixelAt (to, x + offset.x, y + offset.y)))
                    return false;

        return true;
    };

    // A match in place means nothing moved. Flat content would otherwise match at some offset and
    // be reported as shifted.
    if (matchesMoved (pb, pa, {}))
        return std::nullopt;

    // Offsets nearest first.
    std::vector<juce::Point<int>> offsets;

    for (int dy = -maxShift; dy <= maxShift; ++dy)
        for (int dx = -maxShift; dx <= maxShift; ++dx)
            if (dx != 0 || dy != 0)
                offsets.push_back ({ dx, dy });

    // The larger of the two distances decides first, then their sum: (1, 0) comes before (1, 1),
    // and that before (2, 0). The stable sort leaves ties in the order built, so (0, -1) is tried
    // before (-1, 0).
    std::stable_sort (offsets.begin(), offsets.end(), [] (juce::Point<int> a, juce::Point<int> b)
    {
        const auto reach = [] (juce::Point<int> p) { return std::make_pair (std::max (std::abs (p.x), std::abs (p.y)),
                                                                             std::abs (p.x) + std::abs (p.y)); };
        return reach (a) < reach (b);
    });

    // With offset (3, 0) the first test does not look at the three leftmost columns of inner in
    // after. The second does, so something new drawn there rules the offset out.
    for (const auto offset : offsets)
        if (matchesMoved (pb, pa, offset) && matchesMoved (pa, pb, -offset))
            return offset;

    return std::nullopt;
}

juce::Image differencePicture (const juce::Image& picture, const ChangeMask& mask)
{
    const int width = picture.getWidth(), height = picture.getHeight();
    auto result = makeRgbImage (width, height, true);
    const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto mark = mask[(size_t) y * (size_t) width + (size_t) x];

            // The report's legend shows these two colours as swatches, so both places must change
            // together.
            if (mark == differs)
                out.setPixelColour (x, y, juce::Colour (0xffff1fb4));
            else if (mark == differsAnimated)
                out.setPixelColour (x, y, juce::Colour (0xffffb020));
            else
            {
                const auto colour = in.getPixelColour (x, y);
                // The sum of the channels is at most 765, so grey runs from 24 for black to 24 +
                // 85 = 109 for white, dark enough for the marks to stand out.
                const auto grey = (juce::uint8) (24 + (colour.getRed() + colour.getGreen() + colour.getBlue()) / 9);
                out.setPixelColour (x, y, juce::Colour (grey, grey, grey));
            }
        }

    return result;
}

} // namespace brelvana
