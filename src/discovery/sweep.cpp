#include "discovery/sweep.h"

#include "capture/regions.h"
#include "host/plugin_host.h"
#include "support/watchdog.h"

#include <algorithm>

namespace brelvana
{

namespace
{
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
        sweep.precedingFrame = sweep.lastFrame;
        sweep.lastFrame = frame;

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
        sweep.precedingFrames[(size_t) frame] = sweep.precedingFrame;
        accumulateChanges (run.baseImage, capture, sweep.changeMask);

        if (! sweep.seenVisible)
            sweep.seenVisible = hasChangeOutsideNoise (sweep.changeMask, run.noiseMask);
    }
}

Sweep startSweep (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frameCount, float defaultValue,
                  int minimumWaitMs)
{
    Sweep sweep { run, parameter, frameCount, defaultValue, minimumWaitMs };
    sweep.frameImages.resize (frameCount);
    sweep.frameWaits.assign ((size_t) frameCount, 0);
    sweep.precedingFrames.assign ((size_t) frameCount, -1);
    sweep.sittingTexts.ensureStorageAllocated (frameCount);

    for (int frame = 0; frame < frameCount; ++frame)
        sweep.sittingTexts.add ({});

    sweep.changeMask = makeMask (run.width, run.height);
    sweep.lastCapture = run.baseImage;
    return sweep;
}

void captureMissingFrame (Sweep& sweep, int frame)
{
    if (sweep.frameImages.getReference (frame).isValid())
        return;

    const bool seenBefore = sweep.seenVisible;
    int waited = 0;
    // The fixed wait is the run's own only in a parameter's first sweep.
    const auto capture = photographFrame (sweep, frame, sweep.minimumWaitMs == 0, waited);
    keepFrame (sweep, frame, capture, waited);

    if (! seenBefore && ! sweep.seenVisible)
        sweep.unconfirmedFrames.push_back (frame);
}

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

void retakeRepeatedFrames (Sweep& sweep)
{
    auto& run = sweep.run;
    auto changed = sweep.changeMask;
    subtractMask (changed, run.noiseMask);
    std::vector<int> doubtful;

    for (const auto& part : findRegions (changed, run.width, run.height))
        for (const int frame : repeatedFrames (sweep.frameImages, sweep.precedingFrames, part, lookArea (run)))
            if (std::find (doubtful.begin(), doubtful.end(), frame) == doubtful.end())
                doubtful.push_back (frame);

    std::sort (doubtful.begin(), doubtful.end());

    for (const int frame : doubtful)
        retakeFrame (sweep, frame);
}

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

juce::Image resetAndPhotograph (Sweep& sweep, WorkKind waitKind)
{
    auto& run = sweep.run;
    resetParametersToDefaults (run.processor, run.programChanges);
    run.view.wait (parameterResetWaitMs, waitKind);
    auto capture = run.view.photograph();
    sweep.lastFrame = -1;

    if (! run.checks.residue || ! sweep.seenVisible)
        return capture;

    // Whatever differs outside this parameter's own pixels is none of its doing.
    auto elsewhere = sweep.changeMask;
    dilateMask (elsewhere, run.width, run.height, residueDilationPasses);

    for (size_t i = 0; i < elsewhere.size(); ++i)
        elsewhere[i] = elsewhere[i] == 0 || run.unsteadyMask[i] != 0 ? 1 : 0;

    const LookArea ownArea { elsewhere, run.width, run.height };

    if (differsOutside (capture, run.baseImage, elsewhere, run.width, run.height, 0))
    {
        // A difference within the colour tolerance may be the editor's own rounding, there for
        // good: until the editor has been seen late, one step shows whether it is still moving.
        const bool plainlyNotBack = differsOutside (capture, run.baseImage, elsewhere, run.width, run.height);
        const int until = run.pace.lateSeen || plainlyNotBack ? lookLimit (run.pace, parameterResetWaitMs)
                                                              : parameterResetWaitMs + lookStepMs;
        const auto look = lookUntilRest (run.view, capture, ownArea, parameterResetWaitMs, until, run.pace,
                                         run.checks, &run.baseImage);
        learn (sweep, look);

        if (look.outcome == LookOutcome::settled)
            capture = look.picture;
    }

    return capture;
}

} // namespace brelvana
