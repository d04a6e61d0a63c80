// buildSpriteStrip and buildPartObject with regions anywhere in the base image (edges included)
// and frames of every size and format, null ones included: every band must show the frame where
// the frame covers the region and the base image elsewhere, and the part must place the region.

#include "fuzz_check.h"
#include "output/sprites.h"

#include <cmath>
#include <memory>

// Fresh allocations are filled with one byte value however large, so that strip pixels that
// nothing was copied into differ from the pattern images instead of holding leftovers.
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer calls this at startup for its options. The limit is 64 MiB, while the
    // largest strip here, 120 x 720 pixels, needs under 1 MiB.
    return "max_malloc_fill_size=67108864:malloc_fill_byte=190";
}

namespace
{
    // Reverses the encoding of the sprite: checks the prefix, decodes the Base64 text and loads
    // the image. Data that can't be read as an image gives a null image, which the caller checks
    // for.
    juce::Image decodeDataUri (const juce::String& uri)
    {
        const juce::String prefix ("data:image/png;base64,");
        FUZZ_CHECK (uri.startsWith (prefix), uri.substring (0, 40));
        juce::MemoryOutputStream png;
        FUZZ_CHECK (juce::Base64::convertFromBase64 (png, uri.substring (prefix.length())), "invalid Base64");
        return juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    }

