#pragma once

// How the probe sees the editor: a photograph of it as it is now, and time passing while the
// message loop runs, which is when the editor repaints and its timers fire. A run looks at the
// editor's window and lets the loop run with settle; tests put a simulated editor on a virtual
// clock behind the same two calls.

#include "support/phase_clock.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace brelvana
{

struct EditorView
{
    std::function<juce::Image()> photograph;
    // Lets the message loop run for the given milliseconds, charged to the given kind of work.
    std::function<void (int milliseconds, WorkKind kind)> wait;
};

// The editor's desktop window, photographed by captureWindow; its waits are settle's.
EditorView windowView (void* editorWindow);

} // namespace brelvana
