#include "discovery/sweep.h"

#include "capture/regions.h"
#include "host/plugin_host.h"
#include "support/watchdog.h"

#include <algorithm>
#include <map>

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

    // The pixels a look at this parameter watches: those its frames changed and their
    // surroundings, less what is unsteady anyway. Something that flashes elsewhere in the editor
    // teaches nothing about how late the parameter is drawn.
    ChangeMask ignoredOutsideOwnPixels (const Sweep& sweep)
    {
        const auto& run = sweep.run;
        auto ignored = sweep.frames.changeMask;
        dilateMask (ignored, run.width, run.height, residueDilationPasses);

        for (size_t i = 0; i < ignored.size(); ++i)
            ignored[i] = ignored[i] == 0 || run.unsteadyMask[i] != 0 ? 1 : 0;

        return ignored;
    }

    void learn (Sweep& sweep, const Look& look)
    {
        learnFrom (look, sweep.run.pace);
        sweep.seenLate = sweep.seenLate || look.outcome == LookOutcome::settled;
    }

    // A look within what is left of the checks' budget. One that the budget cuts short ends the
    // checks, and proves nothing: it counts as a look that gave up.
    Look look (ProbeRun& run, const juce::Image& before, const LookArea& area, int sinceMs, int untilMs,
               int movingUntilMs, const juce::Image* expected = nullptr)
    {
        auto seen = lookUntilRest (run.view, before, area, sinceMs, untilMs, movingUntilMs, run.checks,
                                   budgetLeft (run.budget), expected);

        if (seen.cutShort)
        {
            checksAfford (run, lookStepMs + budgetLeft (run.budget));
            seen.outcome = LookOutcome::restless;
        }

        return seen;
    }

    juce::String frameText (const Sweep& sweep, float value)
    {
        return askPlugin ([&] {
            return valueText (sweep.parameter.getText (value, parameterTextLength), sweep.parameter.getLabel());
        });
    }

    enum class Purpose
    {
        // A photograph of the sweep: in a parameter's first sweep the fixed wait is the run's own,
        // and a stale picture is looked at again.
        sweep,
        // A photograph a check takes again: all of its wait is the checks'.
        retake,
    };

    struct Photograph
    {
        juce::Image picture;
        int waitedMs;
        // How long the editor was seen to hold the picture exactly; 0 for a single photograph.
        int heldMs = 0;
    };

    void notePhotograph (Sweep& sweep, int frame, const juce::Image& picture)
    {
        sweep.last.precedingFrame = sweep.last.frame;
        sweep.last.frame = frame;
        sweep.last.picture = picture;
        ++sweep.last.count;
    }

    // Sets the frame's value, lets the editor follow and photographs it. A sweep photograph exactly
    // like the picture before the change, of a parameter that has shown itself, is looked at
    // again: the editor may not have drawn the change yet.
    Photograph photographFrame (Sweep& sweep, int frame, Purpose purpose)
    {
        auto& run = sweep.run;
        const float value = frameValue (frame, sweep.frameCount);
        askPlugin ([&] { sweep.parameter.setValueNotifyingHost (value); });

        const int fixedPart = purpose == Purpose::sweep && sweep.minimumWaitMs == 0 ? frameWaitMs : 0;
        int waited = std::max (frameWait (run.pace, run.checks), sweep.minimumWaitMs);

        // What a late editor is given beyond the fixed wait comes from the checks' budget.
        if (waited > fixedPart && fixedPart > 0 && ! checksAfford (run, waited - fixedPart))
            waited = fixedPart;

        if (fixedPart > 0)
            run.view.wait (fixedPart, WorkKind::waits);

        if (waited > fixedPart)
            run.view.wait (waited - fixedPart, WorkKind::lateRepaints);

        auto capture = run.view.photograph();
        const auto before = sweep.last.picture;
        notePhotograph (sweep, frame, capture);

        if (purpose == Purpose::sweep && run.checks.staleFrames && sweep.seenVisible
            && (knownLate (run.pace) || ! sweep.stillPicturesSeen))
        {
            const auto ignored = ignoredOutsideOwnPixels (sweep);
            const LookArea own { ignored, run.width, run.height };
            // The run's first such look waits until the editor has drawn everything: an editor
            // late by more than a glance shows it there once, and is waited for from then on.
            const int until = run.pace.glanced ? lookLimit (run.pace, waited) : certainRestMs + restMs;
            const int movingUntil = movingLookLimit (run.pace, waited);

            if (! differsOutside (capture, before, ignored, run.width, run.height, 0)
                && checksAfford (run, lookStepMs))
            {
                ++run.extras.staleLooks;
                const bool glance = run.pace.glanced;
                const auto seen = look (run, capture, glance ? own : lookArea (run), waited, until, movingUntil);
                run.pace.glanced = true;
                learn (sweep, seen);

                // The long look also learns from an editor that drew values still on the way and
                // came back to this one: it drew them that late.
                if (! glance && seen.outcome == LookOutcome::returned)
                {
                    auto drawn = seen;
                    drawn.outcome = LookOutcome::settled;
                    learn (sweep, drawn);
                }
                sweep.stillPicturesSeen = sweep.stillPicturesSeen || seen.outcome == LookOutcome::unmoved;

                if (seen.outcome == LookOutcome::settled)
                {
                    capture = seen.picture;
                    ++run.extras.replacedFrames;
                }

                sweep.last.picture = seen.outcome == LookOutcome::unmoved ? capture : seen.picture;
            }
        }

        sweep.frames.sittingTexts.set (frame, frameText (sweep, value));
        return { capture, waited };
    }

    void keepFrame (Sweep& sweep, int frame, const Photograph& photograph)
    {
        auto& run = sweep.run;
        auto& frames = sweep.frames;
        frames.replaced = frames.replaced || frames.images.getReference (frame).isValid();
        frames.images.getReference (frame) = photograph.picture;
        frames.waits[(size_t) frame] = photograph.waitedMs;
        frames.preceding[(size_t) frame] = sweep.last.precedingFrame;
        frames.photographNumbers[(size_t) frame] = sweep.last.count;
        frames.heldMs[(size_t) frame] = photograph.heldMs;
        accumulateChanges (run.baseImage, photograph.picture, frames.changeMask);

        if (! sweep.seenVisible)
            sweep.seenVisible = hasChangeOutsideNoise (frames.changeMask, run.noiseMask);
    }

    // The changed areas of the kept frames, less the noise.
    std::vector<juce::Rectangle<int>> partsSoFar (const Sweep& sweep)
    {
        auto changed = sweep.frames.changeMask;
        subtractMask (changed, sweep.run.noiseMask);
        return findRegions (changed, sweep.run.width, sweep.run.height);
    }
}

