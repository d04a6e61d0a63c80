#include "discovery/late_repaint.h"

#include "capture/window_capture.h"
#include "host/plugin_host.h"

namespace brelvana
{

juce::Image awaitLateRepaint (void* editorWindow, const juce::Image& stale, const ChangeMask& ignored,
                              int width, int height)
{
    // Until the editor moves, each look is held against the stale picture itself, so that a slow
    // fade cannot slip by in steps each too small to count; once it has moved, against the look
    // before, until it rests.
    juce::Image reference = stale;
    bool moved = false;

    for (int waited = 0; waited < lateRepaintAllowanceMs; waited += lateRepaintStepMs)
    {
        settle (lateRepaintStepMs, WorkKind::lateRepaints);
        const auto capture = captureWindow (editorWindow);
        const bool changed = differsOutside (capture, reference, ignored, width, height);

        if (moved && ! changed)
            return capture;

        if (changed)
        {
            moved = true;
            reference = capture;
        }
    }

    return reference;
}

} // namespace brelvana
