#include "discovery/probe.h"

#include "capture/regions.h"
#include "discovery/hidden_parameters.h"
#include "discovery/late_repaint.h"
#include "discovery/sweep.h"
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

bool needsConfirmation (int frame, int frameCount, float defaultValue)
{
    // A NaN default confirms: nothing says the frame should look like the base image.
    return ! (std::abs (frameValue (frame, frameCount) - defaultValue) <= resetTolerance)
        && (std::isnan (defaultValue) || frame != startFrame (defaultValue, frameCount));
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
    // What the editor still shows differently once every parameter is back at its default is
    // never credited to a later parameter.
    void absorbResidue (ProbeRun& run, const juce::Image& capture)
    {
        auto residualMask = makeMask (run.width, run.height);
        accumulateChanges (run.baseImage, capture, residualMask, MissingPixels::unchanged);
        dilateMask (residualMask, run.width, run.height, residueDilationPasses);
        mergeMask (run.noiseMask, residualMask);
        mergeMask (run.unsteadyMask, residualMask);
    }
}

ParameterOutcome sweepParameter (ProbeRun& run, juce::AudioProcessorParameter& parameter,
                                 const juce::String& name, int minimumWaitMs)
{
    // Plain variables, not a structured binding: the lambdas below capture the count, which
    // C++17 allows only for variables.
    const auto frameChoice = askPlugin ([&] {
        return chooseFrameCount (parameter.isDiscrete(), parameter.getNumSteps(), run.framesPerSetting);
    });
    const int frameCount = frameChoice.frameCount;
    const bool discrete = frameChoice.discrete;
    const float defaultValue = askPlugin ([&] { return parameter.getDefaultValue(); });

    auto sweep = startSweep (run, parameter, frameCount, defaultValue, minimumWaitMs);

    for (const int frame : firstProbeFrames (frameCount))
        captureMissingFrame (sweep, frame);

    // The noise is the same until this parameter's residue joins it after the sweep.
    const bool visible = sweep.seenVisible;

    if (visible)
    {
        for (int frame = 0; frame < frameCount; ++frame)
        {
            const bool unconfirmed = std::find (sweep.unconfirmedFrames.begin(), sweep.unconfirmedFrames.end(), frame)
                                  != sweep.unconfirmedFrames.end();

            if (unconfirmed && run.checks.firstProbes && needsConfirmation (frame, frameCount, defaultValue))
                retakeFrame (sweep, frame);
            else
                captureMissingFrame (sweep, frame);
        }

        retakeFramesTakenTooSoon (sweep);

        if (run.checks.repeatedPictures)
            retakeRepeatedFrames (sweep);
    }

    const auto texts = valueTexts (sweep);
    auto residue = resetAndPhotograph (sweep, minimumWaitMs == 0 ? WorkKind::waits : WorkKind::lateRepaints);

    // An editor found late at the reset was late throughout: the sweep is taken again with the
    // wait it needs, and the reset with it.
    if (visible && retakeFramesTakenTooSoon (sweep))
        residue = resetAndPhotograph (sweep, WorkKind::lateRepaints);

    absorbResidue (run, residue);

    auto& changeMask = sweep.changeMask;

    if (sweep.replaced)
    {
        changeMask = makeMask (run.width, run.height);

        for (const auto& frame : sweep.frameImages)
            if (frame.isValid())
                accumulateChanges (run.baseImage, frame, changeMask);
    }

    subtractMask (changeMask, run.noiseMask);

    const auto regions = visible ? findRegions (changeMask, run.width, run.height)
                                 : std::vector<juce::Rectangle<int>>();

    ParameterOutcome outcome { classifyRegions (regions, run.width, run.height), name, {}, ! visible };

    if (outcome.classification == Classification::recorded)
    {
        juce::Array<juce::var> built;
        buildControlObject (defaultValue, name, frameCount, discrete, texts, sweep.frameImages, regions,
                            run.baseImage, run.width, run.height, built);
        outcome.control = built.getFirst();
    }

    // A parameter that showed nothing was never photographed in a way that could show lateness.
    if (visible)
        endParameter (run.pace, sweep.seenLate);
    return outcome;
}

void probeAllParameters (ProbeRun& run)
{
    const auto& parameters = run.processor.getParameters();
    std::vector<ProbedParameter> probed;
    run.unsteadyMask = run.noiseMask;
    mergeMask (run.unsteadyMask, run.flickerMask);

    // The list's size is read again before each parameter.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = *parameters.getUnchecked (i);
        const auto name = askPlugin ([&] { return parameter.getName (parameterTextLength); });

        if (run.announceParameter != nullptr)
            run.announceParameter (i, parameters.size(), name);

        // A program loads a preset inside the plug-in, changing other parameters behind the host's
        // back: sweeping it would leave every later probe away from the defaults.
        const bool skipped = run.programChanges.contains (&parameter) || askPlugin ([&] {
            return ! parameter.isAutomatable() || &parameter == run.processor.getBypassParameter();
        });

        if (! skipped)
            probed.push_back ({ &parameter, sweepParameter (run, parameter, name) });
    }

    if (run.checks.hiddenParameters)
        lookAgainAtHiddenParameters (run, probed);

    for (const auto& entry : probed)
    {
        switch (entry.outcome.classification)
        {
            case Classification::noButton: run.noButtonNames.add (entry.outcome.name); break;
            case Classification::rejected: run.rejectedNames.add (entry.outcome.name); break;
            case Classification::recorded: run.controlList.add (entry.outcome.control); break;
        }
    }
}

} // namespace brelvana
