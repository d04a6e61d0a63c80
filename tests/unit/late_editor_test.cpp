// The probe against simulated editors that repaint late, on a virtual clock. Each row is an editor
// with a way of being late; its truth is the plain probe (no checks) given ten times the waits, by
// which time every one of these editors has drawn every change. The probe with its checks must
// give the truth's controls and lists, and an editor that repaints in time must pay nothing for
// them. Then each check is left out in turn: some row must go wrong without it.

#include "discovery/calibration.h"
#include "discovery/probe.h"
#include "host/plugin_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace brelvana;

namespace
{
    constexpr int editorWidth = 160;
    constexpr int editorHeight = 96;

    struct Change
    {
        int time;
        float value;
    };

    enum class Widget { bar, lamp, none };

    struct SimParameter
    {
        const char* name;
        bool isBool;
        float defaultValue;
        Widget widget;
        // Where its picture is drawn, in two parts: the second below the first, or far away.
        juce::Rectangle<int> first;
        juce::Rectangle<int> second;
    };

    // The plug-in side: parameters, and every change each was given, with its virtual time.
    class SimPlugin final : public juce::AudioProcessor, private juce::AudioProcessorParameter::Listener
    {
    public:
        SimPlugin (const std::vector<SimParameter>& simParameters, const int& clockRef)
            : clock (clockRef), layout (simParameters)
        {
            for (const auto& p : simParameters)
            {
                juce::AudioProcessorParameter* parameter;

                if (p.isBool)
                    parameter = new juce::AudioParameterBool (juce::ParameterID { p.name, 1 }, p.name, p.defaultValue > 0.5f);
                else
                    parameter = new juce::AudioParameterFloat (juce::ParameterID { p.name, 1 }, p.name,
                                                               juce::NormalisableRange<float> (0.0f, 1.0f), p.defaultValue);
                addParameter (parameter);
                history.push_back ({ { -1000000, parameter->getValue() } });
                parameter->addListener (this);
            }
        }

        ~SimPlugin() override
        {
            for (auto* parameter : getParameters())
                parameter->removeListener (this);
        }

        float valueAt (int parameter, int time) const
        {
            float value = history[(size_t) parameter].front().value;

            for (const auto& change : history[(size_t) parameter])
                if (change.time <= time)
                    value = change.value;

            return value;
        }

        const int& clock;
        const std::vector<SimParameter> layout;
        std::vector<std::vector<Change>> history;
        // Every change in order: its parameter and time.
        std::vector<std::pair<int, int>> changes;

        const juce::String getName() const override { return "sim"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        bool hasEditor() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    private:
        void parameterValueChanged (int index, float value) override
        {
            history[(size_t) index].push_back ({ clock, value });
            changes.push_back ({ index, clock });
        }

        void parameterGestureChanged (int, bool) override {}
    };

    // How an editor follows its parameters: the value each part of a parameter's picture shows at a
    // time, given the plug-in's history.
    using Shown = std::function<float (const SimPlugin&, int parameter, int part, int time)>;

    Shown laggingBy (int ms)
    {
        return [ms] (const SimPlugin& plugin, int parameter, int, int time) { return plugin.valueAt (parameter, time - ms); };
    }

    // The whole editor stops drawing for a while, from the moment of the given change on (counted over
    // every change of the run, from 0): a change falling into the stall shows when it ends. Only the
    // parts listed stall.
    Shown stallingAt (int changeIndex, int stallMs, std::vector<int> parts = { 0, 1 })
    {
        return [=] (const SimPlugin& plugin, int parameter, int part, int time) {
            int shownFrom = time - 20;

            if ((size_t) changeIndex < plugin.changes.size()
                && std::find (parts.begin(), parts.end(), part) != parts.end())
            {
                const int start = plugin.changes[(size_t) changeIndex].second;

                // What was set before the stall ends is shown only when it ends.
                if (time >= start && time < start + stallMs)
                    shownFrom = std::min (shownFrom, start - 1);
            }

            return plugin.valueAt (parameter, shownFrom);
        };
    }

