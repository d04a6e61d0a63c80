#pragma once

// Editors that repaint late. The run waits a fixed time after every change before it photographs
// the editor, and most editors have repainted by then. Some have not: the framework's generic
// editor notices a parameter on a timer that slows to 250 ms once idle, some editors animate a
// change over a few hundred milliseconds or draw it in parts, and on a busy machine any editor can
// fall behind. Watching every photograph would make every editor pay for the late ones, so the
// editor is watched only where a photograph gives a reason to doubt it, and what is seen there
// teaches the run how late this editor is:
//   - a photograph exactly like the picture before its change, of a parameter already seen to
//     show itself (stale);
//   - a first photograph that looked like the resting editor although its value is not the
//     default, once the parameter has shown itself (taken again in the sweep);
//   - a part that still shows the frame photographed before, a farther value, where both
//     neighbours differ (repeated);
//   - the photograph after a parameter's reset that does not show the resting editor (residue);
//   - the parameters that showed nothing, all set away from their defaults at the end of the run.
// A look watches the editor until it has moved and come to rest; a photograph is replaced only by
// such a picture, never by what a look holds when it gives up. Once the editor has been seen to
// move after its wait, later photographs wait as long as it took, and the ones already taken with
// a shorter wait are taken again.

#include "capture/change_mask.h"
#include "discovery/editor_view.h"

#include <vector>

namespace brelvana
{

// A look photographs the editor this often...
constexpr int lookStepMs = 20;
// ...until the picture has stayed exactly the same for this long after the editor moved...
constexpr int restMs = 60;
// ...for at most this long past the fixed wait before the editor has been seen to be late,
constexpr int quickLookMs = 40;
// and at most this long past it (or twice the editor's known lateness) once it has.
constexpr int lateLookMs = 400;

// Which of the checks run. The tool runs them all; tests leave single ones out to show what each
// of them is there for.
struct LateRepaintChecks
{
    bool staleFrames = true;
    bool firstProbes = true;
    bool repeatedPictures = true;
    bool residue = true;
    bool hiddenParameters = true;
    // A photograph is replaced only by a picture the editor was seen to move to and rest at.
    bool replaceOnlyAfterMoving = true;
    // Rest is no change at all, so that a fade in steps each below the colour tolerance is not
    // taken for rest.
    bool restMeansNoChange = true;
    // Once the editor is known to be late, photographs wait for it, and earlier ones are taken again.
    bool waitForLateEditor = true;
};

// A lateness learned is forgotten after this many swept parameters in which no look saw the
// editor late: a busy moment passes, and an editor that is late by nature shows it again.
constexpr int paceMemoryParameters = 3;

// What the run has learned of the editor's pace.
struct EditorPace
{
    // The latest, counted from the change, that a look saw the editor still change; 0 until one did
    // (or once it is forgotten).
    int lateMs = 0;
    // True once some photograph was found taken before the editor had caught up.
    bool lateSeen = false;
    // Swept parameters since a look last saw the editor late.
    int quietParameters = 0;
};

// After each swept parameter: counts it as quiet unless the editor was seen late during it, and
// forgets the lateness after paceMemoryParameters quiet ones.
void endParameter (EditorPace& pace, bool seenLate);

// How long a frame waits between its change and its photograph: the fixed wait, or longer once
// the editor is known to take longer.
int frameWait (const EditorPace& pace, const LateRepaintChecks& checks);

// How long after its change a look at a doubtful photograph may go on.
int lookLimit (const EditorPace& pace, int waitedMs);

enum class LookOutcome
{
    unmoved,  // the editor never differed from the picture it was held against
    settled,  // it moved, then rested (or reached the expected picture)
    restless, // it moved, and was still changing when the look gave up
    returned, // it moved, then came back to the picture it was held against: not a change of its own
};

struct Look
{
    LookOutcome outcome = LookOutcome::unmoved;
    juce::Image picture;  // the picture it rested at (settled) or the last one seen
    int lastChangeMs = 0; // counted from the change the look waits for
};

// What a look compares with: the pixels it does not look at, and the size of the area it does.
struct LookArea
{
    const ChangeMask& ignored;
    int width;
    int height;
};

// Watches the editor after a change made sinceMs ago: a photograph every lookStepMs until one
// differs from before, then until the picture has rested for restMs (and not before the editor's
// known lateness has passed), or equals expected when one is given. Gives up untilMs after the
// change; a look whose editor moves goes on to the late limit. The time counts as late repaints.
Look lookUntilRest (const EditorView& view, const juce::Image& before, const LookArea& area,
                    int sinceMs, int untilMs, const EditorPace& pace, const LateRepaintChecks& checks,
                    const juce::Image* expected = nullptr);

// What a settled look teaches: the editor was late, and took this long.
void learnFrom (const Look& look, EditorPace& pace);

// The frames of a sweep whose pixels of one part (outside the ignored ones, compared exactly) are
// those of the frame photographed just before them (precedingFrames; -1 for none), two or more
// frames away, while both their neighbours differ from them: the part had not been drawn anew
// when the frame was photographed.
std::vector<int> repeatedFrames (const juce::Array<juce::Image>& frameImages, const std::vector<int>& precedingFrames,
                                 juce::Rectangle<int> part, const LookArea& area);

} // namespace brelvana
