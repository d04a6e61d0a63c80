#pragma once

// Comparing two demos of a plug-in, control by control: the facts of what differs, and the
// pictures that show it.

#include "compare/demo_input.h"
#include "compare/pixel_difference.h"

#include <optional>
#include <vector>

namespace brelvana
{

// Before, after and their difference over one area of the editor, at one frame.
struct Pictures
{
    juce::Rectangle<int> area; // in editor pixels (of the side that has it, for one side alone)
    int frame = -1;            // -1 for the base image
    juce::Image before, after, difference;
};

struct FrameDifference
{
    int frame = 0;
    Difference difference;
    std::optional<juce::Point<int>> shift; // the whole picture moved by this many pixels
};

enum class PartChange { same, moved, resized, movedAndResized, added, removed };

struct PartComparison
{
    PartChange change = PartChange::same;
    int beforeIndex = -1, afterIndex = -1;     // in the control's parts, -1 on the side that lacks it
    juce::Rectangle<int> beforeBox, afterBox;  // each in its own editor's pixels
    bool framesCompared = false;
    std::vector<FrameDifference> frames;       // the frames where some pixel differs
    Pictures pictures; // the frame with the most pixels that count; the start frame when added or removed
};

struct TextChange
{
    int frame = 0;
    std::optional<juce::String> before, after; // none beyond a side's frame count
};

enum class ControlChange { unchanged, changed, added, removed };

struct ControlComparison
{
    juce::String name;
    ControlChange change = ControlChange::unchanged;
    int beforeIndex = -1, afterIndex = -1; // in each demo's controls
    int framesBefore = 0, framesAfter = 0;
    bool discreteBefore = false, discreteAfter = false;
    int startBefore = 0, startAfter = 0;
    juce::StringArray frameTexts; // after's texts (before's for a removed control), to name the frames
    std::vector<TextChange> texts; // the frames whose texts differ
    std::vector<PartComparison> parts;
};

enum class PluginStatus { unchanged, changed, added, removed, notCompared };

struct PluginComparison
{
    juce::String folder;   // the run folder of a catalogue; empty for two demos
    PluginStatus status = PluginStatus::unchanged;
    juce::String problem;  // why a plug-in was not compared
    std::optional<Demo> beforeFacts, afterFacts; // the demos' own members, without their controls
    bool nameChanged = false;
    bool sizeChanged = false;
    std::vector<ControlComparison> controls; // the controls with a change, in before's order, added ones last
    int unchangedControls = 0;
    bool baseCompared = false; // false when the editor sizes differ
    bool baseCounts = false;   // --strict: base differences outside the controls count
    Difference base;           // differing pixels of the base images outside every part
    std::vector<Pictures> basePictures; // one per area where they differ
    bool animationLearned = false;
    std::vector<juce::Rectangle<int>> animatedAreas; // from a second run of the before build
    bool counts = false;       // something that counts differs

    int changedControls() const { return (int) controls.size(); }
};

// Pairs of indices of names matched first come, first matched; -1 on the side without a partner.
// Matched and before-only pairs come in before's order, after-only ones last.
std::vector<std::pair<int, int>> matchNames (const juce::StringArray& before, const juce::StringArray& after);

// Pairs of parts, boxes given in one common grid: the ones that overlap most first, then those of
// the same size left over, in order; -1 on the side without a partner.
std::vector<std::pair<int, int>> matchParts (const std::vector<juce::Rectangle<int>>& before,
                                             const std::vector<juce::Rectangle<int>>& after, int tolerance);

// How a matched part changed, its boxes in one common grid; edges within tolerance are equal.
PartChange partChange (juce::Rectangle<int> before, juce::Rectangle<int> after, int tolerance);

// Everything that differs between two demos of a plug-in. Pixels inside animatedAreas (editor
// pixels of before) are set apart as animation. With strict, differences of the base images
// outside every part count.
PluginComparison compareDemos (const Demo& before, const Demo& after,
                               const std::vector<juce::Rectangle<int>>& animatedAreas, bool strict);

// The areas of the editor that differ between two runs of one build: its animation, in pixels.
std::vector<juce::Rectangle<int>> learnAnimation (const Demo& first, const Demo& second);

// What a gallery card says: "unchanged", "N controls changed", "new", "gone", "not compared", or
// when no control changed but the plug-in did, what did: "renamed", "resized", "base image changed".
juce::String cardLabel (const PluginComparison& comparison);

// A demo's members without its controls, for the facts of a comparison.
Demo demoFacts (const Demo& demo);

} // namespace brelvana
