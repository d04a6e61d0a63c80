#include "simulated_editor.h"

#include "capture/regions.h"
#include "discovery/calibration.h"
#include "host/plugin_host.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>
#include <cmath>
#include <map>
#include <sstream>

namespace brelvana::simulated
{

namespace
{
    std::uint64_t mix (std::uint64_t x)
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }

    struct Random
    {
        std::uint64_t state;
        std::uint64_t next() { return state = mix (state); }
        int between (int low, int high) { return low + (int) (next() % (std::uint64_t) (high - low + 1)); }
        bool chance (int percent) { return between (0, 99) < percent; }
    };

    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    // A change of one parameter: its value, when it was set and, per part, when it is drawn.
    struct Change
    {
        int parameter;
        float value;
        int setMs;
        int drawMs[2];
    };

    // The plug-in: parameters that remember every change with its virtual time.
    class SimPlugin;

    class SimParameter final : public juce::AudioProcessorParameter
    {
    public:
        SimParameter (SimPlugin& owner, int index, const SimParameterModel& model)
            : plugin (owner), position (index), spec (model), value (model.defaultValue) {}

        float getValue() const override { return value; }
        void setValue (float newValue) override;
        float getDefaultValue() const override { return spec.defaultValue; }
        juce::String getName (int maximumLength) const override { return juce::String (spec.name).substring (0, maximumLength); }
        juce::String getLabel() const override { return "u"; }
        bool isDiscrete() const override { return spec.steps > 0; }
        bool isAutomatable() const override { return spec.automatable; }
        int getNumSteps() const override { return spec.steps > 0 ? spec.steps : juce::AudioProcessor::getDefaultNumParameterSteps(); }
        float getValueForText (const juce::String& text) const override { return text.getFloatValue() / 100.0f; }

        juce::String getText (float asked, int) const override
        {
            return juce::String (juce::roundToInt ((spec.textFollowsValue ? asked : value) * 100.0f));
        }

        SimPlugin& plugin;
        int position;
        SimParameterModel spec;
        float value;
    };

    class SimPlugin final : public juce::AudioProcessor
    {
    public:
        SimPlugin (const EditorModel& editorModel, const int& clockRef) : model (editorModel), clock (clockRef)
        {
            for (size_t i = 0; i < model.parameters.size(); ++i)
                addParameter (new SimParameter (*this, (int) i, model.parameters[i]));
        }

        void changed (int parameter, float value)
        {
            const auto key = std::make_tuple (parameter, bitsOf (value));
            const int occurrence = occurrences[key]++;
            const std::uint64_t draw = mix (model.seed ^ mix (((std::uint64_t) parameter << 40) ^ ((std::uint64_t) bitsOf (value) << 8)
                                                             ^ (std::uint64_t) occurrence));
            int late = model.lateMs;

            if (model.pace == PaceKind::random)
                late = (int) (draw % (std::uint64_t) (model.lateMs + 1));
            else if (model.pace == PaceKind::stalls)
                late = (int) (draw % 21);

            Change change { parameter, value, clock, { clock + late, clock + std::min (latestDrawMs, late + model.secondPartExtraMs) } };

            // The whole editor stops drawing for a while from this parameter's first change on.
            if (model.pace == PaceKind::stalls && parameter == model.stallParameter && ! stallStarted)
            {
                stallStarted = true;
                stallFrom = clock;
            }

            changes.push_back (change);

            if (stallStarted)
                for (auto& c : changes)
                    for (auto& when : c.drawMs)
                        if (when >= stallFrom && when < stallFrom + model.stallMs)
                            when = stallFrom + model.stallMs;

            if (firstChange.count (parameter) == 0)
                firstChange[parameter] = clock;
        }

        const EditorModel& model;
        const int& clock;
        std::vector<Change> changes;
        std::map<std::tuple<int, std::uint32_t>, int> occurrences;
        std::map<int, int> firstChange;
        bool stallStarted = false;
        int stallFrom = 0;

        const juce::String getName() const override { return "simulated"; }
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
    };

