/*
 * Reopens the editor at a requested scale and keeps it only if the picture proves to be the 1x one
 * drawn larger. applyEditorScale photographs the open editor, closes it, opens it scaled and has
 * scaledPictureDifference judge the two pictures. Closing replaces the editor and its window, so
 * the 1x photograph has to come first.
 */
#include "discovery/editor_scale.h"

#include "capture/window_capture.h"
#include "host/plugin_host.h"
#include "support/watchdog.h"

#include <cmath>
#include <iostream>

namespace brelvana
{

double scaledPictureDifference (const juce::Image& oneX, const juce::Image& scaled, double scale)
{
    const int width = oneX.getWidth(), height = oneX.getHeight();

    // At scale 1.5, a width of 401 asks for 601.5, so 601 and 602 both pass. Empty pictures leave
    // here too, before the division by their area.
    if (width <= 0 || height <= 0 || ! scaled.isValid()
         || std::abs (scaled.getWidth() - width * scale) > 1.0 || std::abs (scaled.getHeight() - height * scale) > 1.0)
        return 1.0;

    const juce::Image::BitmapData small (oneX, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData large (scaled, juce::Image::BitmapData::readOnly);
    std::int64_t different = 0;

    for (int y = 0; y < height; ++y)
    {
        // At scale 1.5, row 0 covers scaled row 0 and row 1 covers rows 1 and 2. The limits keep
        // at least one row in each block and stay inside a picture that came out a pixel short.
        const int y0 = juce::jmin ((int) (y * scale), scaled.getHeight() - 1);
        const int y1 = juce::jlimit (y0 + 1, scaled.getHeight(), (int) ((y + 1) * scale));

        for (int x = 0; x < width; ++x)
        {
            const int x0 = juce::jmin ((int) (x * scale), scaled.getWidth() - 1);
            const int x1 = juce::jlimit (x0 + 1, scaled.getWidth(), (int) ((x + 1) * scale));
            int sums[3] = {};

            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sums[c] += large.getPixelPointer (sx, sy)[c];

            const int count = (x1 - x0) * (y1 - y0);
            const auto* reference = small.getPixelPointer (x, y);

            for (int c = 0; c < 3; ++c)
            {
                // An average of 148 against 100 still passes, 149 does not; the break counts a
                // pixel once however many channels differ.
                if (std::abs (sums[c] / count - (int) reference[c]) > scaledPixelTolerance)
                {
                    ++different;
                    break;
                }
            }
        }
    }

    return (double) different / ((double) width * (double) height);
}

EditorOutcome applyEditorScale (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& editor,
                                void*& editorWindow, double requested, double& scale)
{
    scale = 1.0;

    if (requested == 1.0)
        return EditorOutcome::open;

    const auto oneX = captureWindow (editorWindow);

    // Many editors take a scale only before their window exists: the editor is opened again.
    {
        // The block ends the deadline with the closing, so the opening below is not charged to it.
        const PluginDeadline closing (stepAllowanceMs);
        editor.reset();
    }

    auto outcome = openEditorWindow (instance, editor, editorWindow, requested);

    if (outcome != EditorOutcome::open)
        return outcome;

    const auto scaled = captureWindow (editorWindow);
    const double difference = scaledPictureDifference (oneX, scaled, requested);

    // At 1000 by 500, up to 10000 clearly different pixels are accepted. A failed capture gives a
    // difference of 1 and so falls back to 1x.
    if (difference <= maxScaledPictureDifference)
    {
        scale = requested;
        return outcome;
    }

    std::cerr << "brelvana-probe: the editor does not draw itself at scale " << requested << " ("
              << scaled.getWidth() << "x" << scaled.getHeight() << " for " << oneX.getWidth() << "x"
              << oneX.getHeight() << " at 1, " << juce::roundToInt (difference * 100.0)
              << " % of the picture differs); probing at 1" << std::endl;

    {
        const PluginDeadline closing (stepAllowanceMs);
        editor.reset();
    }

    // scale is still 1 here, matching this opening without a requested scale.
    return openEditorWindow (instance, editor, editorWindow);
}

} // namespace brelvana
