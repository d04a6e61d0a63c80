/*
 * Checks how captured frames become a vertical strip of one region, then a PNG data URI, then the
 * JSON objects that carry it. Inputs come from patternImage, whose colours depend on position and
 * seed, so sameArea can tell a wrong frame from a wrong offset. Encoded images are decoded again
 * and compared by pixel, because the base64 text depends on the PNG encoder. Member order is
 * checked by keysOf and the start of the JSON text.
 */
#include "output/demo_document.h"
#include "output/json_writer.h"
#include "output/sprites.h"
#include "unit/test_images.h"

#include <gtest/gtest.h>

using namespace brelvana;

namespace
{
    // The expectations record a failure but do not stop the helper: data that does not decode
    // gives an invalid image, so callers that need a valid one must check it themselves.
    juce::Image decodeDataUri (const juce::String& uri)
    {
        const juce::String prefix ("data:image/png;base64,");
        EXPECT_TRUE (uri.startsWith (prefix));
        juce::MemoryOutputStream png;
        EXPECT_TRUE (juce::Base64::convertFromBase64 (png, uri.substring (prefix.length())));
        return juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    }

    // Seeds run 1, 18, 35 and so on up to 188 for twelve frames. They stay less than 256 apart, so
    // the red value of a given pixel differs between any two frames.
    juce::Array<juce::Image> frames (int count, int width, int height)
    {
        juce::Array<juce::Image> list;

        for (int k = 0; k < count; ++k)
            list.add (patternImage (width, height, 17 * k + 1));

        return list;
    }

    bool startsWith (const std::string& text, const std::string& prefix)
    {
        // A text shorter than the prefix compares unequal and does not throw, since the start
        // position is 0.
        return text.compare (0, prefix.size(), prefix) == 0;
    }

    // The property set keeps insertion order, so comparing this list also checks the order of
    // members. The value must hold a dynamic object.
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        return keys;
    }
}

TEST (SpriteStrip, BandKIsFrameKsRegionPixelForPixel)
{
    const auto frameImages = frames (12, 60, 40);
    // Position and size differ in x and y, so swapped axes would show.
    const juce::Rectangle<int> region (23, 9, 10, 8);
    const auto strip = buildSpriteStrip (frameImages, region, frameImages[0]);

    ASSERT_EQ (strip.getWidth(), 10);
    ASSERT_EQ (strip.getHeight(), 96);
    EXPECT_EQ (strip.getFormat(), juce::Image::RGB);

    // Band k starts at row k * 8, so band 11 fills rows 88 to 95 of the 96.
    for (int k = 0; k < 12; ++k)
        EXPECT_TRUE (sameArea (frameImages[k], region, strip, { 0, k * 8 })) << "band " << k;
}

TEST (SpriteStrip, WhatAFrameLacksComesFromTheBaseImage)
{
    const auto base = patternImage (60, 40, 99);
    auto frameImages = frames (3, 60, 40);
    frameImages.set (1, juce::Image());                          // a failed capture
    frameImages.set (2, patternImage (30, 20, 5));               // the editor shrank
    // The region spans x 20 to 39 and y 10 to 24, so the 30x20 frame covers only its top left
    // 10x10 pixels.
    const juce::Rectangle<int> region (20, 10, 20, 15);

    const auto strip = buildSpriteStrip (frameImages, region, base);

    EXPECT_TRUE (sameArea (frameImages[0], region, strip, { 0, 0 }));
    EXPECT_TRUE (sameArea (base, region, strip, { 0, 15 }));
    // Band 2: the frame's pixels where it reaches (x < 30, y < 20), the base image elsewhere.
    EXPECT_TRUE (sameArea (frameImages[2], { 20, 10, 10, 10 }, strip, { 0, 30 }));
    EXPECT_TRUE (sameArea (base, { 30, 10, 10, 15 }, strip, { 10, 30 }));
    // Strip row 40 is image row 20: band 2 starts at 30 and the region at y 10.
    EXPECT_TRUE (sameArea (base, { 20, 20, 20, 5 }, strip, { 0, 40 }));
}

TEST (DataUri, DecodesBackToTheSameImage)
{
    for (const auto [width, height] : { std::pair { 1, 1 }, { 3, 2 }, { 40, 30 } })
    {
        const auto image = patternImage (width, height, 3);
        const auto uri = imageToDataUri (image);
        EXPECT_FALSE (uri.containsAnyOf ("\r\n"));
        const auto decoded = decodeDataUri (uri);
        ASSERT_TRUE (decoded.isValid());
        ASSERT_EQ (decoded.getBounds(), image.getBounds());
        EXPECT_FALSE (decoded.hasAlphaChannel());
        EXPECT_TRUE (sameArea (image, image.getBounds(), decoded, { 0, 0 }));
    }
}