    void SimParameter::setValue (float newValue)
    {
        if (newValue == value)
            return;

        value = newValue;
        plugin.changed (position, newValue);
    }


    void fill (juce::Image::BitmapData& pixels, juce::Rectangle<int> area, juce::uint8 r, juce::uint8 g, juce::uint8 b)
    {
        area = area.getIntersection ({ editorWidth, editorHeight });

        if (area.isEmpty())
            return;

        // One row painted, the others copied from it.
        auto* first = pixels.getPixelPointer (area.getX(), area.getY());

        for (int x = 0; x < area.getWidth(); ++x)
            reinterpret_cast<juce::PixelRGB*> (first + x * pixels.pixelStride)->setARGB (255, r, g, b);

        for (int y = area.getY() + 1; y < area.getBottom(); ++y)
            std::memcpy (pixels.getPixelPointer (area.getX(), y), first, (size_t) (area.getWidth() * pixels.pixelStride));
    }

    // The colour of one column of a widget's part showing a value.
    juce::Colour colourOf (const SimParameterModel& parameter, float value, int column)
    {
        const juce::Colour lit (224, 192, 64), unlit (80, 80, 80);

        switch (parameter.widget)
        {
            case WidgetKind::bar: return juce::Colour ((juce::uint8) (40 + 180 * value), (juce::uint8) (200 - 150 * value), (juce::uint8) 90);
            case WidgetKind::lamp: return value > 0.5f ? lit : unlit;
            case WidgetKind::band: return value >= parameter.bandLow && value <= parameter.bandHigh ? lit : unlit;
            case WidgetKind::symmetric:
            {
                const float g = std::abs (value - 0.5f) * 2.0f;
                return juce::Colour ((juce::uint8) (40 + 180 * g), (juce::uint8) 60, (juce::uint8) (200 - 150 * g));
            }
            case WidgetKind::digits:
            {
                const int bit = column / 3;
                const bool on = column % 3 != 2 && bit < 8 && ((juce::roundToInt (value * 100.0f) >> bit) & 1) != 0;
                return on ? juce::Colour (230, 230, 230) : unlit;
            }
            case WidgetKind::none: break;
        }

        return {};
    }

