#include "discovery/late_repaint.h"

#include "capture/window_capture.h"
#include "host/plugin_host.h"

namespace brelvana
{

juce::Image awaitLateRepaint (void* editorWindow, const juce::Image& stale, const ChangeMask& ignored,
                              int width, int height)
{
    juce::Image latest = stale;
    bool moved = false;

    for (int waited = 0; waited < lateRepaintAllowanceMs; waited += lateRepaintStepMs)
    {
        settle (lateRepaintStepMs, WorkKind::lateRepaints);
        auto capture = captureWindow (editorWindow);

        // Until the editor moves, each look is held against the stale picture itself, so that a
        // slow fade cannot slip by in steps each too small to count; once it has moved, against
        // the look before, until it rests.
        const bool changed = differsOutside (capture, latest, ignored, width, height);
        latest = capture;

        if (moved && ! changed)
            break;

        if (! moved && ! changed)
            latest = stale;

        moved = moved || changed;
    }

    return moved ? latest : stale;
}

} // namespace brelvana