bool checksAfford (ProbeRun& run, int costMs)
{
    const bool wasSpent = run.budget.spent;

    if (affords (run.budget, costMs))
        return true;

    if (! wasSpent)
    {

        // The rest of the run is the plain series of photographs.
        run.checks = LateRepaintChecks::none();

        if (run.budgetSpent != nullptr)
            run.budgetSpent();
    }

    return false;
}

Sweep startSweep (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frameCount, float defaultValue,
                  int minimumWaitMs)
{
    Sweep sweep { run, parameter, frameCount, defaultValue, minimumWaitMs };
    auto& frames = sweep.frames;
    frames.images.resize (frameCount);
    frames.waits.assign ((size_t) frameCount, 0);
    frames.preceding.assign ((size_t) frameCount, -1);
    frames.photographNumbers.assign ((size_t) frameCount, -1);
    frames.heldMs.assign ((size_t) frameCount, 0);

    for (int frame = 0; frame < frameCount; ++frame)
        frames.sittingTexts.add ({});

    frames.changeMask = makeMask (run.width, run.height);
    sweep.last.picture = run.baseImage;
    return sweep;
}

void captureMissingFrame (Sweep& sweep, int frame)
{
    if (sweep.frames.images.getReference (frame).isValid())
        return;

    const bool seenBefore = sweep.seenVisible;
    keepFrame (sweep, frame, photographFrame (sweep, frame, Purpose::sweep));

    if (! seenBefore && ! sweep.seenVisible)
        sweep.unconfirmedFrames.push_back (frame);
}

