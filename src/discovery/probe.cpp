#include "discovery/probe.h"

#include "app/console.h"
#include "capture/regions.h"
#include "capture/window_capture.h"
#include "host/plugin_host.h"
#include "host/watchdog.h"
#include "output/demo_document.h"

#include <algorithm>

namespace brelvana
{

FrameChoice chooseFrameCount (bool isDiscrete, int numSteps, int framesPerSetting)
{
    if (isDiscrete && numSteps >= 2 && numSteps <= maxDiscreteFrames)
        return { numSteps, true };

    return { framesPerSetting, false };
}

float frameValue (int frame, int frameCount)
{
    return (float) frame / (float) (frameCount - 1);
}

std::vector<int> firstProbeFrames (int frameCount)
{
    std::vector<int> frames;

    for (const int frame : { 0, frameCount - 1, frameCount / 2 })
        if (std::find (frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back (frame);

    return frames;
}

juce::String valueText (const juce::String& text, const juce::String& label)
{
    return (text + " " + label).trim();
}

bool hasChangeOutsideNoise (const ChangeMask& changeMask, const ChangeMask& noiseMask)
{
    const size_t count = std::min (changeMask.size(), noiseMask.size());

    for (size_t i = 0; i < count; ++i)
        if (changeMask[i] != 0 && noiseMask[i] == 0)
            return true;

    return false;
}

Classification classifyRegions (const std::vector<juce::Rectangle<int>>& regions, int width, int height)
{
    if (regions.empty())
        return Classification::noButton;

    // Overlapping rectangles each count in full.
    double area = 0.0;

    for (const auto& region : regions)
        area += (double) region.getHeight() * (double) region.getWidth();

    if (area > maxControlShare * ((double) height * (double) width) || (int) regions.size() > maxRegionsPerControl)
        return Classification::rejected;

    return Classification::recorded;
}

namespace
{
    juce::Image captureFrame (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frame, int frameCount)
    {
        askPlugin ([&] { parameter.setValueNotifyingHost (frameValue (frame, frameCount)); });
        settle (frameWaitMs);
        return captureWindow (run.editorWindow);
    }

    void captureMissingFrame (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frame,
                              juce::Array<juce::Image>& frameImages, ChangeMask& changeMask)
    {
        if (frameImages.getReference (frame).isValid())
            return;

        frameImages.getReference (frame) = captureFrame (run, parameter, frame, frameImages.size());
        accumulateChanges (run.baseImage, frameImages.getReference (frame), changeMask);
    }

    // What the editor still shows differently once every parameter is back at its default is
    // never credited to a later parameter.
    void absorbResidue (ProbeRun& run)
    {
        auto residualMask = makeMask (run.width, run.height);
        accumulateChanges (run.baseImage, captureWindow (run.editorWindow), residualMask, MissingPixels::unchanged);
        dilateMask (residualMask, run.width, run.height, residueDilationPasses);
        mergeMask (run.noiseMask, residualMask);
    }
}

void probeParameter (ProbeRun& run, juce::AudioProcessorParameter& parameter, int index, int parameterCount)
{
    const auto name = askPlugin ([&] { return parameter.getName (parameterTextLength); });

    toolOutput() << "PROGRESSION " << index + 1 << "/" << parameterCount << " " << name.toRawUTF8() << std::endl;

    // A program loads a preset inside the plug-in, changing other parameters behind the host's
    // back: sweeping it would leave every later probe away from the defaults.
    const bool skipped = &parameter == run.programChange || askPlugin ([&] {
        return ! parameter.isAutomatable() || &parameter == run.processor.getBypassParameter();
    });

    if (skipped)
        return;

    // Plain variables, not a structured binding: the lambdas below capture the count, which
    // C++17 allows only for variables.
    const auto frameChoice = askPlugin ([&] {
        return chooseFrameCount (parameter.isDiscrete(), parameter.getNumSteps(), run.framesPerSetting);
    });
    const int frameCount = frameChoice.frameCount;
    const bool discrete = frameChoice.discrete;

    juce::Array<juce::Image> frameImages;
    frameImages.resize (frameCount);
    auto changeMask = makeMask (run.width, run.height);

    for (const int frame : firstProbeFrames (frameCount))
        captureMissingFrame (run, parameter, frame, frameImages, changeMask);

    const bool visible = hasChangeOutsideNoise (changeMask, run.noiseMask);

    if (visible)
        for (int frame = 0; frame < frameCount; ++frame)
            captureMissingFrame (run, parameter, frame, frameImages, changeMask);

    const auto valueTexts = askPlugin ([&] {
        juce::StringArray texts;

        for (int frame = 0; frame < frameCount; ++frame)
            texts.add (valueText (parameter.getText (frameValue (frame, frameCount), parameterTextLength),
                                  parameter.getLabel()));

        return texts;
    });

    resetParametersToDefaults (run.processor, run.programChange);
    settle (parameterResetWaitMs);

    absorbResidue (run);
    subtractMask (changeMask, run.noiseMask);

    const auto regions = visible ? findRegions (changeMask, run.width, run.height)
                                 : std::vector<juce::Rectangle<int>>();

    switch (classifyRegions (regions, run.width, run.height))
    {
        case Classification::noButton:
            run.noButtonNames.add (name);
            break;

        case Classification::rejected:
            run.rejectedNames.add (name);
            break;

        case Classification::recorded:
        {
            const float defaultValue = askPlugin ([&] { return parameter.getDefaultValue(); });
            buildControlObject (defaultValue, name, frameCount, discrete, valueTexts, frameImages, regions,
                                run.baseImage, run.width, run.height, run.controlList);
            break;
        }
    }
}

void probeAllParameters (ProbeRun& run)
{
    const auto& parameters = run.processor.getParameters();

    // The list's size is read again before each parameter.
    for (int i = 0; i < parameters.size(); ++i)
        probeParameter (run, *parameters.getUnchecked (i), i, parameters.size());
}

} // namespace brelvana
