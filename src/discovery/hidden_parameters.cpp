#include "discovery/hidden_parameters.h"

#include "discovery/sweep.h"

#include "host/plugin_host.h"
#include "support/watchdog.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace brelvana
{

namespace
{
    struct Hidden
    {
        juce::AudioProcessorParameter* parameter;
        float defaultValue;
        // The value of its first photographs farthest from its default.
        float away;
        // Its place in the probed list.
        size_t entry;
    };

    float awayValue (const juce::AudioProcessorParameter& parameter, int framesPerSetting, float defaultValue)
    {
        const int frameCount = chooseFrameCount (parameter.isDiscrete(), parameter.getNumSteps(), framesPerSetting).frameCount;
        float away = frameValue (0, frameCount);

        for (const int frame : firstProbeFrames (frameCount))
            if (std::abs (frameValue (frame, frameCount) - defaultValue) > std::abs (away - defaultValue))
                away = frameValue (frame, frameCount);

        return away;
    }

    // Sets the hidden parameters listed in shown away from their defaults and the others back to
    // theirs, lets the editor follow for waitMs and photographs it.
    juce::Image showOnly (ProbeRun& run, const std::vector<Hidden>& hidden, const std::vector<size_t>& shown, int waitMs)
    {
        askPlugin ([&] {
            for (size_t i = 0; i < hidden.size(); ++i)
            {
                const bool away = std::find (shown.begin(), shown.end(), i) != shown.end();
                const float value = away ? hidden[i].away : hidden[i].defaultValue;

                if (hidden[i].parameter->getValue() != value)
                    hidden[i].parameter->setValueNotifyingHost (value);
            }
        });

        run.view.wait (waitMs, WorkKind::lateRepaints);
        return run.view.photograph();
    }

    bool showsSomething (const ProbeRun& run, const juce::Image& picture)
    {
        return differsOutside (picture, run.baseImage, run.noiseMask, run.width, run.height);
    }

    // Narrows a group whose parameters, set away together, made the editor show something, down to
    // the single parameters that still do it alone. Each half is set anew and photographed anew, so
    // something that comes and goes on its own (a flash the noise was never shown) is not followed
    // far; and a parameter found is swept anew, where such a thing ends in the noise.
    void narrow (ProbeRun& run, const std::vector<Hidden>& hidden, const std::vector<size_t>& group, int waitMs,
                 std::vector<size_t>& found)
    {
        if (group.size() == 1)
        {
            found.push_back (group[0]);
            return;
        }

        const auto middle = group.begin() + (std::ptrdiff_t) (group.size() / 2);

        for (const auto& half : { std::vector<size_t> (group.begin(), middle), std::vector<size_t> (middle, group.end()) })
        {
            // Each step keeps the reset's wait at the end in reserve.
            if (! checksAfford (run, waitMs + parameterResetWaitMs))
                return;

            if (showsSomething (run, showOnly (run, hidden, half, waitMs)))
                narrow (run, hidden, half, waitMs, found);
        }
    }
}

void lookAgainAtHiddenParameters (ProbeRun& run, std::vector<ProbedParameter>& probed)
{
    std::vector<Hidden> hidden;

    for (size_t i = 0; i < probed.size(); ++i)
    {
        if (! probed[i].outcome.showedNothing)
            continue;

        auto& parameter = *probed[i].parameter;
        const float defaultValue = askPlugin ([&] { return parameter.getDefaultValue(); });
        const float away = askPlugin ([&] { return awayValue (parameter, run.framesPerSetting, defaultValue); });
        hidden.push_back ({ &parameter, defaultValue, away, i });
    }

    if (hidden.empty())
        return;

    // An editor never seen late is given the wait of any photograph; one seen late at any time in
    // the run, as long as it was ever seen late.
    const int waitMs = std::max (frameWaitMs, run.pace.longestLateMs + lookStepMs);

    // The photograph of them all, and the reset with its wait at the end.
    if (! checksAfford (run, waitMs + queueDrainMs))
        return;

    ++run.extras.hiddenParameterLooks;
    std::vector<size_t> all (hidden.size());
    std::iota (all.begin(), all.end(), (size_t) 0);
    std::vector<size_t> found;

    if (showsSomething (run, showOnly (run, hidden, all, waitMs)))
        narrow (run, hidden, all, waitMs, found);

    for (const auto index : found)
    {
        auto& entry = probed[hidden[index].entry];
        const int frameCount = askPlugin ([&] {
            return chooseFrameCount (entry.parameter->isDiscrete(), entry.parameter->getNumSteps(), run.framesPerSetting).frameCount;
        });

        // Swept anew, every photograph taken once the editor has had the time to draw everything:
        // no earlier photograph of it says what it shows.
        // With room for one part to hold still: something that began to flash after the
        // calibration may be caught at the end of the run too.
        if (! checksAfford (run, waitMs + frameCount * certainRestMs + parameterResetWaitMs + queueDrainMs + flashHoldMs + restMs))
            break;

        ++run.extras.hiddenParameterSweeps;
        // Every sweep starts from the editor at rest. Its photographs need no late-repaint checks,
        // and none spends what the sweep has been given; its parts are still confirmed.
        showOnly (run, hidden, {}, waitMs);
        const auto checks = run.checks;
        run.checks = LateRepaintChecks::none();
        run.checks.confirmParts = checks.confirmParts;
        // Its reset, and the last one, are waited for whatever a confirmation spends.
        run.budget.reservedMs = parameterResetWaitMs + queueDrainMs;
        entry.outcome = sweepParameter (run, *entry.parameter, entry.outcome.name, certainRestMs);
        run.budget.reservedMs = 0;
        run.checks = checks;
    }

    resetParametersToDefaults (run.processor, run.programChanges);
    // What the editor queued on the way back runs while the editor is still there. No photograph
    // follows, so the queue needs only to be emptied, not the editor to be drawn.
    run.view.wait (queueDrainMs, WorkKind::lateRepaints);
}

} // namespace brelvana
