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

// Takes the base image, then builds noiseMask from thirty further captures. An editor whose base
// image is uniform is refused, after the captures. When flickerMask is given, it receives every
// pixel that changed at all, however little, grown like the noise: where two pictures of the
// editor at rest cannot be expected to be the same bytes.
CalibrationOutcome calibrateNoise (const EditorView& view, juce::Image& baseImage, ChangeMask& noiseMask,
                                   ChangeMask* flickerMask = nullptr);

// True when no sampled pixel differs from the top-left pixel (also for an image without pixels).
bool isUniformImage (const juce::Image& image);

// Sets the whole of every noise rectangle smaller than noiseFillShare of the window.
void fillSmallNoiseRegions (ChangeMask& noiseMask, int width, int height);

} // namespace brelvana
