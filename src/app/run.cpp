#include "app/run.h"

#include "app/command_line.h"
#include "app/console.h"
#include "support/phase_clock.h"
#include "discovery/calibration.h"
#include "discovery/editor_scale.h"
#include "discovery/editor_view.h"
#include "discovery/probe.h"
#include "host/display_session.h"
#include "host/plugin_host.h"
#include "support/watchdog.h"
#include "output/output_files.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace brelvana
{

namespace
{
    // The run's last line, once printed: a hang in the teardown that follows must add nothing.
    enum class LastLine { none, failure, summary };
    std::atomic<LastLine> lastLine { LastLine::none };
    void (*beforeWritingHook)() = nullptr;

    // Ends the process at once when something else has stopped the run: with the exit code of
    // the last line already printed, or after the given ERREUR line. Nothing is torn down.
    [[noreturn]] void endRunAt (const char* failure)
    {
        switch (lastLine.load())
        {
            // Both files and the summary are out: a teardown that hangs changes nothing for the user.
            case LastLine::summary: std::_Exit (0);
            // The failure has its one line already.
            case LastLine::failure: std::_Exit (1);
            case LastLine::none:    break;
        }

        toolOutput() << "ERREUR " << failure << std::endl;
        std::_Exit (1);
    }

    // Called from the watchdog's thread while the main thread is stuck in the plug-in's code.
    void onPluginHung()
    {
        endRunAt ("le plugin ne repond plus");
    }

    // Set while the output pair is being written and the summary printed, on the main thread.
    std::atomic<bool> writingOutput { false };
    std::thread::id mainThread;

    // Called by Xlib on the thread that found the display's connection broken: its server died.
    void onDisplayLost()
    {
        // Another thread found it while the pair is being replaced: the replacement ends first, so
        // that the folder holds a whole pair. The main thread makes no X call while it writes.
        while (writingOutput.load() && std::this_thread::get_id() != mainThread)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        endRunAt ("connexion a l'affichage perdue");
    }

    void printProgress (int position, int count, const juce::String& name)
    {
        toolOutput() << "PROGRESSION " << position + 1 << "/" << count << " " << printableName (name).toRawUTF8() << std::endl;
    }

    // Prints the failure's one line; the teardown that follows gets a deadline of its own.
    int fail (const juce::String& line)
    {
        toolOutput() << "ERREUR " << line.toRawUTF8() << std::endl;
        lastLine = LastLine::failure;
        expectTeardownWithin (stepAllowanceMs);
        enterRunStage (RunStage::teardown);
        return 1;
    }

    // The names joined for one line of the summary.
    juce::String nameList (const juce::StringArray& names)
    {
        juce::StringArray printable;

        for (const auto& name : names)
            printable.add (printableName (name));

        return printable.joinIntoString (", ");
    }

    void printSummary (const juce::Array<juce::var>& controlList, const juce::StringArray& noButtonNames,
                       const juce::StringArray& rejectedNames, const juce::Image& baseImage)
    {
        toolOutput() << "RESULTAT " << controlList.size() << " boutons enregistres, "
                  << noButtonNames.size() << " reglages sans bouton visible, "
                  << rejectedNames.size() << " ecartes (redessinent tout l'ecran), image "
                  << baseImage.getWidth() << "x" << baseImage.getHeight() << std::endl;

        if (! noButtonNames.isEmpty())
            toolOutput() << "  sans bouton : " << nameList (noButtonNames).toRawUTF8() << std::endl;

        if (! rejectedNames.isEmpty())
            toolOutput() << "  ecartes : " << nameList (rejectedNames).toRawUTF8() << std::endl;
    }

    // Everything between starting the framework's GUI support and shutting it down. The objects
    // are locals in the order of their creation, so that leaving early destroys exactly what
    // exists, in reverse: the editor before the instance, the GUI support last.
    int runStages (const CommandLine& commandLine, const ProbeHooks& hooks)
    {
        const juce::ScopedJuceInitialiser_GUI guiSupport;

        // Learnt now rather than after the whole run; the writing checks again.
        if (const auto writable = checkOutputFolder (commandLine.outputFolder); ! writable.written)
            return fail ("ecriture impossible : " + writable.failedPath.getFullPathName());

        keepDisplayLossHandler(); // over the framework's, which its GUI support installed

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> pluginDescriptions;
        juce::String loadError;
        ComponentKeeper componentKeeper; // released after the instance
        std::unique_ptr<juce::AudioPluginInstance> pluginInstance;
        AudioClassFacts classFacts;

        switch (loadFirstPlugin (format, commandLine.pluginFile, pluginDescriptions, loadError, pluginInstance, &classFacts))
        {
            case LoadOutcome::noVst3Class:        return fail ("aucun plugin VST3 dans ce fichier : " + commandLine.pluginFile.getFullPathName());
            case LoadOutcome::instanceNotCreated: return fail ("chargement impossible : " + loadError);
            case LoadOutcome::ready:              break;
        }

        componentKeeper.keep (*pluginInstance);

        const auto programChanges = findProgramChangeParameters (*pluginInstance, classFacts);

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        void* editorWindow = nullptr;
        enterRunStage (RunStage::editor);

        switch (openEditorWindow (*pluginInstance, editor, editorWindow))
        {
            case EditorOutcome::noEditor:       return fail ("ce plugin n'a pas d'interface");
            case EditorOutcome::windowNotFound: return fail ("fenetre de l'interface introuvable");
            case EditorOutcome::open:           break;
        }

        // The framework's own handler, and that of the plug-in's copy, are in place by now.
        keepDisplayLossHandler();

        resetParametersToDefaults (*pluginInstance, programChanges);
        settle (firstResetWaitMs);

        double keptScale = 1.0;

        switch (applyEditorScale (*pluginInstance, editor, editorWindow, commandLine.scale, keptScale))
        {
            case EditorOutcome::noEditor:       return fail ("ce plugin n'a pas d'interface");
            case EditorOutcome::windowNotFound: return fail ("fenetre de l'interface introuvable");
            case EditorOutcome::open:           break;
        }

        juce::Image baseImage;
        ChangeMask noiseMask;
        ChangeMask flickerMask;
        enterRunStage (RunStage::calibration);

        const auto view = windowView (editorWindow);

        switch (calibrateNoise (view, baseImage, noiseMask, &flickerMask, true))
        {
            case CalibrationOutcome::baseCaptureFailed: return fail ("capture de l'interface impossible");
            case CalibrationOutcome::emptyEditor:       return fail ("l'interface capturee est vide");
            case CalibrationOutcome::ready:             break;
        }

        if (hooks.calibrated != nullptr)
        {
            juce::String failure;

            const int sweptCount = countSweptParameters (*pluginInstance, programChanges, hooks.sweepsParameter);

            if (! hooks.calibrated (*pluginInstance, sweptCount, baseImage, noiseMask, *pluginDescriptions.getUnchecked (0), keptScale, failure))
                return fail (failure);
        }

        juce::Array<juce::var> controlList;
        juce::StringArray noButtonNames;
        juce::StringArray rejectedNames;

        ProbeRun run { *pluginInstance, programChanges, view, baseImage, baseImage.getWidth(), baseImage.getHeight(),
                       noiseMask, commandLine.framesPerSetting, noButtonNames, rejectedNames, controlList,
                       printProgress };
        run.flickerMask = std::move (flickerMask);
        run.sweepsParameter = hooks.sweepsParameter;
        run.sweepRecorded = hooks.sweepRecorded;
        run.budgetSpent = [] {
            std::cerr << "NOTE controles de redessin tardif arretes : leur part du temps est epuisee, la suite est "
                         "photographiee sans eux" << std::endl;
        };
        enterRunStage (RunStage::probing);
        probeAllParameters (run);
        enterRunStage (RunStage::writing);
        writingOutput = true;

        if (beforeWritingHook != nullptr)
            beforeWritingHook();

        const auto written = writeDemoOutput (commandLine.outputFolder, baseImage,
                                              *pluginDescriptions.getUnchecked (0), controlList,
                                              keptScale);
        if (! written.written)
        {
            const int failed = fail ("ecriture impossible : " + written.failedPath.getFullPathName());
            writingOutput = false;
            return failed;
        }

        printSummary (controlList, noButtonNames, rejectedNames, baseImage);
        lastLine = LastLine::summary;
        writingOutput = false;
        expectTeardownWithin (stepAllowanceMs);
        enterRunStage (RunStage::teardown);

        // After a complete run the instance releases its resources between the editor's deletion
        // and its own; the rest goes in reverse order of creation.
        editor.reset();
        pluginInstance->releaseResources();
        pluginInstance.reset();
        return 0;
    }
}

void setBeforeWritingHookForTesting (void (*hook)())
{
    beforeWritingHook = hook;
}

int runProbe (int argc, const char* const* argv)
{
    return runProbe (argc, argv, {});
}

int runProbe (int argc, const char* const* argv, const ProbeHooks& hooks)
{
    const auto commandLine = readCommandLine (argc, argv);

    if (! commandLine.complete)
    {
        toolOutput() << usageLine << std::endl;
        return 2;
    }

    separateToolOutput();

    if (! openDisplaySession())
    {
        toolOutput() << "ERREUR aucun affichage : definissez DISPLAY ou installez Xvfb" << std::endl;
        restoreStandardOutput();
        return 1;
    }

    mainThread = std::this_thread::get_id();
    setDisplayLossHandler (onDisplayLost);
    startWatchdog (onPluginHung);

    const int exitCode = runStages (commandLine, hooks);

    stopWatchdog();
    closeDisplaySession();
    restoreStandardOutput();
    return exitCode;
}

} // namespace brelvana