TEST (PartObject, PlacesTheRegionAsFractionsWithItsStrip)
{
    const auto frameImages = frames (12, 400, 300);
    // 100/400 is 0.25, 60/300 is 0.2, and both 40/400 and 30/300 are 0.1.
    const auto part = buildPartObject (frameImages, { 100, 60, 40, 30 }, 400, 300, frameImages[0]);

    EXPECT_EQ (keysOf (part), (juce::StringArray { "x", "y", "w", "h", "sprite" }));
    EXPECT_PRED2 (startsWith, toJsonText (part), "{\"x\": 0.25, \"y\": 0.2, \"w\": 0.1, \"h\": 0.1, \"sprite\": \"data:image/png;base64,");

    const auto strip = decodeDataUri (part["sprite"].toString());
    EXPECT_EQ (strip.getWidth(), 40);
    EXPECT_EQ (strip.getHeight(), 360);
    // Frame 5 starts at row 5 * 30 = 150 of the 360.
    EXPECT_TRUE (sameArea (frameImages[5], { 100, 60, 40, 30 }, strip, { 0, 150 }));

    // A region as wide as the image must end at exactly 1.0, with no rounding gap.
    const auto corner = buildPartObject (frameImages, { 0, 0, 400, 10 }, 400, 300, frameImages[0]);
    EXPECT_EQ ((double) corner["x"], 0.0);
    EXPECT_EQ ((double) corner["y"], 0.0);
    EXPECT_EQ ((double) corner["x"] + (double) corner["w"], 1.0);
}

TEST (StartFrame, NearestFrameToTheDefaultRoundingHalfToEven)
{
    struct Case { float defaultValue; int frameCount; int start; };
    // The expected start is the default, held to 0..1, times frameCount - 1: 0.26 over 5 frames
    // gives 1.04, hence 1, and 1.7 gives the last frame, 4.
    const Case cases[] = {
        { 0.5f, 12, 6 },  // 5.5 goes to the even 6
        { 0.5f, 10, 4 },  // 4.5 goes to the even 4
        { 0.5f, 2, 0 },   // 0.5 goes to 0
        { 1.0f, 3, 2 },
        { 0.0f, 7, 0 },
        { -0.3f, 5, 0 },
        { 1.7f, 5, 4 },
        { 0.26f, 5, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (startFrame (c.defaultValue, c.frameCount), c.start) << c.defaultValue << " over " << c.frameCount;
}

TEST (ControlObject, MembersInOrderWithOnePartPerRegion)
{
    // The name holds a quote, a backslash and a two-byte UTF-8 letter: JSON must escape the first
    // two and keep the letter's bytes. Default index 2 of three choices normalises to 1.0, hence
    // start 2.
    juce::AudioParameterChoice mode (juce::ParameterID { "mode", 1 }, juce::String::fromUTF8 ("Mode \"A\" \\ \xc3\xa9"),
                                     { "Off", "Low", "High" }, 2);
    const auto frameImages = frames (3, 80, 60);
    const std::vector<juce::Rectangle<int>> regions { { 0, 0, 10, 10 }, { 40, 20, 12, 6 }, { 70, 50, 10, 10 } };
    juce::Array<juce::var> controlList;

    // The cast is needed because AudioParameterChoice overrides getDefaultValue as private, while
    // the base class has it public.
    buildControlObject (static_cast<juce::AudioProcessorParameter&> (mode).getDefaultValue(), mode.getName (64), 3, true, { "Off", "Low", "High" }, frameImages, regions,
                        frameImages[0], 80, 60, controlList);

    ASSERT_EQ (controlList.size(), 1);
    const auto& control = controlList.getReference (0);
    EXPECT_EQ (keysOf (control), (juce::StringArray { "name", "frames", "discrete", "start", "texts", "parts" }));
    EXPECT_PRED2 (startsWith, toJsonText (control),
               "{\"name\": \"Mode \\\"A\\\" \\\\ \xc3\xa9\", \"frames\": 3, \"discrete\": true, \"start\": 2, "
               "\"texts\": [\"Off\", \"Low\", \"High\"], \"parts\": [");

    const auto* parts = control["parts"].getArray();
    ASSERT_EQ (parts->size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto strip = decodeDataUri (parts->getReference (i)["sprite"].toString());
        EXPECT_EQ (strip.getWidth(), regions[(size_t) i].getWidth());
        // Three frames stack in each strip, so the 12x6 region gives a strip of 12x18.
        EXPECT_EQ (strip.getHeight(), 3 * regions[(size_t) i].getHeight());
    }
}
