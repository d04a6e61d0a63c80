#pragma once

// The parameter probe: every parameter in turn is swept through its frame values, the editor is
// photographed at each, and the areas that change (less the noise) become its on-screen
// controls. Each probed parameter ends recorded, without visible control, or rejected.

#include "capture/change_mask.h"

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

// What the probe of a run works on and fills; everything is owned by the run routine.
struct ProbeRun
{
    juce::AudioProcessor& processor;
    // The program-change parameters: announced, then neither swept nor reset.
    const juce::Array<const juce::AudioProcessorParameter*>& programChanges;
    void* editorWindow;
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
};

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
// again, unless its value is the default, at which the base image is what it should show.
bool needsConfirmation (float frameValue, float defaultValue);

// True when some changed byte lies outside the noise.
bool hasChangeOutsideNoise (const ChangeMask& changeMask, const ChangeMask& noiseMask);

enum class Classification { noButton, rejected, recorded };

// No region: no visible control. Regions whose summed area is over 45 % of the window, or more
// than 12 regions: rejected. Anything else is recorded.
Classification classifyRegions (const std::vector<juce::Rectangle<int>>& regions, int width, int height);

// Probes one parameter: announces it, then sorts it into one of the run's lists
// unless it cannot be automated, is the bypass parameter or is the program-change parameter.
void probeParameter (ProbeRun& run, juce::AudioProcessorParameter& parameter, int index, int parameterCount);

// Probes every parameter of the plug-in, in its order.
void probeAllParameters (ProbeRun& run);

} // namespace brelvana