void retakeFrame (Sweep& sweep, int frame)
{
    auto& run = sweep.run;
    const int wait = std::max (frameWait (run.pace, run.checks), sweep.minimumWaitMs);

    if (! checksAfford (run, wait))
        return;

    const auto kept = sweep.frames.images.getReference (frame);
    auto photograph = photographFrame (sweep, frame, Purpose::retake);

    if (! differsAtAll (run, photograph.picture, kept))
        return;

    if (run.checks.replaceOnlyAfterMoving)
    {
        // The new picture differs from the kept one: one of the two was taken before the editor
        // had drawn everything. It is kept only if the editor holds it, or rests at another one,
        // once it has had the time to draw everything, anywhere in the editor.
        const auto seen = look (run, photograph.picture, lookArea (run), photograph.waitedMs,
                                std::max (photograph.waitedMs, certainRestMs), movingLookLimit (run.pace, photograph.waitedMs));
        learn (sweep, seen);

        // Back at the new picture and resting there once the editor had drawn everything, as
        // good as never moving from it: a drawing queued before the retake passed over it.
        if (seen.outcome == LookOutcome::settled)
            photograph.picture = seen.picture;
        else if (seen.outcome != LookOutcome::unmoved && seen.outcome != LookOutcome::returned)
            return;

        photograph.heldMs = seen.endMs - (seen.outcome == LookOutcome::unmoved ? photograph.waitedMs : seen.lastChangeMs);

        sweep.last.picture = photograph.picture;

        if (! differsAtAll (run, photograph.picture, kept))
            return;
    }

    ++run.extras.replacedFrames;
    keepFrame (sweep, frame, photograph);
}

bool retakeFramesTakenTooSoon (Sweep& sweep)
{
    auto& run = sweep.run;

    if (! run.checks.waitForLateEditor)
        return false;

    bool retaken = false;

    for (int frame = 0; frame < sweep.frameCount; ++frame)
    {
        if (! sweep.frames.images.getReference (frame).isValid()
            || sweep.frames.waits[(size_t) frame] >= std::max (frameWait (run.pace, run.checks), sweep.minimumWaitMs))
            continue;

        ++run.extras.retakes;
        retakeFrame (sweep, frame);
        retaken = true;
    }

    return retaken;
}

void retakeRepeatedFrames (Sweep& sweep)
{
    auto& run = sweep.run;
    std::vector<int> doubtful;

    const auto add = [&] (int frame) {
        if (std::find (doubtful.begin(), doubtful.end(), frame) == doubtful.end())
            doubtful.push_back (frame);
    };

    for (const auto& part : partsSoFar (sweep))
    {
        for (const int frame : repeatedFrames (sweep.frames.images, sweep.frames.preceding, part, lookArea (run)))
            add (frame);

        for (const int frame : framesLikeANeighbour (sweep.frames.images, sweep.frames.sittingTexts, part, lookArea (run)))
            add (frame);
    }

    std::sort (doubtful.begin(), doubtful.end());

    for (const int frame : doubtful)
    {
        ++run.extras.retakes;
        retakeFrame (sweep, frame);
    }
}

namespace
{
    // The kept frames in the order they were photographed.
    std::vector<int> framesInPhotographOrder (const SweepFrames& frames)
    {
        std::vector<int> order;

        for (int frame = 0; frame < (int) frames.photographNumbers.size(); ++frame)
            if (frames.photographNumbers[(size_t) frame] >= 0)
                order.push_back (frame);

        std::sort (order.begin(), order.end(), [&] (int a, int b) {
            return frames.photographNumbers[(size_t) a] < frames.photographNumbers[(size_t) b];
        });

        return order;
    }