    // A part's picture: the value it shows, faded in from the one it showed before.
    void drawPart (juce::Image::BitmapData& pixels, const SimParameterModel& parameter, juce::Rectangle<int> area,
                   const PartState& state)
    {
        if (parameter.widget == WidgetKind::none)
            return;

        area = area.getIntersection ({ editorWidth, editorHeight });

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const int column = x - area.getX();
            auto colour = colourOf (parameter, state.value, column);

            if (state.progress < 1.0f)
                colour = colourOf (parameter, state.previous, column).interpolatedWith (colour, state.progress);

            for (int y = area.getY(); y < area.getBottom(); ++y)
                reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))
                    ->setARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue());
        }
    }

    juce::Image renderState (const EditorModel& model, const EditorState& state)
    {
        juce::Image picture (juce::Image::RGB, editorWidth, editorHeight, false);
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        fill (pixels, { editorWidth, editorHeight }, 48, 48, 48);

        for (size_t p = 0; p < model.parameters.size(); ++p)
            for (int part = 0; part < 2; ++part)
                drawPart (pixels, model.parameters[p], model.parameters[p].parts[part], state[p][(size_t) part]);

        return picture;
    }

    EditorState restingStateOf (const EditorModel& model, int parameter, float value)
    {
        EditorState state;

        for (size_t p = 0; p < model.parameters.size(); ++p)
        {
            const float shown = (int) p == parameter ? value : model.parameters[p].defaultValue;
            state.push_back ({ PartState { shown, shown, 1.0f }, PartState { shown, shown, 1.0f } });
        }

        return state;
    }

    bool flashOn (const Flash& flash, const SimPlugin& plugin, int time)
    {
        if (flash.afterParameter >= 0)
        {
            const auto first = plugin.firstChange.find (flash.afterParameter);
            return first != plugin.firstChange.end() && time >= first->second && time < first->second + flash.durationMs;
        }

        const int since = time - flash.startMs;
        return since >= 0 && since % flash.periodMs < flash.durationMs;
    }

    // What each part of each widget shows at a time: the latest change drawn, faded in from the
    // one it showed before.
    EditorState stateAt (const EditorModel& model, const SimPlugin& plugin, int time)
    {
        EditorState state;

        for (int parameter = 0; parameter < (int) model.parameters.size(); ++parameter)
        {
            std::array<PartState, 2> parts;

            if (model.pace == PaceKind::polling)
            {
                const auto valueAt = [&] (int when) {
                    float value = model.parameters[(size_t) parameter].defaultValue;

                    for (const auto& change : plugin.changes)
                        if (change.parameter == parameter && change.setMs <= when)
                            value = change.value;

                    return value;
                };

                // A change raises a flag; the look that finds it raised draws the value then, even
                // one back where it was, and looks again every 20 ms.
                const auto changedBetween = [&] (int after, int until) {
                    for (const auto& change : plugin.changes)
                        if (change.parameter == parameter && change.setMs > after && change.setMs <= until)
                            return true;

                    return false;
                };

                float shown = model.parameters[(size_t) parameter].defaultValue;
                int interval = 100;
                int previousLook = 0;

                for (int look = interval; look <= time; look += interval)
                {
                    if (changedBetween (previousLook, look))
                    {
                        shown = valueAt (look);
                        interval = 20;
                    }
                    else
                    {
                        interval = std::min (250, interval + 10);
                    }

                    previousLook = look;
                }

                state.push_back ({ PartState { shown, shown, 1.0f }, PartState { shown, shown, 1.0f } });
                continue;
            }

            for (int part = 0; part < 2; ++part)
            {
                float shown = model.parameters[(size_t) parameter].defaultValue;
                float previous = shown;
                int drawnAt = -1;

                for (const auto& change : plugin.changes)
                {
                    if (change.parameter == parameter && change.drawMs[part] <= time)
                    {
                        previous = shown;
                        shown = change.value;
                        drawnAt = change.drawMs[part];
                    }
                }

                float progress = 1.0f;

                if (model.fadeMs > 0 && drawnAt >= 0)
                    progress = std::min (1.0f, (float) ((time - drawnAt) / 20 * 20) / (float) model.fadeMs);

                parts[(size_t) part] = { shown, progress < 1.0f ? previous : shown, progress };
            }

            state.push_back (parts);
        }

        return state;
    }

    juce::Image renderAt (const EditorModel& model, const SimPlugin& plugin, int time, EditorState& state)
    {
        state = stateAt (model, plugin, time);

        if (time < model.firstPaintMs)
        {
            juce::Image blank (juce::Image::RGB, editorWidth, editorHeight, false);
            blank.clear (blank.getBounds(), juce::Colour (0xff202020));
            state.clear();
            return blank;
        }

        auto picture = renderState (model, state);
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);

        if (model.meter)
        {
            // 23 levels, one step every 20 ms: the calibration's photographs, 200 ms apart, see them all.
            const int level = (time / 20) % 23;
            fill (pixels, { 4, movingRowsTop + 4, 60, 6 }, 50, 60, 50);
            fill (pixels, { 4, movingRowsTop + 4, level + 10, 6 }, 60, 220, 60);
        }

        for (const auto& flash : model.flashes)
            if (flashOn (flash, plugin, time))
                fill (pixels, flash.area, 250, 250, 250);

        return picture;
    }

    // The widgets sit in a grid of 5 x 3 cells, far enough apart for the region finder to keep
    // them apart; what moves by itself sits in the rows below them.
    juce::Rectangle<int> cell (int index, int part)
    {
        const int column = index % 5;
        const int row = index / 5;
        return { 6 + column * 47, 6 + row * 40 + part * 10, 24, 10 };
    }
}