    // An edge, a position inside, or the far edge.
    int placeStart (FuzzedDataProvider& in, int size)
    {
        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:  return 0;
            // The far edge leaves room for a single pixel, so the region is then one pixel wide or
            // high.
            case 1:  return size - 1;
            default: return in.ConsumeIntegralInRange (0, size - 1);
        }
    }

    // Either all the room up to the edge or any shorter length from 1. From x 100 in a width of
    // 120 the room is 20, so the region never leaves the base image and is never empty.
    int placeLength (FuzzedDataProvider& in, int room)
    {
        return in.ConsumeBool() ? room : in.ConsumeIntegralInRange (1, room);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);

    const int width = in.ConsumeIntegralInRange (1, 120);
    const int height = in.ConsumeIntegralInRange (1, 120);
    // The base passes 7 and frame k passes 100 + k, so no two pattern images in one run share this
    // argument.
    const auto baseImage = fuzzing::patternImage (width, height, in.ConsumeBool(), 7);

    const int x = placeStart (in, width);
    const int y = placeStart (in, height);
    const juce::Rectangle<int> region (x, y, placeLength (in, width - x), placeLength (in, height - y));

    juce::Array<juce::Image> frames;
    const int frameCount = in.ConsumeIntegralInRange (1, 6);

    for (int k = 0; k < frameCount; ++k)
    {
        // A null frame, one of the base image's size, or one of any size, which may cover the
        // region fully, partly or not at all.
        switch (in.ConsumeIntegralInRange (0, 2))
        {
            case 0:  frames.add (juce::Image()); break;
            case 1:  frames.add (fuzzing::patternImage (width, height, in.ConsumeBool(), 100u + (std::uint32_t) k)); break;
            default: frames.add (fuzzing::patternImage (in.ConsumeIntegralInRange (1, 140), in.ConsumeIntegralInRange (1, 140),
                                                        in.ConsumeBool(), 100u + (std::uint32_t) k)); break;
        }
    }

    // Drawn before the strip is built; one value in four also runs the part check at the end.
    const bool withPart = in.ConsumeIntegralInRange (0, 3) == 0;
    const auto strip = brelvana::buildSpriteStrip (frames, region, baseImage);
    const auto where = fuzzing::describe (region) + " in " + std::to_string (width) + "x" + std::to_string (height);

    FUZZ_CHECK (strip.getFormat() == juce::Image::RGB, where);
    // The frames are stacked from top to bottom, one band of the region's height for each, null
    // frames included. This has to hold before the loops below read the strip by that layout.
    FUZZ_CHECK (strip.getWidth() == region.getWidth() && strip.getHeight() == frameCount * region.getHeight(),
                "strip " << strip.getWidth() << "x" << strip.getHeight() << " for " << where << ", " << frameCount << " frames");

    const juce::Image::BitmapData basePixels (baseImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData stripPixels (strip, juce::Image::BitmapData::readOnly);

    for (int k = 0; k < frameCount; ++k)
    {
        const auto& frame = frames.getReference (k);
        std::unique_ptr<juce::Image::BitmapData> framePixels;

        if (frame.isValid())
            framePixels = std::make_unique<juce::Image::BitmapData> (frame, juce::Image::BitmapData::readOnly);

        for (int py = 0; py < region.getHeight(); ++py)
        {
            for (int px = 0; px < region.getWidth(); ++px)
            {
                // Region coordinates become image coordinates, the same for the frame and the
                // base.
                const int sx = region.getX() + px, sy = region.getY() + py;
                // Decided for each pixel, so one band can mix both sources: with a frame 50 wide
                // and a region from x 40 with width 20, px 0 to 9 come from the frame and 10 to 19
                // from the base.
                const bool fromFrame = frame.isValid() && frame.getBounds().contains (sx, sy);
                // framePixels is null for a null frame and is dereferenced only when fromFrame is
                // true.
                const auto expected = (fromFrame ? *framePixels : basePixels).getPixelColour (sx, sy);
                FUZZ_CHECK (fuzzing::sameRgb (stripPixels.getPixelColour (px, k * region.getHeight() + py), expected),
                            "band " << k << " pixel " << px << "," << py << " of " << where << " should come from the "
                            << (fromFrame ? "frame " : "base image; frame ") << frame.getWidth() << "x" << frame.getHeight());
            }
        }
    }

    if (withPart)
    {
        const auto part = brelvana::buildPartObject (frames, region, width, height, baseImage);
        // Null when the returned value isn't an object, so this is checked before the properties
        // are read.
        auto* object = part.getDynamicObject();
        FUZZ_CHECK (object != nullptr, "no object");

        juce::StringArray keys;

        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());

        // StringArray compares in order, so the properties must also appear in this sequence, with
        // no others.
        FUZZ_CHECK (keys == juce::StringArray ({ "x", "y", "w", "h", "sprite" }), keys.joinIntoString (","));

        const double fx = part["x"], fy = part["y"], fw = part["w"], fh = part["h"];
        // Scales the fraction back to pixels: x 30 in a width of 120 is 0.25, and 0.25 * 120 gives
        // 30. The tolerance only absorbs floating-point rounding.
        const auto near = [] (double fraction, int pixels, int whole) { return std::abs (fraction * whole - pixels) < 1.0e-9; };
        FUZZ_CHECK (near (fx, region.getX(), width) && near (fy, region.getY(), height)
                    && near (fw, region.getWidth(), width) && near (fh, region.getHeight(), height),
                    fx << " " << fy << " " << fw << " " << fh << " for " << where);
        // A region that ends at the far edge may sum to slightly more than 1 after two rounded
        // divisions, hence the small allowance.
        FUZZ_CHECK (fx >= 0.0 && fy >= 0.0 && fw > 0.0 && fh > 0.0 && fx + fw <= 1.0 + 1.0e-12 && fy + fh <= 1.0 + 1.0e-12, where);

        const auto decoded = decodeDataUri (part["sprite"].toString());
        // The size has to match first, as the loop reads both images at the strip's coordinates.
        FUZZ_CHECK (decoded.isValid() && decoded.getBounds() == strip.getBounds(), "decoded " << decoded.getWidth() << "x" << decoded.getHeight());

        // PNG is lossless, so the colours must come back exactly as they are in the strip built
        // above from the same frames and region.
        for (int py = 0; py < strip.getHeight(); ++py)
            for (int px = 0; px < strip.getWidth(); ++px)
                FUZZ_CHECK (fuzzing::sameRgb (decoded.getPixelAt (px, py), strip.getPixelAt (px, py)), "PNG pixel " << px << "," << py);
    }

    return 0;
}
