#include "discovery/calibration.h"

#include "capture/regions.h"
#include "capture/window_capture.h"
#include "host/plugin_host.h"

namespace brelvana
{

bool isUniformImage (const juce::Image& image)
{
    if (image.getWidth() <= 0 || image.getHeight() <= 0)
        return true;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto* reference = pixels.getPixelPointer (0, 0);

    for (int y = 0; y < image.getHeight(); y += uniformSampleStep)
    {
        const auto* row = pixels.getLinePointer (y);

        for (int x = 0; x < image.getWidth(); x += uniformSampleStep)
            if (pixelsDiffer (row + x * pixels.pixelStride, reference))
                return false;
    }

    return true;
}

void fillSmallNoiseRegions (ChangeMask& noiseMask, int width, int height)
{
    const double fillLimit = ((double) width * noiseFillShare) * (double) height;

    for (const auto& region : findRegions (noiseMask, width, height))
        if (fillLimit > (double) region.getWidth() * (double) region.getHeight())
            fillRegion (noiseMask, width, region);
}

CalibrationOutcome calibrateNoise (void* editorWindow, juce::Image& baseImage, ChangeMask& noiseMask)
{
    baseImage = captureWindow (editorWindow);

    if (! baseImage.isValid())
        return CalibrationOutcome::baseCaptureFailed;

    const int width = baseImage.getWidth();
    const int height = baseImage.getHeight();
    noiseMask = makeMask (width, height);

    // Each capture is compared with the base image, never with the one before it.
    for (int i = 0; i < calibrationCaptures; ++i)
    {
        settle (calibrationWaitMs);
        accumulateChanges (baseImage, captureWindow (editorWindow), noiseMask, MissingPixels::unchanged);
    }

    dilateMask (noiseMask, width, height, noiseDilationPasses);
    fillSmallNoiseRegions (noiseMask, width, height);

    return isUniformImage (baseImage) ? CalibrationOutcome::emptyEditor : CalibrationOutcome::ready;
}

} // namespace brelvana