bool EditorModel::inTime() const
{
    if (pace == PaceKind::polling)
        return false;

    const int latest = pace == PaceKind::random ? lateMs : (pace == PaceKind::stalls ? std::max (20, stallMs) : lateMs);
    const bool drawsInTime = latest + secondPartExtraMs + fadeMs < frameWaitMs - lookStepMs && firstPaintMs <= editorOpenWaitMs;
    // What moves by itself is the meter, which the calibration sees whole.
    const bool movesOnlyWhereSeen = flashes.empty();

    return drawsInTime && movesOnlyWhereSeen;
}

std::string EditorModel::describe() const
{
    static const char* widgetNames[] = { "bar", "lamp", "band", "symmetric", "digits", "none" };
    static const char* paceNames[] = { "steady", "random", "stalls", "polling" };
    std::ostringstream out;
    out << "seed " << seed << ": pace " << paceNames[(int) pace] << " late " << lateMs << " second part +"
        << secondPartExtraMs << " fade " << fadeMs << " first paint " << firstPaintMs;

    if (pace == PaceKind::stalls)
        out << " stall " << stallMs << " ms at parameter " << stallParameter;

    if (meter)
        out << ", meter";

    for (const auto& flash : flashes)
        out << ", flash " << flash.durationMs << "/" << flash.periodMs << " ms from " << flash.startMs
            << (flash.afterParameter >= 0 ? " after parameter " + std::to_string (flash.afterParameter) : std::string());

    for (const auto& p : parameters)
        out << "\n  " << p.name << ": " << widgetNames[(int) p.widget] << (p.steps > 0 ? " steps " + std::to_string (p.steps) : "")
            << " default " << p.defaultValue << (p.widget == WidgetKind::band ? " band " + std::to_string (p.bandLow) + "-" + std::to_string (p.bandHigh) : "")
            << " parts " << p.parts[0].toString() << " " << p.parts[1].toString() << (p.textFollowsValue ? "" : " texts of the current value");

    return out.str();
}

EditorModel generateEditor (std::uint64_t seed)
{
    Random random { mix (seed) };
    EditorModel model;
    model.seed = seed;

    const int count = random.between (1, 8);
    std::vector<int> cells;

    for (int i = 0; i < 15; ++i)
        cells.push_back (i);

    for (int i = 14; i > 0; --i)
        std::swap (cells[(size_t) i], cells[(size_t) random.between (0, i)]);

    size_t nextCell = 0;
    static const float defaults[] = { 0.0f, 0.25f, 0.3f, 0.5f, 1.0f };

    for (int i = 0; i < count; ++i)
    {
        SimParameterModel p;
        p.name = "P" + std::to_string (i + 1);
        p.widget = (WidgetKind) random.between (0, 5);
        p.steps = random.chance (30) ? random.between (2, 5) : 0;
        p.defaultValue = defaults[random.between (0, 4)];

        if (p.steps > 0)
            p.defaultValue = (float) random.between (0, p.steps - 1) / (float) (p.steps - 1);

        p.bandLow = (float) random.between (1, 6) / 10.0f;
        p.bandHigh = std::min (1.0f, p.bandLow + (float) random.between (1, 4) / 10.0f);
        p.textFollowsValue = ! random.chance (15);
        const int home = cells[nextCell++];
        p.parts[0] = cell (home, 0);
        // Parts far apart: the second in a cell of its own.
        p.parts[1] = random.chance (20) && nextCell < cells.size() ? cell (cells[nextCell++], 0) : cell (home, 1);
        model.parameters.push_back (p);
    }

    static const int framesPerSetting[] = { 4, 6, 8, 12 };
    model.framesPerSetting = framesPerSetting[random.between (0, 3)];
    model.pace = (PaceKind) random.between (0, 3);
    // Half of the editors draw in time, the rest up to the model's latest.
    const bool lateEditor = random.chance (60);
    model.lateMs = lateEditor ? random.between (0, latestDrawMs) : random.between (0, 60);
    // Every change is drawn, faded in and in all its parts within the model's latest.
    model.fadeMs = random.chance (15) ? std::min (latestDrawMs - model.lateMs, random.between (3, 15) * 20) / 20 * 20 : 0;
    model.secondPartExtraMs = random.chance (25) && model.lateMs + model.fadeMs + 20 <= latestDrawMs
                                ? random.between (20, latestDrawMs - model.lateMs - model.fadeMs) : 0;

    if (model.pace == PaceKind::stalls)
    {
        model.stallParameter = random.between (0, count - 1);
        // A change set just before the stall is drawn when it ends, still within the model's latest.
        model.stallMs = random.between (100, std::max (100, latestDrawMs - 40 - model.fadeMs - model.secondPartExtraMs));
    }

    model.firstPaintMs = random.chance (10) ? random.between (1000, 3000) : 0;
    model.meter = random.chance (30);

    const int flashes = random.chance (40) ? random.between (1, 3) : 0;

    for (int i = 0; i < flashes; ++i)
    {
        Flash flash;
        // Apart enough for each to be a part of its own.
        flash.area = { 80 + i * 60, movingRowsTop + 8, 24, 12 };
        flash.durationMs = random.between (60, longestFlashMs);
        flash.periodMs = random.between (flash.durationMs + shortestFlashGapMs, 9000);
        flash.startMs = random.chance (50) ? random.between (0, 2000) : random.between (7000, 30000);

        if (random.chance (20))
        {
            // A blink on the change: a light that stays on longer, comes on with a change and goes
            // by itself, can be told from the parameter's own drawing only by waiting it out.
            flash.afterParameter = random.between (0, count - 1);
        }

        model.flashes.push_back (flash);
    }

    return model;
}

