#include "discovery/probe.h"

#include "capture/regions.h"
#include "discovery/calibration.h"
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
    bool firstProbesShowSomething (const Sweep& sweep)
    {
        const auto& run = sweep.run;
        auto changes = makeMask (run.width, run.height);

        for (const int frame : firstProbeFrames (sweep.frameCount))
            accumulateChanges (run.baseImage, sweep.frames.images.getReference (frame), changes);

        return hasChangeOutsideNoise (changes, run.noiseMask);
    }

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

    // The bytes set in after and clear in before.
    ChangeMask addedBytes (const ChangeMask& before, const ChangeMask& after)
    {
        ChangeMask added (after.size(), 0);

        for (size_t i = 0; i < after.size(); ++i)
            added[i] = after[i] != 0 && (i >= before.size() || before[i] == 0) ? 1 : 0;

        return added;
    }
}

ParameterOutcome analyseSweep (const SweepRecord& record, ChangeMask& noiseMask, const juce::Image& baseImage,
                               int width, int height, std::vector<juce::Rectangle<int>>* regionsFound)
{
    mergeMask (noiseMask, record.noiseGrowth);

    auto changeMask = record.changeMask;
    subtractMask (changeMask, noiseMask);

    const auto regions = record.visible ? findRegions (changeMask, width, height)
                                        : std::vector<juce::Rectangle<int>>();

    ParameterOutcome outcome { classifyRegions (regions, width, height), record.name, {}, ! record.visible };

    if (outcome.classification == Classification::recorded)
    {
        juce::Array<juce::var> built;
        buildControlObject (record.defaultValue, record.name, record.frameCount, record.discrete, record.texts,
                            record.frames, regions, baseImage, width, height, built);
        outcome.control = built.getFirst();
    }

    if (regionsFound != nullptr)
        *regionsFound = regions;

    return outcome;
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

    // What this sweep adds to the noise is handed to the analysis, which adds it again.
    const auto noiseBefore = run.noiseMask;
    auto sweep = startSweep (run, parameter, frameCount, defaultValue, minimumWaitMs);

    for (const int frame : firstProbeFrames (frameCount))
        captureMissingFrame (sweep, frame);

    // In an editor seen to draw first changes late, first photographs that show nothing are
    // taken again before the parameter counts as showing nothing: by now its drawing has woken.
    if (! sweep.seenVisible && run.checks.firstProbes && run.pace.firstChangesDrawnLate)
    {
        for (const int frame : firstProbeFrames (frameCount))
        {
            if (needsConfirmation (frame, frameCount, defaultValue))
            {
                ++run.extras.firstProbeRetakes;
                retakeFrame (sweep, frame);
            }
        }

        // Taken again, held at rest: none of them is in doubt any more.
        if (sweep.seenVisible)
            sweep.unconfirmedFrames.clear();
    }

    // The noise is the same until this parameter's residue joins it after the sweep.
    bool visible = sweep.seenVisible;

    if (visible)
    {
        // Its plain series is now a wait the run is sure to go through: the budget counts it.
        if (minimumWaitMs == 0)
            run.budget.sureWaitMs += (long long) (frameCount - (int) firstProbeFrames (frameCount).size()) * frameWaitMs;

        for (int frame = 0; frame < frameCount; ++frame)
            captureMissingFrame (sweep, frame);

        // After the plain series, so that every frame of it is photographed after the change it
        // follows there.
        for (const int frame : sweep.unconfirmedFrames)
        {
            if (run.checks.firstProbes && needsConfirmation (frame, frameCount, defaultValue))
            {
                ++run.extras.firstProbeRetakes;
                const int replacedBefore = run.extras.replacedFrames;
                retakeFrame (sweep, frame);
                run.pace.firstChangesDrawnLate = run.pace.firstChangesDrawnLate || run.extras.replacedFrames != replacedBefore;
            }
        }

        retakeFramesTakenTooSoon (sweep);

        if (run.checks.repeatedPictures)
            retakeRepeatedFrames (sweep);

        retakeFramesShowingThePreviousParameter (sweep);

        if (run.checks.confirmParts)
        {
            const int droppedBefore = run.extras.partsDropped;
            confirmParts (sweep);

            // First photographs that showed nothing but what was then found to move by itself
            // showed nothing of the parameter: it is one that shows nothing, looked at again at
            // the end of the run.
            if (run.extras.partsDropped != droppedBefore)
            {
                visible = firstProbesShowSomething (sweep);
                sweep.seenVisible = visible;
            }
        }
    }

    const auto texts = valueTexts (sweep);
    auto residue = resetAndPhotograph (sweep, minimumWaitMs == 0 ? WorkKind::waits : WorkKind::lateRepaints);

    // An editor found late at the reset was late throughout: the sweep is taken again with the
    // wait it needs, what its new photographs show is held to the same proof, and the reset is
    // taken again.
    if (visible && retakeFramesTakenTooSoon (sweep))
    {
        if (run.checks.confirmParts)
            confirmParts (sweep);

        if (checksAfford (run, parameterResetWaitMs))
            residue = resetAndPhotograph (sweep, WorkKind::lateRepaints);
    }

    absorbResidue (run, residue);

    auto& changeMask = sweep.frames.changeMask;

    if (sweep.frames.replaced)
    {
        changeMask = makeMask (run.width, run.height);

        for (const auto& frame : sweep.frames.images)
            if (frame.isValid())
                accumulateChanges (run.baseImage, frame, changeMask);
    }

    run.previousChanges = changeMask;
    subtractMask (run.previousChanges, run.unsteadyMask);

    SweepRecord record { name, defaultValue, frameCount, discrete, texts, sweep.frames.images, changeMask,
                         addedBytes (noiseBefore, run.noiseMask), visible, minimumWaitMs != 0 };
    run.noiseMask = noiseBefore;
    std::vector<juce::Rectangle<int>> regions;
    const auto outcome = analyseSweep (record, run.noiseMask, run.baseImage, run.width, run.height, &regions);

    if (run.sweepRecorded != nullptr)
        run.sweepRecorded (run.processor.getParameters().indexOf (&parameter), record);

    if (run.sweepFinished != nullptr)
        run.sweepFinished (parameter, sweep.frames.images, regions, outcome.classification, visible);

    // A parameter that showed nothing was never photographed in a way that could show lateness.
    if (visible)
        endParameter (run.pace, sweep.seenLate);
    return outcome;
}

