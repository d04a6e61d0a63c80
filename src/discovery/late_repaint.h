#pragma once

// Editors that repaint late. The run waits a fixed time after every change before it photographs
// the editor, and most editors have repainted by then; some notice a parameter only on a slow
// timer (the framework's generic editor polls every 250 ms once idle), and on a busy machine any
// editor can fall behind. A photograph that still shows the picture from before a change is then
// taken again, a little later each time, until the editor moves or an allowance runs out.

#include "capture/change_mask.h"

namespace brelvana
{

// The message loop runs this long between two looks at a late editor...
constexpr int lateRepaintStepMs = 20;
// ...and at most this long in all, past the fixed wait, before the picture is taken as it is.
constexpr int lateRepaintAllowanceMs = 400;

// Photographs the editor every lateRepaintStepMs until its picture differs from stale outside
// ignored, then until two photographs in a row agree (a repaint may come in parts), all within
// lateRepaintAllowanceMs. Returns the last photograph once the editor has moved, and stale itself
// when it has not. Every wait is one of settle's, under the watchdog.
juce::Image awaitLateRepaint (void* editorWindow, const juce::Image& stale, const ChangeMask& ignored,
                              int width, int height);

} // namespace brelvana
