#include "discovery/probe.h"

#include "capture/regions.h"
#include "capture/window_capture.h"
#include "discovery/late_repaint.h"
#include "host/plugin_host.h"
#include "support/watchdog.h"
#include "output/demo_document.h"

#include <algorithm>
#include <cmath>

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

bool needsConfirmation (float frameValue, float defaultValue)
{
    // A NaN default confirms: nothing says the frame should look like the base image.
    return ! (std::abs (frameValue - defaultValue) <= resetTolerance);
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
    // One parameter's sweep: its frames, what they changed, and the editor as last photographed,
    // which is what an editor that has not caught up with the latest change still shows.
    struct Sweep
    {
        juce::Array<juce::Image> frameImages;
        ChangeMask changeMask;
        juce::Image lastCapture;
        bool seenVisible = false;
        // First probes taken before the parameter had shown itself, which look like the base image.
        std::vector<int> unconfirmedFrames;
    };

    bool differsOutsideNoise (const ProbeRun& run, const juce::Image& a, const juce::Image& b)
    {
        return differsOutside (a, b, run.noiseMask, run.width, run.height);
    }

    // Sets the frame's value, waits and photographs the editor. A photograph that still shows the
    // picture from before the change, of a parameter that has already shown it is visible, is
    // taken again once the editor has caught up.
    juce::Image captureFrame (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frame, Sweep& sweep)
    {
        askPlugin ([&] { parameter.setValueNotifyingHost (frameValue (frame, sweep.frameImages.size())); });
        settle (frameWaitMs);
        auto capture = captureWindow (run.editorWindow);

        if (sweep.seenVisible && ! differsOutsideNoise (run, capture, sweep.lastCapture))
            capture = awaitLateRepaint (run.editorWindow, capture, run.noiseMask, run.width, run.height);

        sweep.lastCapture = capture;
        return capture;
    }

    void keepFrame (ProbeRun& run, int frame, const juce::Image& capture, Sweep& sweep)
    {
        sweep.frameImages.getReference (frame) = capture;
        accumulateChanges (run.baseImage, capture, sweep.changeMask);

        if (! sweep.seenVisible)
            sweep.seenVisible = hasChangeOutsideNoise (sweep.changeMask, run.noiseMask);
    }

    void captureMissingFrame (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frame, Sweep& sweep)
    {
        if (sweep.frameImages.getReference (frame).isValid())
            return;

        const bool seenBefore = sweep.seenVisible;
        keepFrame (run, frame, captureFrame (run, parameter, frame, sweep), sweep);

        if (! seenBefore && ! sweep.seenVisible)
            sweep.unconfirmedFrames.push_back (frame);
    }

    // A first probe that looked like the base image before the parameter had shown itself may
    // have been taken before the editor noticed the change. Once the parameter is known to be
    // visible it is taken again; the new photograph replaces it only when they differ.
    void confirmFrame (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frame, float defaultValue, Sweep& sweep)
    {
        if (! needsConfirmation (frameValue (frame, sweep.frameImages.size()), defaultValue))
            return;

        const auto capture = captureFrame (run, parameter, frame, sweep);

        if (differsOutsideNoise (run, capture, sweep.frameImages.getReference (frame)))
            keepFrame (run, frame, capture, sweep);
    }

    // Nothing seen in the first probes may only mean that the editor has not shown their values
    // yet: it may even have missed a value altogether, noticing the parameter only once it was
    // set to the next. The editor is given time to show the last value set away from the
    // default, set again when it is not the last one set.
    void lookAgainAtFirstProbes (ProbeRun& run, juce::AudioProcessorParameter& parameter,
                                 const std::vector<int>& firstFrames, float defaultValue, Sweep& sweep)
    {
        const int frameCount = sweep.frameImages.size();
        const auto away = std::find_if (firstFrames.rbegin(), firstFrames.rend(), [&] (int frame) {
            return needsConfirmation (frameValue (frame, frameCount), defaultValue);
        });

        if (away == firstFrames.rend())
            return;

        const int frame = *away;
        auto capture = frame != firstFrames.back() ? captureFrame (run, parameter, frame, sweep) : sweep.lastCapture;

        if (! differsOutsideNoise (run, capture, run.baseImage))
            capture = awaitLateRepaint (run.editorWindow, capture, run.noiseMask, run.width, run.height);

        if (! differsOutsideNoise (run, capture, run.baseImage))
            return;

        sweep.lastCapture = capture;
        keepFrame (run, frame, capture, sweep);
        sweep.unconfirmedFrames.erase (std::find (sweep.unconfirmedFrames.begin(), sweep.unconfirmedFrames.end(), frame));
    }

    // What the editor still shows differently once every parameter is back at its default is
    // never credited to a later parameter. A photograph that still shows the parameter's last
    // value is taken again once the editor has caught up with the reset.
    void absorbResidue (ProbeRun& run, const Sweep& sweep)
    {
        auto capture = captureWindow (run.editorWindow);

        if (differsOutsideNoise (run, sweep.lastCapture, run.baseImage)
            && ! differsOutsideNoise (run, capture, sweep.lastCapture))
            capture = awaitLateRepaint (run.editorWindow, capture, run.noiseMask, run.width, run.height);

        auto residualMask = makeMask (run.width, run.height);
        accumulateChanges (run.baseImage, capture, residualMask, MissingPixels::unchanged);
        dilateMask (residualMask, run.width, run.height, residueDilationPasses);
        mergeMask (run.noiseMask, residualMask);
    }
}

