#include "discovery/probe.h"

#include "capture/regions.h"
#include "discovery/hidden_parameters.h"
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
        ProbeRun& run;
        juce::AudioProcessorParameter& parameter;
        int frameCount;
        float defaultValue;
        int minimumWaitMs;
        juce::Array<juce::Image> frameImages;
        // The wait each kept frame was given; 0 while it is missing.
        std::vector<int> frameWaits;
        // Each frame's text, asked while the parameter sat at the frame's value.
        juce::StringArray sittingTexts;
        ChangeMask changeMask;
        juce::Image lastCapture;
        bool seenVisible = false;
        // A kept frame was replaced: the change mask no longer holds only the kept frames.
        bool replaced = false;
        // A stale photograph's look saw the editor stay as it was: in an editor that has never been
        // late, this parameter's pictures repeat, and its later stale photographs are not looked at.
        bool stillPicturesSeen = false;
        // A look saw the editor late during this parameter.
        bool seenLate = false;
        // First probes taken before the parameter had shown itself, which look like the base image.
        std::vector<int> unconfirmedFrames;
    };

    LookArea lookArea (const ProbeRun& run)
    {
        return { run.unsteadyMask, run.width, run.height };
    }

    bool differsAtAll (const ProbeRun& run, const juce::Image& a, const juce::Image& b)
    {
        return differsOutside (a, b, run.unsteadyMask, run.width, run.height, 0);
    }

    void learn (Sweep& sweep, const Look& look)
    {
        learnFrom (look, sweep.run.pace);
        sweep.seenLate = sweep.seenLate || look.outcome == LookOutcome::settled || look.outcome == LookOutcome::restless;
    }

    juce::String frameText (const Sweep& sweep, float value)
    {
        return askPlugin ([&] {
            return valueText (sweep.parameter.getText (value, parameterTextLength), sweep.parameter.getLabel());
        });
    }

    // Sets the frame's value, lets the editor follow and photographs it. Of the wait, the first
    // frameWaitMs are the run's own when fixedWait says so; the rest is time given to a late editor.
    // A photograph exactly like the picture before the change, of a parameter that has shown
    // itself, is looked at again: the editor may not have drawn the change yet.
    juce::Image photographFrame (Sweep& sweep, int frame, bool fixedWait, int& waited, bool lookIfStale = true)
    {
        auto& run = sweep.run;
        const float value = frameValue (frame, sweep.frameCount);
        askPlugin ([&] { sweep.parameter.setValueNotifyingHost (value); });

        waited = std::max (frameWait (run.pace, run.checks), sweep.minimumWaitMs);
        const int fixedPart = fixedWait ? frameWaitMs : 0;

        if (fixedPart > 0)
            run.view.wait (fixedPart, WorkKind::waits);

        if (waited > fixedPart)
            run.view.wait (waited - fixedPart, WorkKind::lateRepaints);

        auto capture = run.view.photograph();

        if (lookIfStale && run.checks.staleFrames && sweep.seenVisible && (run.pace.lateSeen || ! sweep.stillPicturesSeen)
            && ! differsAtAll (run, capture, sweep.lastCapture))
        {
            const auto look = lookUntilRest (run.view, capture, lookArea (run), waited, lookLimit (run.pace, waited),
                                             run.pace, run.checks);
            learn (sweep, look);
            sweep.stillPicturesSeen = sweep.stillPicturesSeen || look.outcome == LookOutcome::unmoved;

            if (look.outcome == LookOutcome::settled)
                capture = look.picture;

            sweep.lastCapture = look.picture;
        }
        else
        {
            sweep.lastCapture = capture;
        }

        sweep.sittingTexts.set (frame, frameText (sweep, value));
        return capture;
    }

    void keepFrame (Sweep& sweep, int frame, const juce::Image& capture, int waited)
    {
        auto& run = sweep.run;
        sweep.replaced = sweep.replaced || sweep.frameImages.getReference (frame).isValid();
        sweep.frameImages.getReference (frame) = capture;
        sweep.frameWaits[(size_t) frame] = waited;
        accumulateChanges (run.baseImage, capture, sweep.changeMask);

        if (! sweep.seenVisible)
            sweep.seenVisible = hasChangeOutsideNoise (sweep.changeMask, run.noiseMask);
    }

    void captureMissingFrame (Sweep& sweep, int frame)
    {
        if (sweep.frameImages.getReference (frame).isValid())
            return;

        const bool seenBefore = sweep.seenVisible;
        int waited = 0;
        const auto capture = photographFrame (sweep, frame, true, waited);
        keepFrame (sweep, frame, capture, waited);

        if (! seenBefore && ! sweep.seenVisible)
            sweep.unconfirmedFrames.push_back (frame);
    }

    // Takes a frame whose photograph is in doubt again. The new picture replaces the kept one only
    // when the editor was seen to move to it from the picture before the change, and to rest there:
    // a picture still showing the previous value, or one caught half drawn, never does.
    void retakeFrame (Sweep& sweep, int frame)
    {
        auto& run = sweep.run;
        const auto before = sweep.lastCapture;
        const auto kept = sweep.frameImages.getReference (frame);
        int waited = 0;
        auto capture = photographFrame (sweep, frame, false, waited, ! run.checks.replaceOnlyAfterMoving);

        if (! differsAtAll (run, capture, kept))
            return;

        if (run.checks.replaceOnlyAfterMoving)
        {
            // Still the picture before the change, where the kept frame shows another: the editor
            // is behind right now, and gets the time a late editor gets.
            const bool stale = ! differsAtAll (run, capture, before);

            if (stale)
                run.pace.lateSeen = true;

            const auto look = lookUntilRest (run.view, capture, lookArea (run), waited,
                                             stale ? lookLimit (run.pace, waited) : waited + restMs, run.pace, run.checks);
            learn (sweep, look);
            sweep.lastCapture = look.picture;

            if (look.outcome == LookOutcome::settled)
                capture = look.picture;
            else if (stale || look.outcome != LookOutcome::unmoved)
                return;

            if (! differsAtAll (run, capture, kept))
                return;
        }

        // The frame kept first had been photographed before the editor caught up.
        run.pace.lateSeen = true;
        keepFrame (sweep, frame, capture, waited);
    }

    // Once the editor is known to take longer than some frames were given, they are taken again
    // with the longer wait. True when any was.
    bool retakeFramesTakenTooSoon (Sweep& sweep)
    {
        auto& run = sweep.run;

        if (! run.checks.waitForLateEditor)
            return false;

        bool retaken = false;

        for (int frame = 0; frame < sweep.frameCount; ++frame)
        {
            if (! sweep.frameImages.getReference (frame).isValid()
                || sweep.frameWaits[(size_t) frame] >= std::max (frameWait (run.pace, run.checks), sweep.minimumWaitMs))
                continue;

            int waited = 0;
            const auto capture = photographFrame (sweep, frame, false, waited);
            keepFrame (sweep, frame, capture, waited);
            retaken = true;
        }

        return retaken;
    }

    // A frame whose part shows the picture of a farther frame while both its neighbours differ is
    // taken again.
    void retakeRepeatedFrames (Sweep& sweep)
    {
        auto& run = sweep.run;
        auto changed = sweep.changeMask;
        subtractMask (changed, run.noiseMask);
        std::vector<int> doubtful;

        for (const auto& part : findRegions (changed, run.width, run.height))
            for (const int frame : repeatedFrames (sweep.frameImages, part, lookArea (run)))
                if (std::find (doubtful.begin(), doubtful.end(), frame) == doubtful.end())
                    doubtful.push_back (frame);

        std::sort (doubtful.begin(), doubtful.end());

        for (const int frame : doubtful)
            retakeFrame (sweep, frame);
    }

    // The value texts: what the parameter says of each frame's value. A parameter that gives the
    // same text for every value it is asked about may be answering with its current value's text
    // whatever it is asked; the texts it gave while sitting at each value are then the truth.
    juce::StringArray valueTexts (const Sweep& sweep)
    {
        juce::StringArray texts;

        for (int frame = 0; frame < sweep.frameCount; ++frame)
            texts.add (frameText (sweep, frameValue (frame, sweep.frameCount)));

        const bool allAlike = texts.size() > 1
                           && std::all_of (texts.begin(), texts.end(), [&] (const juce::String& text) { return text == texts[0]; });

        if (! allAlike)
            return texts;

        for (int frame = 0; frame < sweep.frameCount; ++frame)
            if (sweep.frameImages.getReference (frame).isValid())
                texts.set (frame, sweep.sittingTexts[frame]);

        return texts;
    }

    // Resets every parameter, waits, and photographs the editor, which should show the base image
    // again. Where this parameter's frames changed the editor and the photograph still does not
    // show the base image there, the editor may still be drawing: it is watched there until it
    // rests. Anything else that differs is none of this parameter's doing.
    juce::Image resetAndPhotograph (Sweep& sweep, WorkKind waitKind)
    {
        auto& run = sweep.run;
        resetParametersToDefaults (run.processor, run.programChange);
        run.view.wait (parameterResetWaitMs, waitKind);
        auto capture = run.view.photograph();

        if (! run.checks.residue || ! sweep.seenVisible)
            return capture;

        auto elsewhere = sweep.changeMask;
        dilateMask (elsewhere, run.width, run.height, residueDilationPasses);

        for (size_t i = 0; i < elsewhere.size(); ++i)
            elsewhere[i] = elsewhere[i] == 0 || run.unsteadyMask[i] != 0 ? 1 : 0;

        const LookArea ownArea { elsewhere, run.width, run.height };

        if (differsOutside (capture, run.baseImage, elsewhere, run.width, run.height, 0))
        {
            const auto look = lookUntilRest (run.view, capture, ownArea, parameterResetWaitMs,
                                             lookLimit (run.pace, parameterResetWaitMs), run.pace, run.checks,
                                             &run.baseImage);
            learn (sweep, look);

            if (look.outcome == LookOutcome::settled)
                capture = look.picture;
        }

        return capture;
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

    Sweep sweep { run, parameter, frameCount, defaultValue, minimumWaitMs };
    sweep.frameImages.resize (frameCount);
    sweep.frameWaits.assign ((size_t) frameCount, 0);
    sweep.sittingTexts.ensureStorageAllocated (frameCount);

    for (int frame = 0; frame < frameCount; ++frame)
        sweep.sittingTexts.add ({});

    sweep.changeMask = makeMask (run.width, run.height);
    sweep.lastCapture = run.baseImage;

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

            if (unconfirmed && run.checks.firstProbes && needsConfirmation (frameValue (frame, frameCount), defaultValue))
                retakeFrame (sweep, frame);
            else
                captureMissingFrame (sweep, frame);
        }

        retakeFramesTakenTooSoon (sweep);

        if (run.checks.repeatedPictures)
            retakeRepeatedFrames (sweep);
    }

    const auto texts = valueTexts (sweep);
    auto residue = resetAndPhotograph (sweep, WorkKind::waits);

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
        const bool skipped = &parameter == run.programChange || askPlugin ([&] {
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