    bool touchesMask (const ChangeMask& mask, int width, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (mask[(size_t) y * (size_t) width + (size_t) x] != 0)
                    return true;

        return false;
    }
}

void retakeFramesShowingThePreviousParameter (Sweep& sweep)
{
    auto& run = sweep.run;

    if (! run.checks.residue || run.previousDrawnOut || run.previousChanges.size() != sweep.frames.changeMask.size())
        return;

    // The frames photographed within latestDrawMs of the previous parameter's reset, its last
    // change, counting only the waits before them: any look between them makes the count fall
    // short, never long.
    std::vector<int> early;
    int elapsedMs = parameterResetWaitMs;

    for (const int frame : framesInPhotographOrder (sweep.frames))
    {
        elapsedMs += sweep.frames.waits[(size_t) frame];

        if (elapsedMs > latestDrawMs)
            break;

        early.push_back (frame);
    }

    std::vector<int> doubtful;

    for (const auto& part : partsSoFar (sweep))
    {
        if (! touchesMask (run.previousChanges, run.width, part))
            continue;

        std::vector<int> lit;

        for (int frame = 0; frame < sweep.frameCount; ++frame)
        {
            const auto& image = sweep.frames.images.getReference (frame);

            if (image.isValid() && differsInPart (image, run.baseImage, part, lookArea (run), colourTolerance))
                lit.push_back (frame);
        }

        const auto isEarly = [&] (int frame) { return std::find (early.begin(), early.end(), frame) != early.end(); };

        if (lit.empty() || ! std::all_of (lit.begin(), lit.end(), isEarly))
            continue;

        for (const int frame : lit)
            if (std::find (doubtful.begin(), doubtful.end(), frame) == doubtful.end())
                doubtful.push_back (frame);
    }

    std::sort (doubtful.begin(), doubtful.end());

    for (const int frame : doubtful)
    {
        ++run.extras.retakes;
        retakeFrame (sweep, frame);
    }
}

namespace
{
    enum class PartWatch { holds, movesByItself, unlitAtRest, undecided, cutShort };

    // The parameter's own pixels besides the part watched, which may flash by itself.
    ChangeMask ignoredOutsideOwnPixelsBesides (const Sweep& sweep, juce::Rectangle<int> part)
    {
        auto ignored = ignoredOutsideOwnPixels (sweep);
        fillRegion (ignored, sweep.run.width, part);
        return ignored;
    }