// A program loads a preset inside the plug-in, changing other parameters behind the host's back:
// sweeping it would leave every later probe away from the defaults.
bool probeSkips (juce::AudioProcessor& processor, const juce::Array<const juce::AudioProcessorParameter*>& programChanges,
                 juce::AudioProcessorParameter& parameter)
{
    return programChanges.contains (&parameter) || askPlugin ([&] {
        return ! parameter.isAutomatable() || &parameter == processor.getBypassParameter();
    });
}

int countSweptParameters (juce::AudioProcessor& processor,
                          const juce::Array<const juce::AudioProcessorParameter*>& programChanges,
                          const std::function<bool (int position)>& sweepsParameter)
{
    const auto& parameters = processor.getParameters();
    int count = 0;

    for (int i = 0; i < parameters.size(); ++i)
        if ((sweepsParameter == nullptr || sweepsParameter (i)) && ! probeSkips (processor, programChanges, *parameters.getUnchecked (i)))
            ++count;

    return count;
}

void probeAllParameters (ProbeRun& run)
{
    const auto& parameters = run.processor.getParameters();
    std::vector<ProbedParameter> probed;
    run.unsteadyMask = run.noiseMask;
    mergeMask (run.unsteadyMask, run.flickerMask);

    // The checks' budget is a share of the run's fixed waits: from the start, those the run is
    // sure to go through (the waits before the probe, and the first probes and reset of every
    // parameter it sweeps), and more as the sweeps of visible parameters add theirs.
    run.budget.fixedWaitMs = editorOpenWaitMs + firstResetWaitMs + calibrationCaptures * calibrationWaitMs;
    long long sureWaitMs = run.budget.fixedWaitMs;

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters.getUnchecked (i);

        if ((run.sweepsParameter != nullptr && ! run.sweepsParameter (i)) || probeSkips (run.processor, run.programChanges, *parameter))
            continue;

        const auto choice = askPlugin ([&] {
            return chooseFrameCount (parameter->isDiscrete(), parameter->getNumSteps(), run.framesPerSetting);
        });
        sureWaitMs += (long long) firstProbeFrames (choice.frameCount).size() * frameWaitMs + parameterResetWaitMs;
    }

    const auto wait = run.view.wait;
    run.view.wait = [wait, &budget = run.budget, sureWaitMs] (int milliseconds, WorkKind kind) {
        if (kind == WorkKind::lateRepaints)
            budget.spentMs += milliseconds;
        else
            budget.fixedWaitMs += milliseconds;

        wait (milliseconds, kind);
    };
    run.budget.sureWaitMs = sureWaitMs;

    // The list's size is read again before each parameter.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = *parameters.getUnchecked (i);
        const auto name = askPlugin ([&] { return parameter.getName (parameterTextLength); });

        if (run.sweepsParameter != nullptr && ! run.sweepsParameter (i))
            continue;

        if (run.announceParameter != nullptr)
            run.announceParameter (i, parameters.size(), name);

        if (! probeSkips (run.processor, run.programChanges, parameter))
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