    // A change that comes after idleMs without any change is shown lateMs after it; others in 20 ms.
    Shown lateAfterIdle (int idleMs, int lateMs)
    {
        return [=] (const SimPlugin& plugin, int parameter, int, int time) {
            float value = plugin.history[(size_t) parameter].front().value;
            int previous = -1000000;

            for (const auto& change : plugin.changes)
            {
                const int delay = change.second - previous >= idleMs ? lateMs : 20;
                previous = change.second;

                if (change.first == parameter && change.second + delay <= time)
                    value = plugin.valueAt (parameter, change.second);
            }

            return value;
        };
    }

    // The framework's generic editor: each parameter has a timer of its own that looks at the value,
    // every 20 ms after it saw a change, slowing by 10 ms a look while nothing changes, down to
    // every 250 ms; what it sees is drawn at once.
    Shown polling()
    {
        return [] (const SimPlugin& plugin, int parameter, int, int time) {
            float shownValue = plugin.history[(size_t) parameter].front().value;
            int interval = 100;

            for (int look = interval; look <= time; look += interval)
            {
                const float value = plugin.valueAt (parameter, look);

                if (value != shownValue)
                {
                    shownValue = value;
                    interval = 20;
                }
                else
                {
                    interval = std::min (250, interval + 10);
                }
            }

            return shownValue;
        };
    }

    // Every change fades in over fadeMs, a step every 20 ms.
    Shown fadingOver (int fadeMs)
    {
        return [fadeMs] (const SimPlugin& plugin, int parameter, int, int time) {
            const auto& changes = plugin.history[(size_t) parameter];
            float shownValue = changes.front().value;

            for (size_t i = 1; i < changes.size() && changes[i].time <= time; ++i)
            {
                const int end = i + 1 < changes.size() ? std::min (time, changes[i + 1].time) : time;
                const float progress = std::min (1.0f, (float) ((end - changes[i].time) / 20 * 20) / (float) fadeMs);
                shownValue += (changes[i].value - shownValue) * progress;
            }

            return shownValue;
        };
    }

    // The first part of a change is drawn after firstMs, the second after secondMs.
    Shown drawnInParts (int firstMs, int secondMs)
    {
        return [=] (const SimPlugin& plugin, int parameter, int part, int time) {
            return plugin.valueAt (parameter, time - (part == 0 ? firstMs : secondMs));
        };
    }

    // Something that lights every periodMs for durationMs, from the first change of the run on.
    struct Flash
    {
        int periodMs = 0;
        int phaseMs = 0;
        int durationMs = 100;
        juce::Rectangle<int> area { 130, 70, 20, 14 };
    };

    struct Row
    {
        const char* name;
        std::vector<SimParameter> parameters;
        Shown shown;
        Flash flash {};
        int frames = 6;
    };

    bool flashing (const Row& row, const SimPlugin& plugin, int time)
    {
        if (row.flash.periodMs <= 0 || plugin.changes.empty())
            return false;

        const int since = time - plugin.changes.front().second - row.flash.phaseMs;
        return since >= 0 && since % row.flash.periodMs < row.flash.durationMs;
    }

    juce::Image render (const Row& row, const SimPlugin& plugin, int time)
    {
        juce::Image picture (juce::Image::RGB, editorWidth, editorHeight, true);
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff303030));

        for (int p = 0; p < (int) row.parameters.size(); ++p)
        {
            const auto& parameter = row.parameters[(size_t) p];

            if (parameter.widget == Widget::none)
                continue;

            for (int part = 0; part < 2; ++part)
            {
                const float value = row.shown (plugin, p, part, time);
                const auto colour = parameter.widget == Widget::lamp
                                        ? (value > 0.5f ? juce::Colour (0xffe0c040) : juce::Colour (0xff505050))
                                        : juce::Colour::fromRGB ((juce::uint8) (40 + 180 * value), (juce::uint8) (200 - 150 * value), 90);
                g.setColour (colour);
                g.fillRect (part == 0 ? parameter.first : parameter.second);
            }
        }

        if (flashing (row, plugin, time))
        {
            g.setColour (juce::Colours::white);
            g.fillRect (row.flash.area);
        }