void probeParameter (ProbeRun& run, juce::AudioProcessorParameter& parameter, int index, int parameterCount)
{
    const auto name = askPlugin ([&] { return parameter.getName (parameterTextLength); });

    if (run.announceParameter != nullptr)
        run.announceParameter (index, parameterCount, name);

    // A program loads a preset inside the plug-in, changing other parameters behind the host's
    // back: sweeping it would leave every later probe away from the defaults.
    const bool skipped = run.programChanges.contains (&parameter) || askPlugin ([&] {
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
    const float defaultValue = askPlugin ([&] { return parameter.getDefaultValue(); });

    Sweep sweep;
    sweep.frameImages.resize (frameCount);
    sweep.changeMask = makeMask (run.width, run.height);
    sweep.lastCapture = run.baseImage;

    const auto firstFrames = firstProbeFrames (frameCount);

    for (const int frame : firstFrames)
        captureMissingFrame (run, parameter, frame, sweep);

    if (! sweep.seenVisible)
        lookAgainAtFirstProbes (run, parameter, firstFrames, defaultValue, sweep);

    // The noise is the same until this parameter's residue joins it after the sweep.
    const bool visible = sweep.seenVisible;

    if (visible)
        for (int frame = 0; frame < frameCount; ++frame)
        {
            if (std::find (sweep.unconfirmedFrames.begin(), sweep.unconfirmedFrames.end(), frame) != sweep.unconfirmedFrames.end())
                confirmFrame (run, parameter, frame, defaultValue, sweep);
            else
                captureMissingFrame (run, parameter, frame, sweep);
        }

    const auto valueTexts = askPlugin ([&] {
        juce::StringArray texts;

        for (int frame = 0; frame < frameCount; ++frame)
            texts.add (valueText (parameter.getText (frameValue (frame, frameCount), parameterTextLength),
                                  parameter.getLabel()));

        return texts;
    });

    resetParametersToDefaults (run.processor, run.programChanges);
    settle (parameterResetWaitMs);

    absorbResidue (run, sweep);
    auto& changeMask = sweep.changeMask;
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
            buildControlObject (defaultValue, name, frameCount, discrete, valueTexts, sweep.frameImages, regions,
                                run.baseImage, run.width, run.height, run.controlList);
            break;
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