    // Watches one part with the parameter at a value set sinceMs ago: it holds when it differs
    // from the resting editor and keeps one picture for flashHoldMs, longer than anything that
    // lights by itself stays lit. Once the editor has had the time to draw everything, a part that
    // changes, or that is back to the resting picture, moves by itself. Without set, the watch
    // ends as soon as the part is unlit or changes.
    // lastMoveMs: the latest the editor was seen to change in the parameter's own pixels, counted
    // from the change; 0 when it never was. The part counts until it has been seen unlit: a
    // widget's part drawn late goes out late, where a flash that comes and goes once the part is
    // out teaches nothing of the editor's pace.
    PartWatch watchPart (Sweep& sweep, juce::Rectangle<int> part, juce::Image picture, int sinceMs, bool set,
                         int& lastMoveMs)
    {
        const auto ownPixels = ignoredOutsideOwnPixelsBesides (sweep, part);
        auto& run = sweep.run;
        const auto area = lookArea (run);
        lastMoveMs = 0;
        const int limit = set ? certainRestMs + flashHoldMs : sinceMs + flashHoldMs;
        int litSince = -1;
        int unlitSince = -1;
        bool partSeenUnlit = false;
        juce::Image held;

        for (int elapsed = sinceMs;; elapsed += lookStepMs)
        {
            const bool atRest = set && elapsed > certainRestMs;

            if (differsInPart (picture, run.baseImage, part, area, colourTolerance))
            {
                if (litSince < 0 || ! sameInPart (picture, held, part, area))
                {
                    if (litSince >= 0 && atRest)
                        return PartWatch::movesByItself;

                    if (litSince >= 0 && ! set)
                        return PartWatch::undecided;

                    litSince = elapsed;
                    held = picture;
                }

                unlitSince = -1;

                if (elapsed - litSince >= flashHoldMs)
                    return PartWatch::holds;
            }
            else
            {
                partSeenUnlit = true;

                if (! set)
                    return PartWatch::undecided;

                if (litSince >= 0 && atRest)
                    return PartWatch::movesByItself;

                litSince = -1;
                unlitSince = unlitSince < 0 ? elapsed : unlitSince;

                // The resting picture, at rest, at a value it was photographed lit at.
                if (elapsed >= certainRestMs && elapsed - std::max (unlitSince, certainRestMs) >= restMs)
                    return PartWatch::unlitAtRest;
            }

            // A part lit at rest is watched on until it holds or goes out, whatever the limit.
            if (elapsed >= limit && ! (atRest && litSince >= 0))
                return PartWatch::undecided;

            if (! checksAfford (run, lookStepMs))
                return PartWatch::cutShort;

            run.view.wait (lookStepMs, WorkKind::lateRepaints);
            const auto before = picture;
            picture = run.view.photograph();
            sweep.last.picture = picture;

            if (differsOutside (picture, before, ownPixels, run.width, run.height, 0)
                || (! partSeenUnlit && ! sameInPart (picture, before, part, area)))
                lastMoveMs = elapsed + lookStepMs;
        }
    }

