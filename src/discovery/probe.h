#pragma once

// The parameter probe: every parameter in turn is swept through its frame values, the editor is
// photographed at each, and the areas that change (less the noise) become its on-screen
// controls. Each probed parameter ends recorded, without visible control, or rejected.

#include "capture/change_mask.h"
#include "discovery/editor_view.h"
#include "discovery/late_repaint.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace brelvana
{

constexpr int maxDiscreteFrames = 24;
constexpr int maxRegionsPerControl = 12;
constexpr double maxControlShare = 0.45;
constexpr int residueDilationPasses = 3;
constexpr int parameterTextLength = 64;

enum class Classification { noButton, rejected, recorded };

// What the probe of a run works on and fills; everything is owned by the run routine.
struct ProbeRun
{
    juce::AudioProcessor& processor;
    // The program-change parameters: announced, then neither swept nor reset.
    juce::Array<const juce::AudioProcessorParameter*> programChanges;
    EditorView view;
    const juce::Image& baseImage;
    int width;
    int height;
    ChangeMask& noiseMask;
    int framesPerSetting;
    juce::StringArray& noButtonNames;
    juce::StringArray& rejectedNames;
    juce::Array<juce::var>& controlList;
    // Told of every parameter, skipped or not, before it is probed: its position from 0, the
    // size of the list and its name.
    std::function<void (int position, int count, const juce::String& name)> announceParameter;
    // Pixels that changed at all while the editor rested (calibration's flicker mask; may be
    // empty): looks for a late editor, which compare pictures exactly, pass over them.
    ChangeMask flickerMask {};
    // What the run learns of an editor that repaints late, and which checks look for one.
    EditorPace pace {};
    LateRepaintChecks checks {};
    // What the checks may still spend, and what they added to the plain series.
    LateBudget budget {};
    LateRepaintExtras extras {};
    // Told once, when the checks' budget is spent and the rest of the run is plain.
    std::function<void()> budgetSpent;
    // Test seam: told of every finished sweep, with its kept frames and parts, and whether its first
    // photographs showed it; a parameter swept anew at the end of the run is told of again.
    std::function<void (const juce::AudioProcessorParameter& parameter, const juce::Array<juce::Image>& frames,
                        const std::vector<juce::Rectangle<int>>& regions, Classification classification,
                        bool visible)> sweepFinished;
    // The noise and the flicker together, kept by the probe.
    ChangeMask unsteadyMask {};
    // What the last swept parameter changed, less the noise: where an editor that draws it late
    // may still be changing during the next parameter's first photographs.
    ChangeMask previousChanges {};
    // The last reset's picture was watched until the editor had drawn everything: nothing of the
    // previous parameter was still to come.
    bool previousDrawnOut = false;
    // Which parameters, by their position in the list, this run sweeps; empty: every one. A
    // parameter left out is neither announced nor swept, and has no outcome.
    std::function<bool (int position)> sweepsParameter;
    // Told of every finished sweep with what its analysis was made of, a sweep anew included.
    struct SweepRecord;
    std::function<void (int position, const SweepRecord& record)> sweepRecorded;
};

// What one finished sweep hands to its analysis: plain data, which a later replay can read back.
struct ProbeRun::SweepRecord
{
    juce::String name;
    float defaultValue = 0.0f;
    int frameCount = 0;
    bool discrete = false;
    juce::StringArray texts;
    juce::Array<juce::Image> frames; // the kept photographs; an invalid image for a frame missing
    ChangeMask changeMask;           // what the kept frames changed, the noise not yet taken off
    ChangeMask noiseGrowth;          // what the sweep and the residue after its reset added to the noise
    bool visible = false;            // its first photographs showed it
    bool again = false;              // swept anew at the end of the run
};

using SweepRecord = ProbeRun::SweepRecord;

// The analysis of one sweep, the same for a run and for a replay of its records in parameter
// order: the sweep's noise joins the noise mask, the noise is taken off the change mask, and the
// regions left (none when the sweep did not show itself) give the classification and, when
// recorded, the control. regionsFound, when given, receives the regions.
struct ParameterOutcome;
ParameterOutcome analyseSweep (const SweepRecord& record, ChangeMask& noiseMask, const juce::Image& baseImage,
                               int width, int height, std::vector<juce::Rectangle<int>>* regionsFound = nullptr);

// True when a check costing at most costMs fits in the run's budget. The first check that does
// not ends the checks: the run goes on with the plain series, and budgetSpent is told.
bool checksAfford (ProbeRun& run, int costMs);

struct FrameChoice
{
    int frameCount;
    bool discrete;
};

// The parameter's own steps when it is discrete with 2 to 24 of them, else framesPerSetting.
FrameChoice chooseFrameCount (bool isDiscrete, int numSteps, int framesPerSetting);

// The normalised value of frame i: i / (frameCount - 1) in single precision.
float frameValue (int frame, int frameCount);

// The frames captured before the visibility test: 0, the last and the middle, each once.
std::vector<int> firstProbeFrames (int frameCount);

// A frame's display text followed by its unit label, trimmed.
juce::String valueText (const juce::String& text, const juce::String& label);

// A first probe that looked like the base image before its parameter had shown itself is taken
// again, unless it stands for the default (its value is the default, or it is the frame nearest
// to it), where the base image is what it should show.
bool needsConfirmation (int frame, int frameCount, float defaultValue);

// True when some changed byte lies outside the noise.
bool hasChangeOutsideNoise (const ChangeMask& changeMask, const ChangeMask& noiseMask);

// No region: no visible control. Regions whose summed area is over 45 % of the window, or more
// than 12 regions: rejected. Anything else is recorded.
Classification classifyRegions (const std::vector<juce::Rectangle<int>>& regions, int width, int height);

// How one probed parameter ended.
struct ParameterOutcome
{
    Classification classification;
    juce::String name;
    // The control object, when recorded.
    juce::var control;
    // Its first photographs showed nothing: it was not swept, and the end of the run looks at it
    // again with the others like it.
    bool showedNothing;
};

struct ProbedParameter
{
    juce::AudioProcessorParameter* parameter;
    ParameterOutcome outcome;
};

// Sweeps one parameter that is neither skipped nor announced here. minimumWaitMs lengthens every
// wait between a change and its photograph, for a parameter swept anew once the editor is known to
// be late; 0 is a parameter's first sweep, whose fixed waits are the run's own.
ParameterOutcome sweepParameter (ProbeRun& run, juce::AudioProcessorParameter& parameter,
                                 const juce::String& name, int minimumWaitMs = 0);

// Not automatable, the plug-in's bypass, or a program-change parameter: announced, never swept.
bool probeSkips (juce::AudioProcessor& processor, const juce::Array<const juce::AudioProcessorParameter*>& programChanges,
                 juce::AudioProcessorParameter& parameter);

// How many parameters a run sweeps: those sweepsParameter (when given) keeps, less those it skips.
int countSweptParameters (juce::AudioProcessor& processor,
                          const juce::Array<const juce::AudioProcessorParameter*>& programChanges,
                          const std::function<bool (int position)>& sweepsParameter);

// Probes every parameter of the plug-in, in its order: announces each, sweeps those that are not
// skipped (not automatable, the bypass or a program-change parameter), looks again at the ones
// that showed nothing, and fills the run's lists in parameter order.
void probeAllParameters (ProbeRun& run);

} // namespace brelvana