EditorState restingState (const EditorModel& model, int parameter, float value)
{
    return restingStateOf (model, parameter, value);
}

LateRepaintChecks plainChecks()
{
    // The look for a late first paint mends the start of every run, and is no late-repaint check.
    auto checks = LateRepaintChecks::none();
    checks.firstPaint = true;
    return checks;
}

SimRun probeSimulated (const EditorModel& model, const LateRepaintChecks& checks)
{
    int clock = 0;
    SimPlugin plugin (model, clock);
    SimRun result;
    result.sweeps.resize (model.parameters.size());

    const EditorView view { [&] {
                                EditorState state;
                                auto picture = renderAt (model, plugin, clock, state);
                                result.shownStates[picture.getPixelData()] = state;
                                return picture;
                            },
                            [&] (int ms, WorkKind kind) {
                                clock += ms;
                                (kind == WorkKind::lateRepaints ? result.lateRepaintMs : result.fixedWaitMs) += ms;
                            } };

    view.wait (editorOpenWaitMs + firstResetWaitMs, WorkKind::waits);
    juce::Image baseImage;
    ChangeMask noiseMask;
    ChangeMask flickerMask;

    if (calibrateNoise (view, baseImage, noiseMask, &flickerMask, checks.firstPaint) != CalibrationOutcome::ready)
        return result;

    // A look for a late first paint comes before the probe, and outside the checks' budget.
    result.firstPaintLookMs = result.lateRepaintMs;
    result.lateRepaintMs = 0;
    result.calibrated = true;
    juce::Array<juce::var> controlList;
    ProbeRun run { plugin, {}, view, baseImage, editorWidth, editorHeight, noiseMask, model.framesPerSetting,
                   result.noButtonNames, result.rejectedNames, controlList, nullptr };
    run.flickerMask = std::move (flickerMask);
    run.checks = checks;
    run.budgetSpent = [&] { result.budgetSpent = true; };
    run.sweepFinished = [&] (const juce::AudioProcessorParameter& parameter, const juce::Array<juce::Image>& frames,
                             const std::vector<juce::Rectangle<int>>& regions, Classification classification, bool visible) {
        auto& record = result.sweeps[(size_t) static_cast<const SimParameter&> (parameter).position];
        record = { true, visible, ! result.budgetSpent, frames, regions, classification };
    };
    probeAllParameters (run);
    result.extras = run.extras;
    result.controls = juce::JSON::toString (juce::var (controlList), true);
    return result;
}