    // Watches the parts not watched yet; gives the frames lit in the parts that moved by
    // themselves.
    std::vector<int> watchNewParts (Sweep& sweep)
    {
        auto& run = sweep.run;
        auto& frames = sweep.frames;

        const auto photographOrder = framesInPhotographOrder (frames);

        std::vector<int> droppedFrames;
        const auto parts = partsSoFar (sweep);

        // One part that covers more of the editor than a control may makes the parameter one that
        // redraws too much, whatever the other parts are: none of them is worth a watch.
        if (std::any_of (parts.begin(), parts.end(), [&] (juce::Rectangle<int> part) {
                return classifyRegions ({ part }, run.width, run.height) == Classification::rejected;
            }))
            return droppedFrames;

        for (const auto& part : parts)
        {
            auto& confirmed = sweep.confirmedParts;

            if (std::find (confirmed.begin(), confirmed.end(), part) != confirmed.end())
                continue;

            const auto lit = framesOfOneFlash (frames.images, photographOrder, run.baseImage, part, lookArea (run));

            if (lit.empty())
                continue;

            // A frame whose picture, the part lit in it, the editor was seen to hold for
            // flashHoldMs when it was taken again is proof enough.
            if (std::any_of (lit.begin(), lit.end(), [&] (int frame) { return frames.heldMs[(size_t) frame] >= flashHoldMs; }))
            {
                confirmed.push_back (part);
                continue;
            }

            if (! checksAfford (run, lookStepMs))
                continue;

            confirmed.push_back (part);

            ++run.extras.partConfirmations;
            auto outcome = PartWatch::undecided;

            // The editor shows one of the part's values now: holding still there is enough.
            if (std::find (lit.begin(), lit.end(), sweep.last.frame) != lit.end())
            {
                int lastMoveMs = 0;
                outcome = watchPart (sweep, part, sweep.last.picture, frames.waits[(size_t) sweep.last.frame], false, lastMoveMs);
            }

            // Else values are set again and watched until the editor is at rest: the first photographed
            // of the part's values, and those photographed before it that an editor seen late may still
            // have been drawing then. The default's picture is the resting editor's, and no candidate.
            const auto standsForDefault = [&] (int frame) {
                return frame < 0 || std::abs (frameValue (frame, sweep.frameCount) - sweep.defaultValue) <= resetTolerance;
            };
            std::vector<int> candidates;

            for (const int frame : lit)
                if (! standsForDefault (frame))
                {
                    candidates.push_back (frame);
                    break;
                }

            // Then, nearest first, every value set within latestDrawMs before that photograph, which
            // the editor may still have been drawing: even one never caught late may be, when nothing
            // else of it shows. The waits between set and photograph, summed, tell the time at most;
            // the watches stop at the first value the part lights at.
            // Each of those values showed itself in its own photograph, which differs from the one
            // before it in the parameter's own pixels: none was plainly left undrawn.
            const auto ownPixels = ignoredOutsideOwnPixels (sweep);
            const auto showedItself = [&] (int frame) {
                const int preceding = frames.preceding[(size_t) frame];
                const auto& earlier = preceding >= 0 ? frames.images.getReference (preceding) : run.baseImage;
                return differsOutside (frames.images.getReference (frame), earlier, ownPixels, run.width, run.height, 0);
            };
            int before = lit.front();
            int sinceSetMs = frames.waits[(size_t) before];
            bool everyValueShowedItself = true;

            while (sinceSetMs < latestDrawMs)
            {
                before = frames.preceding[(size_t) before];

                if (before < 0)
                    break;

                sinceSetMs += frames.waits[(size_t) before];
                everyValueShowedItself = everyValueShowedItself && showedItself (before);

                if (! standsForDefault (before) && std::find (candidates.begin(), candidates.end(), before) == candidates.end())
                    candidates.push_back (before);
            }

            // Lit only where the parameter stood at its default, whose picture is the resting editor's:
            // none of the parameter's doing.
            bool unlitEverywhere = true;

            // A part lit now may be a flash under way: it is let go out before a value is set again,
            // so that its going out is not taken for the editor drawing that value. One that holds
            // still for flashHoldMs instead is the editor's drawing.
            if (outcome == PartWatch::undecided && ! candidates.empty()
                && differsInPart (sweep.last.picture, run.baseImage, part, lookArea (run), colourTolerance))
            {
                int lastMoveMs = 0;
                outcome = watchPart (sweep, part, sweep.last.picture, 0, false, lastMoveMs);
            }

            if (outcome == PartWatch::cutShort)
                return droppedFrames;

            for (size_t c = 0; c < candidates.size() && outcome == PartWatch::undecided; ++c)
            {
                const int frame = candidates[c];
                // The watch sees the part light up: no fixed wait before it.
                const int wait = lookStepMs;

                if (! checksAfford (run, wait))
                    return droppedFrames;

                const auto beforeSet = sweep.last.picture;
                askPlugin ([&] { sweep.parameter.setValueNotifyingHost (frameValue (frame, sweep.frameCount)); });
                run.view.wait (wait, WorkKind::lateRepaints);
                const auto picture = run.view.photograph();
                notePhotograph (sweep, frame, picture);
                int lastMoveMs = 0;
                const auto seen = watchPart (sweep, part, picture, wait, true, lastMoveMs);

                if (lastMoveMs == 0 && differsOutside (picture, beforeSet, ignoredOutsideOwnPixelsBesides (sweep, part), run.width, run.height, 0))
                    lastMoveMs = wait;

                if (seen != PartWatch::unlitAtRest)
                {
                    outcome = seen;
                    unlitEverywhere = false;
                }

                // An editor each of whose values set before showed itself in its own photograph, seen
                // to draw the photographed value again and nothing after the fixed wait, drew those
                // values in time too: none of them is still to come. What the run learned of its
                // pace does not enter: a flash caught by a look passes for lateness.
                if (c == 0 && seen == PartWatch::unlitAtRest && everyValueShowedItself && lastMoveMs > 0
                    && lastMoveMs <= frameWaitMs)
                    break;
            }

            // Lit in photographs, and at rest at none of the values they stand for: it lit by itself.
            if (unlitEverywhere && outcome == PartWatch::undecided)
                outcome = PartWatch::movesByItself;

            if (outcome == PartWatch::cutShort)
                return droppedFrames;

            if (outcome == PartWatch::movesByItself)
            {
                ++run.extras.partsDropped;
                fillRegion (run.noiseMask, run.width, part);
                fillRegion (run.unsteadyMask, run.width, part);

                for (const int frame : lit)
                    if (std::find (droppedFrames.begin(), droppedFrames.end(), frame) == droppedFrames.end())
                        droppedFrames.push_back (frame);
            }
        }

        return droppedFrames;
    }
}

