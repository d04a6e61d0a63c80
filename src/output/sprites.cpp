/*
 * Cuts one region out of every frame, stacks the cut-outs in a tall strip, and packs the strip as
 * a PNG data URI into a part object. buildPartObject drives the sequence: buildSpriteStrip fills
 * the bands through copyArea, then imageToDataUri encodes the finished image. pngToDataUri is
 * separate so that bytes encoded elsewhere need no second encoding.
 */
#include "output/sprites.h"

#include "support/phase_clock.h"
#include "capture/rgb_image.h"

#include <cstring>

namespace brelvana
{

juce::String pngToDataUri (const juce::MemoryOutputStream& png)
{
    return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
}

juce::String imageToDataUri (const juce::Image& image)
{
    // Lives until the function returns, so it spans both the PNG encoding and the Base64 step.
    const WorkScope encoding (WorkKind::encoding);
    juce::MemoryOutputStream png (256);
    juce::PNGImageFormat().writeImageToStream (image, png);
    return pngToDataUri (png);
}

namespace
{
    // Copies the part of source's area that source has into the strip at band top; returns
    // whether the whole area was covered.
    bool copyArea (const juce::Image& source, juce::Rectangle<int> area,
                   const juce::Image::BitmapData& strip, int bandTop)
    {
        if (! source.isValid())
            return false;

        const auto covered = area.getIntersection (source.getBounds());

        if (! covered.isEmpty())
        {
            const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readOnly);
            const auto rowBytes = (size_t) covered.getWidth() * (size_t) strip.pixelStride;
            // Keeps clipped pixels at their place in the band: an area starting at x = -5 is
            // covered from 0, so copying starts at column 5.
            const int column = covered.getX() - area.getX();

            for (int y = covered.getY(); y < covered.getBottom(); ++y)
            {
                auto* out = strip.getPixelPointer (column, bandTop + y - area.getY());
                const auto* in = pixels.getPixelPointer (covered.getX(), y);

                // Rows are copied as raw bytes only when both strides match, which is also what
                // makes rowBytes right for the source; otherwise each pixel is converted through
                // its colour.
                if (pixels.pixelStride == strip.pixelStride)
                {
                    std::memcpy (out, in, rowBytes);
                    continue;
                }

                for (int x = 0; x < covered.getWidth(); ++x)
                    strip.setPixelColour (column + x, bandTop + y - area.getY(),
                                          pixels.getPixelColour (covered.getX() + x, y));
            }
        }

        return covered == area;
    }
}

juce::Image buildSpriteStrip (const juce::Array<juce::Image>& frameImages, juce::Rectangle<int> region,
                              const juce::Image& baseImage)
{
    const int frameCount = frameImages.size();
    auto strip = makeRgbImage (region.getWidth(), frameCount * region.getHeight(), false);
    const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::writeOnly);

    for (int k = 0; k < frameCount; ++k)
    {
        const int bandTop = k * region.getHeight();

        // The base image first wherever the frame falls short, so that no band keeps pixels that
        // nothing was drawn into.
        const auto& frame = frameImages.getReference (k);
        // The base must be copied before the frame, which then overwrites whatever part it does
        // cover.
        if (! (frame.isValid() && frame.getBounds().contains (region)))
            copyArea (baseImage, region, pixels, bandTop);

        copyArea (frame, region, pixels, bandTop);
    }

    return strip;
}

juce::var buildPartObject (const juce::Array<juce::Image>& frameImages, juce::Rectangle<int> region,
                           int width, int height, const juce::Image& baseImage)
{
    const auto strip = buildSpriteStrip (frameImages, region, baseImage);

    auto* part = new juce::DynamicObject();
    // The casts avoid integer division: x = 30 in a width of 120 gives 0.25, not 0. Width and
    // height must not be zero.
    part->setProperty ("x", (double) region.getX() / (double) width);
    part->setProperty ("y", (double) region.getY() / (double) height);
    part->setProperty ("w", (double) region.getWidth() / (double) width);
    part->setProperty ("h", (double) region.getHeight() / (double) height);
    part->setProperty ("sprite", imageToDataUri (strip));
    return juce::var (part);
}

} // namespace brelvana