Truth truthOf (const EditorModel& model)
{
    Truth truth;
    truth.base = renderState (model, restingStateOf (model, -1, 0.0f));

    for (int p = 0; p < (int) model.parameters.size(); ++p)
    {
        const auto& parameter = model.parameters[(size_t) p];
        const int frameCount = chooseFrameCount (parameter.steps > 0, parameter.steps, model.framesPerSetting).frameCount;
        auto changeMask = makeMask (editorWidth, editorHeight);
        std::vector<juce::Image> frames;

        for (int frame = 0; frame < frameCount; ++frame)
        {
            const float value = frameValue (frame, frameCount);
            frames.push_back (renderState (model, restingStateOf (model, p, value)));
            accumulateChanges (truth.base, frames.back(), changeMask);
        }

        truth.frames.push_back (frames);
        truth.regions.push_back (findRegions (changeMask, editorWidth, editorHeight));
        truth.classifications.push_back (classifyRegions (truth.regions.back(), editorWidth, editorHeight));
    }

    return truth;
}

namespace
{
    std::string regionsText (const std::vector<juce::Rectangle<int>>& regions, Classification classification)
    {
        static const char* names[] = { "no button", "rejected", "recorded" };
        std::string text = names[(int) classification];

        for (const auto& r : regions)
            text += " " + r.toString().toStdString();

        return text;
    }
}

