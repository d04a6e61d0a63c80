#pragma once

// The base image and the noise calibration: the editor photographed at rest, then watched for
// areas that change on their own so that no parameter is credited with them.

#include "capture/change_mask.h"
#include "discovery/editor_view.h"

namespace brelvana
{

constexpr int calibrationCaptures = 30;
constexpr int noiseDilationPasses = 3;
// Noise rectangles smaller than this share of the window are filled whole.
constexpr double noiseFillShare = 0.3;
// isUniformImage samples every seventh pixel of every seventh row.
constexpr int uniformSampleStep = 7;

enum class CalibrationOutcome { baseCaptureFailed, emptyEditor, ready };

// An editor that has not painted yet, or is still painting, is watched for at most this long
// before its base image is taken.
constexpr int firstPaintLookMs = 3000;
// A picture that differs from the one 20 ms before over this share of its pixels is still being painted.
constexpr double paintingShare = 0.1;

// Takes the base image, then builds noiseMask from thirty further captures. An editor whose base
// image is uniform is refused, after the captures. When flickerMask is given, it receives every
// pixel that changed at all, however little, grown like the noise: where two pictures of the
// editor at rest cannot be expected to be the same bytes. With waitForFirstPaint, a base image
// of one colour, or one that is still being painted, is taken again once the editor has painted
// and rested, within firstPaintLookMs; the fixed waits before it stay as they are.
CalibrationOutcome calibrateNoise (const EditorView& view, juce::Image& baseImage, ChangeMask& noiseMask,
                                   ChangeMask* flickerMask = nullptr, bool waitForFirstPaint = false);

// True when no sampled pixel differs from the top-left pixel (also for an image without pixels).
bool isUniformImage (const juce::Image& image);

// Sets the whole of every noise rectangle smaller than noiseFillShare of the window.
void fillSmallNoiseRegions (ChangeMask& noiseMask, int width, int height);

} // namespace brelvana
