/*
 * Pins down the small decision rules of discovery with values on both sides of each limit. They
 * run from how many frames a parameter gets and which are tried first, through whether a frame
 * needs confirming, to how the changed regions are judged and which pixels count as noise or as a
 * blank picture. Each test calls its function directly on plain numbers, rectangles, masks or
 * small images, so no plug-in or editor is needed. The tests share no state and can run in any
 * order.
 */
#include "discovery/calibration.h"
#include "discovery/probe.h"
#include "unit/test_images.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brelvana;
using Rect = juce::Rectangle<int>;

TEST (FrameCount, OwnStepsOnlyForDiscreteParametersOfTwoToTwentyFour)
{
    struct Case { bool isDiscrete; int steps; int frames; bool discrete; };
    // With 9 as the fallback, a discrete parameter keeps its own count from 2 to 24; 25, 1 and 0
    // fall outside and get 9 frames. A parameter that is not discrete gets 9 whatever its steps,
    // even 3.
    const Case cases[] = {
        { true, 2, 2, true }, { true, 3, 3, true }, { true, 24, 24, true },
        { true, 25, 9, false }, { true, 1, 9, false }, { true, 0, 9, false },
        { false, 3, 9, false }, { false, 0x7fffffff, 9, false },
    };

    for (const auto& c : cases)
    {
        const auto choice = chooseFrameCount (c.isDiscrete, c.steps, 9);
        EXPECT_EQ (choice.frameCount, c.frames) << c.isDiscrete << " " << c.steps;
        EXPECT_EQ (choice.discrete, c.discrete) << c.isDiscrete << " " << c.steps;
    }
}