std::vector<std::string> checkInvariants (const EditorModel& model, const SimRun& checked, const SimRun& plain,
                                          const Truth& truth)
{
    std::vector<std::string> faults;

    if (checked.calibrated != plain.calibrated && ! checked.calibrated)
        faults.push_back ("calibration refused where the plain run's was not");

    if (! checked.calibrated)
        return faults;

    // Bounded cost.
    if (checked.lateRepaintMs > lateBudgetPercent * checked.fixedWaitMs / 100)
        faults.push_back ("the checks took " + std::to_string (checked.lateRepaintMs) + " ms over "
                          + std::to_string (checked.fixedWaitMs) + " ms of fixed waits");

    const auto noMask = makeMask (editorWidth, editorHeight);

    for (size_t p = 0; p < model.parameters.size(); ++p)
    {
        const auto& mine = checked.sweeps[p];
        const auto& theirs = plain.sweeps[p];
        const auto name = model.parameters[p].name;

        // Once the budget is spent, the rest of the run is plain from wherever the checks left it:
        // the sweeps finished before that are held to everything.
        if (! mine.probed || ! mine.checked)
            continue;

        // Never worse than plain: a kept frame's widget shows something other than its value at
        // rest only where plain's frame does too (by what the widget shows, not by pixels that
        // may match by chance).
        // A polling editor's photographs depend on the phase of its timers, which any time the
        // checks spend shifts: right or wrong by chance either way, its frames are held to the
        // parts' invariants only.
        const int frameCount = model.pace == PaceKind::polling ? 0 : mine.frames.size();

        for (int frame = 0; frame < frameCount; ++frame)
        {
            const auto& kept = mine.frames.getReference (frame);

            if (! kept.isValid() || mine.classification != Classification::recorded)
                continue;

            // The parameter's own widget: what other widgets still show is the parts' business.
            const auto target = restingStateOf (model, (int) p, frameValue (frame, frameCount))[p];
            const auto shows = [&] (const SimRun& run, const juce::Image& image) {
                const auto found = run.shownStates.find (image.getPixelData());
                return found != run.shownStates.end() && ! found->second.empty() && found->second[p] == target;
            };
            // Plain's frame counts as right when its widget shows the value; the checked one also
            // when it looks exactly like it, as a widget that a timer redraws may by chance.
            const auto looksRight = [&] (const juce::Image& image) {
                const auto& truthFrame = truth.frames[p][(size_t) frame];
                const auto& parts = model.parameters[p].parts;
                const LookArea whole { noMask, editorWidth, editorHeight };
                return sameInPart (image, truthFrame, parts[0], whole) && sameInPart (image, truthFrame, parts[1], whole);
            };
            // Where plain took no such frame, the checked one must be right; unless each change
            // is drawn after a delay of its own, which no wait short of the latest rules out.
            const bool plainTookIt = plain.calibrated && theirs.probed && frame < theirs.frames.size()
                                  && theirs.frames.getReference (frame).isValid();
            const bool plainRight = plainTookIt ? shows (plain, theirs.frames.getReference (frame))
                                                : model.pace != PaceKind::random;

            if (plainRight && ! shows (checked, kept) && ! looksRight (kept))
                faults.push_back (name + " frame " + std::to_string (frame) + ": shows other values than at rest, where the plain run's does not");
        }

        // Parts: none that neither reference gives, none lost that both give, and the
        // classification of one of them, or none at all when every part plain had is one the
        // truth does not.
        const auto got = regionsText (mine.regions, mine.classification);
        const auto right = regionsText (truth.regions[p], truth.classifications[p]);
        const bool plainProbed = plain.calibrated && theirs.probed;
        const auto plainOne = plainProbed ? regionsText (theirs.regions, theirs.classification) : right;
        const auto& plainRegions = plainProbed ? theirs.regions : truth.regions[p];
        const auto has = [] (const std::vector<juce::Rectangle<int>>& list, juce::Rectangle<int> r) {
            return std::find (list.begin(), list.end(), r) != list.end();
        };
        // Between the two: where a widget drawn in parts was photographed with one part still
        // to come, in both runs but not alike, a part lies within one of truth's and holds every
        // part of plain's it meets.
        const auto between = [&] (juce::Rectangle<int> region) {
            const auto& truthRegions = truth.regions[p];
            return std::any_of (truthRegions.begin(), truthRegions.end(), [&] (auto r) { return r.contains (region); })
                && std::all_of (plainRegions.begin(), plainRegions.end(), [&] (auto r) {
                       return ! r.intersects (region) || region.contains (r);
                   });
        };
        bool partsFine = true;

        for (const auto& region : mine.regions)
            partsFine = partsFine && (has (truth.regions[p], region) || has (plainRegions, region) || between (region));

        // A parameter the checked run never swept showed nothing at its first probes, where plain's
        // may have caught something that moves by itself and swept it by chance.
        const bool swept = mine.visible;

        for (const auto& region : truth.regions[p])
            partsFine = partsFine && (! swept || ! has (plainRegions, region) || has (mine.regions, region));

        const auto classification = [] (Classification c, const std::vector<juce::Rectangle<int>>& regions) {
            return regions.empty() ? Classification::noButton : c;
        };
        const auto mineClass = classification (mine.classification, mine.regions);
        const bool classFine = mineClass == truth.classifications[p]
                            || mineClass == (plainProbed ? theirs.classification : truth.classifications[p])
                            || mine.regions.empty();

        if (! partsFine || ! classFine)
            faults.push_back (name + ": " + got + ", where the truth is " + right + " and the plain run gave " + plainOne);

        if (mine.classification == Classification::recorded)
            for (const auto& region : mine.regions)
                if (region.getY() >= movingRowsTop - 2)
                    faults.push_back (name + ": a part " + region.toString().toStdString() + " over pixels that move by themselves");
    }

    // In time costs nothing: the same document as plain's, and only the extras that any editor gets.
    if (model.inTime() && plain.calibrated)
    {
        if (checked.controls != plain.controls || checked.noButtonNames != plain.noButtonNames
            || checked.rejectedNames != plain.rejectedNames)
            faults.push_back ("an editor in time gave another document than the plain run's");

        if (checked.extras.beyondInTimeExtras() > 0)
            faults.push_back ("an editor in time got " + std::to_string (checked.extras.beyondInTimeExtras())
                              + " extras that only a late editor should get");
    }

    return faults;
}

} // namespace brelvana::simulated
