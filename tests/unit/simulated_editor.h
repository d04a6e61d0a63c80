#pragma once

// Simulated plug-in editors on a virtual clock, drawn from a seed, for the probe's timing rules.
// An editor is a model: its parameters and the widget each draws, how late it draws every change
// (steadily, at random, or with stalls, each part of a widget on its own), fades, flashes and
// animations that move by themselves, a late first paint, and value texts that do or do not
// answer the value asked. The probe runs against it through EditorView, in milliseconds, and the
// model also knows the truth: what the editor shows at rest for any set of values, and which
// pixels move by themselves.

#include "discovery/probe.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brelvana::simulated
{

constexpr int editorWidth = 240;
constexpr int editorHeight = 160;
// Everything that moves by itself is drawn in the rows from here down, away from the widgets.
constexpr int movingRowsTop = 132;
// The model's promise: every change is drawn within this long after it was set.
constexpr int latestDrawMs = 600;
// Something that flashes by itself stays lit at most this long, and out at least this long
// before it lights again.
constexpr int longestFlashMs = 250;
constexpr int shortestFlashGapMs = 250;

enum class WidgetKind { bar, lamp, band, symmetric, digits, none };
enum class PaceKind { steady, random, stalls, polling };

struct SimParameterModel
{
    std::string name;
    // 0: continuous; otherwise the parameter's number of steps (discrete).
    int steps = 0;
    float defaultValue = 0.0f;
    WidgetKind widget = WidgetKind::bar;
    // The widget's two parts; the second may lie far from the first.
    juce::Rectangle<int> parts[2];
    // A band is lit for values in [bandLow, bandHigh].
    float bandLow = 0.4f, bandHigh = 0.7f;
    // False: getText answers with the current value's text whatever value it is asked about.
    bool textFollowsValue = true;
    // False: the host may not automate it, and the probe leaves it alone.
    bool automatable = true;
};

// Something that lights by itself every periodMs for durationMs, from startMs on; or, with
// afterParameter set, an animation that starts with that parameter's first change and runs for
// durationMs, changing every 20 ms.
struct Flash
{
    int startMs = 0;
    int periodMs = 2000;
    int durationMs = 150;
    int afterParameter = -1;
    juce::Rectangle<int> area;
};

struct EditorModel
{
    std::uint64_t seed = 0;
    std::vector<SimParameterModel> parameters;
    PaceKind pace = PaceKind::steady;
    // steady: every change is this late; random: each change up to this late. polling: like the
    // framework's generic editor, each widget looks on a timer for a change since its last look,
    // every 20 ms after it saw one and 10 ms slower at each look that sees none, down to every
    // 250 ms; it draws the value of the moment, so a value that comes and goes between two looks
    // is never drawn.
    int lateMs = 20;
    // The second part of a widget is drawn this much later than the first (half-drawn pictures).
    int secondPartExtraMs = 0;
    // stalls: the whole editor stops drawing for stallMs from the first change of this parameter.
    int stallParameter = -1;
    int stallMs = 0;
    // Each change fades in over this long, in steps every 20 ms (0: drawn at once).
    int fadeMs = 0;
    // Nothing is drawn before this time (the editor opens at 0).
    int firstPaintMs = 0;
    // A meter that moves all the time, from the start: the calibration sees it.
    bool meter = false;
    std::vector<Flash> flashes;
    int framesPerSetting = 6;

    // Draws every change in time and moves by itself only where the calibration sees it.
    bool inTime() const;
    std::string describe() const;
};

EditorModel generateEditor (std::uint64_t seed);

// What a widget's part shows: a value, faded in from the one before (progress 1: all shown).
struct PartState
{
    float value;
    float previous;
    float progress;

    bool operator== (const PartState& other) const
    {
        return value == other.value && previous == other.previous && progress == other.progress;
    }
};

// What every part of every widget shows; empty before the first paint.
using EditorState = std::vector<std::array<PartState, 2>>;

// What one probe run of a simulated editor gave.
struct SweepRecord
{
    bool probed = false;
    bool visible = false;
    // Finished while the checks still had budget: held to every invariant.
    bool checked = false;
    juce::Array<juce::Image> frames;
    std::vector<juce::Rectangle<int>> regions;
    Classification classification = Classification::noButton;
};

struct SimRun
{
    juce::String controls;
    juce::StringArray noButtonNames;
    juce::StringArray rejectedNames;
    std::vector<SweepRecord> sweeps;
    int fixedWaitMs = 0;
    int lateRepaintMs = 0;
    int firstPaintLookMs = 0;
    bool budgetSpent = false;
    bool calibrated = false;
    LateRepaintExtras extras;
    // What the editor showed in each photograph, by the photograph's pixels.
    std::map<const void*, EditorState> shownStates;
};

// Runs the probe's stages on the simulated editor: the waits before the base image, the
// calibration and the probe, with the given checks.
SimRun probeSimulated (const EditorModel& model, const LateRepaintChecks& checks);

// The checks all off: the plain algorithm.
LateRepaintChecks plainChecks();

// The editor at rest: its resting picture for every frame of every parameter, and the parts and
// classification that follow from them with nothing moving by itself.
struct Truth
{
    juce::Image base;
    std::vector<std::vector<juce::Image>> frames;
    std::vector<std::vector<juce::Rectangle<int>>> regions;
    std::vector<Classification> classifications;
};

Truth truthOf (const EditorModel& model);

// What the editor shows at rest with the parameter at the value and every other at its default
// (parameter -1: all at their defaults).
EditorState restingState (const EditorModel& model, int parameter, float value);

// The invariants, as lines that say what went wrong; empty when all hold.
std::vector<std::string> checkInvariants (const EditorModel& model, const SimRun& checked, const SimRun& plain,
                                          const Truth& truth);

} // namespace brelvana::simulated
