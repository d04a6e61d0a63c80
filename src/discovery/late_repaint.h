#pragma once

// Editors that repaint late. The run waits a fixed time after every change before it photographs
// the editor, and most editors have repainted by then. Some have not: the framework's generic
// editor notices a parameter on a timer that slows to 250 ms once idle, some editors animate a
// change over a few hundred milliseconds or draw it in parts, and on a busy machine any editor can
// fall behind. Watching every photograph would make every editor pay for the late ones, so the
// editor is watched only where a photograph gives a reason to doubt it:
//   - a photograph exactly like the picture before its change, of a parameter already seen to
//     show itself (stale);
//   - a first photograph that looked like the resting editor although its value is not the
//     default, once the parameter has shown itself (taken again in the sweep);
//   - a part that still shows the frame photographed before, a farther value, where both
//     neighbours differ (repeated), or that shows its neighbour's picture while its text differs;
//   - the photograph after a parameter's reset that does not show the resting editor (residue);
//   - the parameters that showed nothing, all set away from their defaults at the end of the run;
//   - a part that shows one and the same picture wherever it differs from the resting editor,
//     which is also what something that flashes by itself looks like: it must be there again,
//     and hold still.
//
// Three rules keep the checks from doing harm:
//   - A photograph is replaced only by a picture the editor holds at certainRestMs after the
//     change or later, once it has rested: an editor draws a change within latestDrawMs, so such
//     a picture is the editor at rest, never one caught half drawn.
//   - What a look learns of the editor's pace is bounded by latestDrawMs, and forgotten after a
//     few quiet parameters.
//   - The checks spend from a budget, a fixed share of the run's fixed waits. A check that would
//     not fit ends them: the rest of the run is the plain series of photographs.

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
// An editor draws every change within this long after it was set; what it shows later, at rest,
// is what it will go on showing.
constexpr int latestDrawMs = 600;
constexpr int certainRestMs = latestDrawMs + lookStepMs;
// Something that lights by itself does not hold still for this long: a part must hold its
// picture this long to be credited to a parameter.
constexpr int flashHoldMs = 260;
// Letting the message loop run this long empties what the editor queued, as a last reset does.
constexpr int queueDrainMs = 2 * lookStepMs;
// The checks may spend at most this share of the run's fixed waits, in percent.
constexpr int lateBudgetPercent = 25;

// Which of the checks run. The tool runs them all. This is a test seam: tests leave single ones
// out to show what each of them is there for.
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
    // Parts that may be something flashing by itself must be there again and hold still.
    bool confirmParts = true;
    // A base image of one colour is looked at again until the editor has painted.
    bool firstPaint = true;

    // Every check off: the plain series of photographs.
    static LateRepaintChecks none();
};

// A lateness learned is forgotten after this many swept parameters in which no look saw the
// editor late: a busy moment passes, and an editor that is late by nature shows it again.
constexpr int paceMemoryParameters = 3;

// What the run has learned of the editor's pace.
struct EditorPace
{
    // The latest, counted from the change, that a look saw the editor still change; 0 until one did
    // and once it is forgotten. Never more than latestDrawMs.
    int lateMs = 0;
    // Swept parameters since a look last saw the editor late.
    int quietParameters = 0;
    // The latest lateness seen in the whole run, never forgotten: the one photograph at the end
    // of the run, of every parameter that showed nothing, waits for it.
    int longestLateMs = 0;
    // Resets whose picture, plainly not the resting editor's, stayed unmoved until the editor had
    // drawn everything: an editor that leaves such pictures for good.
    int stayingResidues = 0;
    // A stale photograph was looked at long since the run began or its lateness was forgotten;
    // later ones get a glance.
    bool glanced = false;
    // A parameter's first photograph, taken again, came out otherwise: this editor may draw a
    // parameter's first change late (a listener that idles between changes, as the framework's
    // generic editor's do), so a parameter whose first photographs show nothing may not have been
    // drawn yet. Never forgotten.
    bool firstChangesDrawnLate = false;
};

// Once this many resets were seen to leave a picture for good, the others are looked at briefly.
constexpr int residuesSeenToStay = 1;

bool knownLate (const EditorPace& pace);

// After each swept parameter: counts it as quiet unless the editor was seen late during it, and
// forgets the lateness after paceMemoryParameters quiet ones.
void endParameter (EditorPace& pace, bool seenLate);

// How long a frame waits between its change and its photograph: the fixed wait, or longer once
// the editor is known to take longer.
int frameWait (const EditorPace& pace, const LateRepaintChecks& checks);