        return picture;
    }

    struct Result
    {
        // Photographs of looks, not of the plain probe, that caught the flash.
        int flashesSeenByLooks = 0;
        juce::String controls;
        juce::StringArray noButtonNames;
        juce::StringArray rejectedNames;
        int probingMs = 0;

        juce::String describe() const
        {
            return "controls " + controls + "\nsans bouton: " + noButtonNames.joinIntoString (", ")
                 + "\necartes: " + rejectedNames.joinIntoString (", ");
        }
    };

    // Runs the probe's stages on a simulated editor: the waits before the base image, calibration,
    // the probe; every wait waitFactor times as long.
    Result probeSimulated (const Row& row, const LateRepaintChecks& checks, int waitFactor)
    {
        int clock = 0;
        SimPlugin plugin (row.parameters, clock);
        Result result;
        WorkKind lastWait = WorkKind::waits;
        const EditorView view { [&] {
                                    if (lastWait == WorkKind::lateRepaints && flashing (row, plugin, clock))
                                        ++result.flashesSeenByLooks;

                                    return render (row, plugin, clock);
                                },
                                [&] (int ms, WorkKind kind) {
                                    clock += ms * waitFactor;
                                    lastWait = kind;
                                } };

        view.wait (editorOpenWaitMs + firstResetWaitMs, WorkKind::waits);
        juce::Image baseImage;
        ChangeMask noiseMask;
        EXPECT_EQ (calibrateNoise (view, baseImage, noiseMask), CalibrationOutcome::ready);

        juce::Array<juce::var> controlList;
        ProbeRun run { plugin, {}, view, baseImage, editorWidth, editorHeight, noiseMask, row.frames,
                       result.noButtonNames, result.rejectedNames, controlList, nullptr };
        run.checks = checks;
        const int started = clock;
        probeAllParameters (run);
        result.probingMs = clock - started;
        result.controls = juce::JSON::toString (juce::var (controlList), true);
        return result;
    }

    LateRepaintChecks noChecks()
    {
        LateRepaintChecks checks;

        for (auto* check : { &checks.staleFrames, &checks.firstProbes, &checks.repeatedPictures, &checks.residue,
                             &checks.hiddenParameters, &checks.replaceOnlyAfterMoving, &checks.restMeansNoChange,
                             &checks.waitForLateEditor })
            *check = false;

        return checks;
    }

    SimParameter bar (const char* name, float defaultValue, int column, int row = 0)
    {
        const juce::Rectangle<int> first (8 + column * 38, 8 + row * 40, 26, 10);
        return { name, false, defaultValue, Widget::bar, first, first.translated (0, 10) };
    }

    SimParameter hidden (const char* name, float defaultValue)
    {
        return { name, false, defaultValue, Widget::none, {}, {} };
    }

    std::vector<Row> rows()
    {
        std::vector<SimParameter> threeBars { bar ("Level", 0.5f, 0), bar ("Depth", 0.2f, 1), bar ("Tilt", 0.0f, 2) };

        auto withHidden = threeBars;
        for (const auto* name : { "H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8" })
            withHidden.push_back (hidden (name, 0.3f));

        auto withActive = threeBars;
        withActive.push_back ({ "Active", true, 1.0f, Widget::lamp, { 130, 8, 16, 10 }, { 130, 18, 16, 10 } });

        SimParameter lamp { "Lamp", false, 0.25f, Widget::lamp, { 20, 20, 20, 10 }, { 20, 30, 20, 10 } };
        // A knob and its value text, drawn apart: the text keeps up, the knob stalls.
        SimParameter knob { "Knob", false, 0.0f, Widget::bar, { 10, 10, 24, 12 }, { 110, 70, 24, 12 } };

        return {
            { "in time", withActive, laggingBy (20) },
            { "late once after it has been idle", threeBars, lateAfterIdle (1000, 300) },
            { "steadily one value behind", threeBars, laggingBy (230) },
            { "misses a value", withActive, polling() },
            { "a periodic flash outside the learned noise", withHidden, laggingBy (20), { 3100, 2000 } },
            { "a fade below the tolerance", threeBars, fadingOver (300) },
            { "shows nothing", withHidden, laggingBy (20) },
            { "half drawn at 140 ms", threeBars, drawnInParts (60, 230) },
            { "a lamp with one hiccup", { lamp }, stallingAt (3, 700) },
            { "late once in a sweep", threeBars, stallingAt (4, 180) },
            { "one frame shows a non-neighbouring value", { knob }, stallingAt (2, 300, { 0 }) },
        };
    }

    struct RowOutcome
    {
        juce::String name;
        bool right;
        juce::String difference;
        int flashesSeenByLooks;
    };

    std::vector<RowOutcome> runRows (const LateRepaintChecks& checks)
    {
        std::vector<RowOutcome> outcomes;

        for (const auto& row : rows())
        {
            const auto truth = probeSimulated (row, noChecks(), 10);
            const auto probed = probeSimulated (row, checks, 1);
            const bool right = truth.describe() == probed.describe();
            outcomes.push_back ({ row.name, right, right ? juce::String() : "truth:\n" + truth.describe() + "\nprobed:\n" + probed.describe(),
                                  probed.flashesSeenByLooks });
        }

        return outcomes;
    }
}

