#include "discovery/calibration.h"

#include "capture/regions.h"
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

CalibrationOutcome calibrateNoise (const EditorView& view, juce::Image& baseImage, ChangeMask& noiseMask,
                                   ChangeMask* flickerMask)
{
    baseImage = view.photograph();

    if (! baseImage.isValid())
        return CalibrationOutcome::baseCaptureFailed;

    const int width = baseImage.getWidth();
    const int height = baseImage.getHeight();
    noiseMask = makeMask (width, height);

    if (flickerMask != nullptr)
        *flickerMask = makeMask (width, height);

    // Each capture is compared with the base image, never with the one before it.
    for (int i = 0; i < calibrationCaptures; ++i)
    {
        view.wait (calibrationWaitMs, WorkKind::waits);
        const auto capture = view.photograph();
        accumulateChanges (baseImage, capture, noiseMask, MissingPixels::unchanged);

        if (flickerMask != nullptr)
            accumulateChanges (baseImage, capture, *flickerMask, MissingPixels::unchanged, 0);
    }

    dilateMask (noiseMask, width, height, noiseDilationPasses);
    fillSmallNoiseRegions (noiseMask, width, height);

    if (flickerMask != nullptr)
        dilateMask (*flickerMask, width, height, noiseDilationPasses);

    return isUniformImage (baseImage) ? CalibrationOutcome::emptyEditor : CalibrationOutcome::ready;
}

} // namespace brelvana