// How long after its change a look at a doubtful photograph may go on while the editor does not
// move, and how long once it does.
int lookLimit (const EditorPace& pace, int waitedMs);
int movingLookLimit (const EditorPace& pace, int waitedMs);

// What the checks may still spend: a share of the fixed waits so far, less what they spent.
struct LateBudget
{
    // The fixed waits gone through so far, and those the run will go through at least.
    long long fixedWaitMs = 0;
    long long sureWaitMs = 0;
    long long spentMs = 0;
    // Waits already promised, which no check may spend.
    int reservedMs = 0;
    bool spent = false;
};

// True when a check costing at most costMs fits; otherwise the budget is spent for good.
bool affords (LateBudget& budget, int costMs);

// What is left of the budget.
int budgetLeft (const LateBudget& budget);

// The extras the checks added to the plain series, by kind, for tests and the benchmark.
struct LateRepaintExtras
{
    int staleLooks = 0;
    int firstProbeRetakes = 0;
    int retakes = 0;
    int replacedFrames = 0;
    int residueLooks = 0;
    int hiddenParameterLooks = 0;
    int hiddenParameterSweeps = 0;
    int partConfirmations = 0;
    int partsDropped = 0;

    // Those an editor that draws in time never gets: a retake there finds the picture it had, a
    // stale photograph's look sees nothing move, and a part confirmed holds; what it never gets
    // is a frame replaced, a look at its resets, a parameter swept anew or a part dropped.
    int beyondInTimeExtras() const;
};

enum class LookOutcome
{
    unmoved,  // the editor never differed from the picture it was held against
    settled,  // it moved, then rested at certainRestMs or later (or reached the expected picture)
    restless, // it moved, and was still changing when the look gave up
    returned, // it moved, then came back to the picture it was held against: not a change of its own
};

struct Look
{
    LookOutcome outcome = LookOutcome::unmoved;
    juce::Image picture;  // the picture it rested at (settled) or the last one seen
    int lastChangeMs = 0; // counted from the change the look waits for
    // When the look ended, counted from the change.
    int endMs = 0;
    // The look ended because the checks' budget did: what it saw proves nothing.
    bool cutShort = false;
};

// What a look compares with: the pixels it does not look at, and the size of the area it does.
struct LookArea
{
    const ChangeMask& ignored;
    int width;
    int height;
};

// Watches the editor after a change made sinceMs ago: a photograph every lookStepMs until one
// differs from before (giving up at untilMs), then until the picture has rested for restMs and
// certainRestMs have passed since the change (giving up at movingUntilMs), or until it equals
// expected when one is given. The time counts as late repaints, and is at most budgetMs.
Look lookUntilRest (const EditorView& view, const juce::Image& before, const LookArea& area,
                    int sinceMs, int untilMs, int movingUntilMs, const LateRepaintChecks& checks,
                    int budgetMs, const juce::Image* expected = nullptr);

// What a look that saw the editor move teaches: the editor was late, and took this long.
void learnFrom (const Look& look, EditorPace& pace);

// The frames of a sweep whose pixels of one part (outside the ignored ones, compared exactly) are
// those of the frame photographed just before them (precedingFrames; -1 for none), two or more
// frames away, while both their neighbours differ from them: the part had not been drawn anew
// when the frame was photographed.
std::vector<int> repeatedFrames (const juce::Array<juce::Image>& frameImages, const std::vector<int>& precedingFrames,
                                 juce::Rectangle<int> part, const LookArea& area);

// The frames whose part shows exactly its neighbour's picture although their texts differ, in a
// part that otherwise changes from every frame to the next.
std::vector<int> framesLikeANeighbour (const juce::Array<juce::Image>& frameImages, const juce::StringArray& texts,
                                       juce::Rectangle<int> part, const LookArea& area);

// The frames in which the part differs from the base image, in the order photographed
// (photoOrder), when they all show the part alike; empty otherwise. Something that lights by
// itself for a moment, or blinks, looks like this; so does a lamp.
std::vector<int> framesOfOneFlash (const juce::Array<juce::Image>& frameImages, const std::vector<int>& photoOrder,
                                   const juce::Image& baseImage, juce::Rectangle<int> part, const LookArea& area);

// True when some pixel of the part, outside the ignored ones, differs by more than tolerance (0:
// by any amount); also when either image is missing.
bool differsInPart (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> part, const LookArea& area,
                    int tolerance);

// True when the part of the two images is the same, compared exactly outside the ignored pixels.
bool sameInPart (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> part, const LookArea& area);

} // namespace brelvana
