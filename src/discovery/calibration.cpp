/*
 * Photographs the editor at rest and marks the pixels that move while no parameter is being set.
 * calibrateNoise first settles on a base image, with afterFirstPaint following an editor that is
 * blank or busy, and only then sizes the masks, since a later picture may have other bounds. The
 * captures that follow are added up against that base, and the noise is then grown and its small
 * regions filled.
 */
#include "discovery/calibration.h"

#include "capture/regions.h"
#include "discovery/late_repaint.h"
#include "host/plugin_host.h"

#include <algorithm>

namespace brelvana
{

bool isUniformImage (const juce::Image& image)
{
    // An image without pixels is answered here, before its top-left pixel is read as the
    // reference.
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
    // For a 1000 by 500 window the limit is 150000: a region of 400 by 300 is filled whole, one of
    // 600 by 300 keeps its shape.
    const double fillLimit = ((double) width * noiseFillShare) * (double) height;

    for (const auto& region : findRegions (noiseMask, width, height))
        if (fillLimit > (double) region.getWidth() * (double) region.getHeight())
            fillRegion (noiseMask, width, region);
}

namespace
{
    bool paintedOver (const juce::Image& before, const juce::Image& after)
    {
        // The mask takes the size of before, so callers compare bounds first. At 400 by 300, more
        // than 12000 changed pixels count as painting.
        auto changed = makeMask (before.getWidth(), before.getHeight());
        accumulateChanges (before, after, changed);
        const auto count = std::count (changed.begin(), changed.end(), (std::uint8_t) 1);
        return (double) count > paintingShare * (double) changed.size();
    }

    // Watches an editor that has not painted, or is painting, until it shows a picture of more
    // than one colour that stays without large changes for restMs; the last picture seen when it
    // does not within firstPaintLookMs.
    juce::Image afterFirstPaint (const EditorView& view, juce::Image picture)
    {
        int restingSince = 0;

        for (int elapsed = lookStepMs; elapsed <= firstPaintLookMs; elapsed += lookStepMs)
        {
            view.wait (lookStepMs, WorkKind::lateRepaints);
            auto next = view.photograph();

            // A failed photograph ends the watch with the last picture that worked.
            if (! next.isValid())
                return picture;

            // One colour counts as moving even when nothing changes, so a blank editor is watched
            // until the limit.
            const bool moving = isUniformImage (next) || next.getBounds() != picture.getBounds() || paintedOver (picture, next);
            picture = next;

            // After a last movement at 200 ms, the watch ends once elapsed reaches 200 plus
            // restMs.
            if (moving)
                restingSince = elapsed;
            else if (elapsed - restingSince >= restMs)
                break;
        }

        return picture;
    }
}

CalibrationOutcome calibrateNoise (const EditorView& view, juce::Image& baseImage, ChangeMask& noiseMask,
                                   ChangeMask* flickerMask, bool waitForFirstPaint)
{
    baseImage = view.photograph();

    if (! baseImage.isValid())
        return CalibrationOutcome::baseCaptureFailed;

    if (waitForFirstPaint)
    {
        if (isUniformImage (baseImage))
        {
            baseImage = afterFirstPaint (view, baseImage);
        }
        else
        {
            // One short look tells whether a picture with content is still being painted; if that
            // photograph fails, the first one stays the base.
            view.wait (lookStepMs, WorkKind::lateRepaints);
            const auto next = view.photograph();

            if (next.isValid() && (next.getBounds() != baseImage.getBounds() || paintedOver (baseImage, next)))
                baseImage = afterFirstPaint (view, next);
        }

        if (! baseImage.isValid())
            return CalibrationOutcome::baseCaptureFailed;
    }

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

    // Growing comes first, so the regions measured for filling include the added border.
    dilateMask (noiseMask, width, height, noiseDilationPasses);
    fillSmallNoiseRegions (noiseMask, width, height);

    if (flickerMask != nullptr)
        dilateMask (*flickerMask, width, height, noiseDilationPasses);

    // Tested last, so the masks are complete for an empty editor too.
    return isUniformImage (baseImage) ? CalibrationOutcome::emptyEditor : CalibrationOutcome::ready;
}

} // namespace brelvana