void confirmParts (Sweep& sweep)
{
    auto& run = sweep.run;
    const auto droppedFrames = watchNewParts (sweep);

    // A photograph that caught something lighting by itself was taken while the editor was not
    // at rest, and may miss the parameter's own drawing too: it is taken again, and what the new
    // photographs show is watched in turn.
    const int replacedBefore = run.extras.replacedFrames;

    for (const int frame : droppedFrames)
    {
        ++run.extras.retakes;
        retakeFrame (sweep, frame);
    }

    if (run.extras.replacedFrames != replacedBefore)
        watchNewParts (sweep);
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
        if (sweep.frames.images.getReference (frame).isValid())
            texts.set (frame, sweep.frames.sittingTexts[frame]);

    return texts;
}

juce::Image resetAndPhotograph (Sweep& sweep, WorkKind waitKind)
{
    auto& run = sweep.run;
    resetParametersToDefaults (run.processor, run.programChanges);
    run.view.wait (parameterResetWaitMs, waitKind);
    auto capture = run.view.photograph();
    notePhotograph (sweep, -1, capture);
    run.previousDrawnOut = false;

    if (! run.checks.residue || ! sweep.seenVisible)
        return capture;

    // Whatever differs outside this parameter's own pixels is none of its doing.
    const auto elsewhere = ignoredOutsideOwnPixels (sweep);
    const LookArea ownArea { elsewhere, run.width, run.height };

    if (differsOutside (capture, run.baseImage, elsewhere, run.width, run.height, 0))
    {
        // A difference within the colour tolerance may be the editor's own rounding, there for
        // good: until the editor has been seen late, one step shows whether it is still moving.
        const bool plainlyNotBack = differsOutside (capture, run.baseImage, elsewhere, run.width, run.height);
        // One that is plainly not back is waited for until the editor has drawn everything: what
        // it still shows then joins the noise. An editor whose resets were twice seen to leave a
        // picture that stays gets the look of a doubtful photograph.
        const bool waitForAll = plainlyNotBack && run.pace.stayingResidues < residuesSeenToStay;
        const int until = waitForAll ? certainRestMs + restMs
                                     : (knownLate (run.pace) || plainlyNotBack ? lookLimit (run.pace, parameterResetWaitMs)
                                                                               : parameterResetWaitMs + lookStepMs);
        const int movingUntil = movingLookLimit (run.pace, parameterResetWaitMs);

        if (! checksAfford (run, lookStepMs))
            return capture;

        ++run.extras.residueLooks;
        const auto seen = look (run, capture, ownArea, parameterResetWaitMs, until, movingUntil, &run.baseImage);
        learn (sweep, seen);

        if (waitForAll && seen.outcome == LookOutcome::unmoved && ! seen.cutShort)
            ++run.pace.stayingResidues;

        // Held still, or come to rest, once the editor had drawn everything.
        run.previousDrawnOut = ! seen.cutShort && seen.endMs >= certainRestMs
                            && (seen.outcome == LookOutcome::settled || seen.outcome == LookOutcome::unmoved);

        if (seen.outcome == LookOutcome::settled)
            capture = seen.picture;

        sweep.last.picture = capture;
    }

    return capture;
}

} // namespace brelvana