TEST (FrameCount, ValuesAndFirstProbes)
{
    // Frame i of n stands for i / (n - 1), so five frames lie a quarter apart. Quarters are exact
    // in a float, which allows comparing without a tolerance.
    const float expected[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (frameValue (i, 5), expected[i]);

    EXPECT_EQ (frameValue (11, 12), 1.0f);
    // Both ends come first, then frame n / 2: 6 of 12, 1 of 3. With two frames that middle would
    // be frame 1 again, so it is not repeated.
    EXPECT_EQ (firstProbeFrames (2), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (firstProbeFrames (3), (std::vector<int> { 0, 2, 1 }));
    EXPECT_EQ (firstProbeFrames (12), (std::vector<int> { 0, 11, 6 }));
}

TEST (FirstProbes, OnlyFramesThatDoNotStandForTheDefaultAreConfirmed)
{
    struct Case { int frame; int frameCount; float defaultValue; bool confirmed; };
    // The frame standing for the default is the default times (n - 1), rounded. Of 12 frames, 0.02
    // gives 0.22 and so frame 0, 0.47 gives 5.17 and so 5, and 0.5 gives 5.5, which goes up to 6.
    const Case cases[] = {
        { 0, 12, 0.0f, false },          // the default itself
        { 11, 12, 1.0f, false },
        { 0, 12, 0.02f, false },         // the frame nearest to the default
        { 11, 12, 0.02f, true },
        { 6, 12, 0.5f, false },          // halfway between 5 and 6, the document starts at 6...
        { 5, 12, 0.5f, true },           // ...so 5 is confirmed
        { 5, 12, 0.47f, false },
        { 0, 2, 1.0f, true },
        { 0, 2, std::nanf (""), true },  // nothing says the frame should look like the base image
    };

    for (const auto& c : cases)
        EXPECT_EQ (needsConfirmation (c.frame, c.frameCount, c.defaultValue), c.confirmed)
            << c.frame << " of " << c.frameCount << " at " << c.defaultValue;
}

TEST (ValueText, TextAndLabelTrimmed)
{
    EXPECT_EQ (valueText ("50", "%"), "50 %");
    EXPECT_EQ (valueText ("50", ""), "50");
    EXPECT_EQ (valueText ("", ""), "");
    // Trimming comes after joining: the outer spaces go, but the value's own trailing space stays
    // beside the separator, hence two spaces before dB.
    EXPECT_EQ (valueText (" -3.0 ", "dB "), "-3.0  dB");
}

TEST (Classification, AreaShareAndRegionCount)
{
    const std::vector<Rect> twelveSmall (12, Rect (0, 0, 8, 8));
    const std::vector<Rect> thirteenSmall (13, Rect (0, 0, 8, 8));

    EXPECT_EQ (classifyRegions ({}, 100, 100), Classification::noButton);
    EXPECT_EQ (classifyRegions (twelveSmall, 100, 100), Classification::recorded);
    // Thirteen squares of 64 pixels cover 832 of a million, under 0.1 %, so it is their number
    // alone that rejects them.
    EXPECT_EQ (classifyRegions (thirteenSmall, 1000, 1000), Classification::rejected);
    EXPECT_EQ (classifyRegions ({ Rect (0, 0, 90, 50) }, 100, 100), Classification::recorded);        // 45 % exactly
    // A single pixel more makes 4501 of 10000 and tips it over, although it lies inside the first
    // rectangle.
    EXPECT_EQ (classifyRegions ({ Rect (0, 0, 90, 50), Rect (0, 0, 1, 1) }, 100, 100), Classification::rejected);
    // Overlapping rectangles each count in full: 2 x 2500 is over 45 %.
    EXPECT_EQ (classifyRegions ({ Rect (0, 0, 50, 50), Rect (0, 0, 50, 50) }, 100, 100), Classification::rejected);
}

TEST (Visibility, ChangeOutsideTheNoiseOnly)
{
    // The first mask holds the change, the second the noise. In the last case the third pixel
    // changed and is not noise, and that one pixel is enough.
    EXPECT_FALSE (hasChangeOutsideNoise ({ 0, 0, 0 }, { 0, 0, 0 }));
    EXPECT_FALSE (hasChangeOutsideNoise ({ 0, 1, 1 }, { 0, 1, 1 }));
    EXPECT_TRUE (hasChangeOutsideNoise ({ 0, 1, 1 }, { 0, 1, 0 }));
}

TEST (UniformImage, SamplesEverySeventhPixelAgainstTheTopLeft)
{
    EXPECT_TRUE (isUniformImage (solidImage (50, 40, juce::Colours::teal)));
    EXPECT_TRUE (isUniformImage (juce::Image()));

    // Lines that miss the 7-pixel grid go unseen; a change of 14 is no change.
    auto lines = solidImage (50, 40, juce::Colour::fromRGB (100, 100, 100));
    // White fills columns 1 to 6, 8 to 13 and so on, leaving just the multiples of 7 grey, the
    // columns that are sampled.
    for (int x = 1; x < 50; x += 7)
        lines.clear ({ x, 0, 6, 40 }, juce::Colours::white);
    lines.setPixelAt (7, 7, juce::Colour::fromRGB (114, 86, 114));
    EXPECT_TRUE (isUniformImage (lines));

    struct Case { int width, height, x, y; bool uniform; };
    // A pixel is seen only if x and y are both multiples of 7. In a 7 x 7 image that leaves the
    // top left alone; in 50 x 40 the last sample is 49,35, so 48,35 and 49,34 are missed.
    const Case cases[] = {
        { 7, 7, 6, 0, true }, { 8, 7, 7, 0, false }, { 7, 8, 0, 7, false }, { 50, 40, 48, 35, true }, { 50, 40, 49, 35, false }, { 50, 40, 49, 34, true },
        { 50, 40, 49, 28, false },
    };

    for (const auto& c : cases)
    {
        auto image = solidImage (c.width, c.height, juce::Colours::black);
        image.setPixelAt (c.x, c.y, juce::Colours::white);
        EXPECT_EQ (isUniformImage (image), c.uniform) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST (NoiseFill, SmallNoiseRectanglesAreFilledWholeLargeOnesNot)
{
    const int width = 100, height = 100;

    // A blinking dot: its rectangle is filled whole.
    auto dot = makeMask (width, height);
    dot[(size_t) (40 * width + 40)] = 1;
    fillSmallNoiseRegions (dot, width, height);
    // One noisy pixel has grown to 64, the area of an 8 x 8 square.
    EXPECT_EQ (std::count (dot.begin(), dot.end(), 1), 64);

    // A full-width band (40 % of the window) keeps only its own pixels.
    auto band = makeMask (width, height);
    for (int y = 10; y < 50; y += 3)
        for (int x = 0; x < width; x += 2)
            band[(size_t) (y * width + x)] = 1;
    // The fill works on the mask in place, so the comparison needs a copy taken first.
    const auto before = band;
    fillSmallNoiseRegions (band, width, height);
    EXPECT_EQ (band, before);
}