TEST (LateEditors, EveryRowGivesItsTruth)
{
    for (const auto& outcome : runRows (LateRepaintChecks {}))
    {
        EXPECT_TRUE (outcome.right) << outcome.name << "\n" << outcome.difference;

        // The flash falls between the plain probe's photographs; the row is there for the looks.
        if (outcome.name.startsWith ("a periodic flash"))
            EXPECT_GT (outcome.flashesSeenByLooks, 0);
    }
}

TEST (LateEditors, AnEditorInTimePaysNothingAndHiddenParametersOneLook)
{
    const auto allRows = rows();

    for (const auto* name : { "in time", "shows nothing" })
    {
        const auto& row = *std::find_if (allRows.begin(), allRows.end(), [&] (const Row& r) { return juce::String (r.name) == name; });
        const auto plain = probeSimulated (row, noChecks(), 1);
        const auto checked = probeSimulated (row, LateRepaintChecks {}, 1);
        const int extra = checked.probingMs - plain.probingMs;

        EXPECT_EQ (checked.describe(), plain.describe()) << name;

        if (juce::String (name) == "in time")
            EXPECT_EQ (extra, 0);
        else
            EXPECT_EQ (extra, frameWaitMs) << "one look at all the parameters that showed nothing";
    }
}

TEST (LateEditors, EveryCheckIsNeededBySomeRow)
{
    const std::pair<const char*, bool LateRepaintChecks::*> checks[] = {
        { "staleFrames", &LateRepaintChecks::staleFrames },
        { "firstProbes", &LateRepaintChecks::firstProbes },
        { "repeatedPictures", &LateRepaintChecks::repeatedPictures },
        { "residue", &LateRepaintChecks::residue },
        { "hiddenParameters", &LateRepaintChecks::hiddenParameters },
        { "replaceOnlyAfterMoving", &LateRepaintChecks::replaceOnlyAfterMoving },
        { "restMeansNoChange", &LateRepaintChecks::restMeansNoChange },
        { "waitForLateEditor", &LateRepaintChecks::waitForLateEditor },
    };

    for (const auto& [name, check] : checks)
    {
        LateRepaintChecks without;
        without.*check = false;
        juce::StringArray failing;

        for (const auto& outcome : runRows (without))
            if (! outcome.right)
                failing.add (outcome.name);

        EXPECT_FALSE (failing.isEmpty()) << "no row needs " << name;
        std::cout << "without " << name << ": " << failing.joinIntoString ("; ") << std::endl;
    }
}



TEST (LatePace, ALatenessNotSeenAgainForThreeSweptParametersIsForgotten)
{
    EditorPace pace;
    pace.lateMs = 300;
    pace.lateSeen = true;

    endParameter (pace, false);
    endParameter (pace, false);
    endParameter (pace, true); // seen late again: the count starts over
    endParameter (pace, false);
    endParameter (pace, false);
    EXPECT_EQ (pace.lateMs, 300);
    EXPECT_EQ (frameWait (pace, LateRepaintChecks {}), 320);

    endParameter (pace, false);
    EXPECT_EQ (pace.lateMs, 0);
    EXPECT_EQ (frameWait (pace, LateRepaintChecks {}), frameWaitMs);
    EXPECT_TRUE (pace.lateSeen) << "looks stay as long as a late editor's";
}
