#include "host/plugin_host.h"

#include "support/phase_clock.h"
#include "capture/window_capture.h"
#include "host/plugin_module.h"
#include "support/watchdog.h"

#include <algorithm>
#include <cmath>

namespace brelvana
{

#if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
// JUCE 7 on Windows reads classes from a module file only: a bundle folder stands for the module
// inside it, Contents/x86_64-win/<bundle name>.vst3.
static juce::File windowsModuleFile (const juce::File& plugin)
{
    if (! plugin.isDirectory())
        return plugin;

    return plugin.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (plugin.getFileName());
}
#elif JUCE_WINDOWS
// JUCE 8 on Windows takes a bundle folder itself and loads the first .vst3 file it finds inside,
// whatever its name, searching each folder before the ones below it in the order the system lists
// them. The same search finds the module it loaded.
static juce::File windowsModuleFile (const juce::File& plugin)
{
    if (! plugin.isDirectory())
        return plugin;

    for (const auto& entry : juce::RangedDirectoryIterator (plugin, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (file.hasFileExtension (".vst3"))
            return file;

        if (file.isDirectory())
            if (const auto inside = windowsModuleFile (file); inside != file)
                return inside;
    }

    return plugin;
}
#endif

// The module file that the framework loaded for the plug-in.
static juce::File moduleFile (const juce::File& plugin)
{
   #if JUCE_WINDOWS
    return windowsModuleFile (plugin);
   #else
    const auto name = plugin.getFileNameWithoutExtension() + ".so";

    for (const auto& folder : plugin.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        if (folder.getChildFile (name).existsAsFile())
            return folder.getChildFile (name);

    return plugin;
   #endif
}

LoadOutcome loadFirstPlugin (juce::VST3PluginFormat& format,
                             const juce::File& pluginFile,
                             juce::OwnedArray<juce::PluginDescription>& descriptions,
                             juce::String& loadError,
                             std::unique_ptr<juce::AudioPluginInstance>& instance,
                             AudioClassFacts* classFacts)
{
    const PluginDeadline loading (loadAllowanceMs);
   #if JUCE_WINDOWS && JUCE_MAJOR_VERSION < 8
    format.findAllTypesForFile (descriptions, windowsModuleFile (pluginFile).getFullPathName());
   #else
    format.findAllTypesForFile (descriptions, pluginFile.getFullPathName());
   #endif

    if (descriptions.isEmpty())
        return LoadOutcome::noVst3Class;

    // A class that refuses to be created is reported here: JUCE 8.0.4's host crashes cleaning up
    // after one. The text is the framework's own for that case. On a module that cannot be asked,
    // the framework is left to find out.
    const auto module = moduleFile (pluginFile).getFullPathName();

    const auto facts = inspectFirstAudioClass (module.toRawUTF8(), descriptions.getUnchecked (0)->name.toRawUTF8());

    if (classFacts != nullptr)
        *classFacts = facts;

    if (facts.creation == ClassCheck::refused)
    {
        loadError = TRANS ("Unable to load XXX plug-in file").replace ("XXX", "VST-3");
        return LoadOutcome::instanceNotCreated;
    }

    // On the message thread the framework creates the instance synchronously.
    instance = format.createInstanceFromDescription (*descriptions.getUnchecked (0),
                                                     hostSampleRate, hostBlockSize, loadError);
    if (instance == nullptr)
        return LoadOutcome::instanceNotCreated;

    // A plug-in that refuses a stereo layout keeps whatever layout it has.
    instance->setPlayConfigDetails (hostChannels, hostChannels, hostSampleRate, hostBlockSize);
    instance->prepareToPlay (hostSampleRate, hostBlockSize);
    return LoadOutcome::ready;
}

EditorOutcome openEditorWindow (juce::AudioPluginInstance& instance,
                                std::unique_ptr<juce::AudioProcessorEditor>& editor,
                                void*& editorWindow, double scale)
{
    // Creating the editor and its first paint, the settle included, get the long allowance: an
    // editor may load its content in its first timer.
    const PluginDeadline opening (loadAllowanceMs);
    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return EditorOutcome::noEditor;

    if (scale != 1.0)
        editor->setScaleFactor ((float) scale);

    // Opaque before it reaches the desktop, so that the window is created opaque.
    editor->setOpaque (true);
    editor->addToDesktop (0, nullptr);
    editor->setTopLeftPosition (editorWindowX, editorWindowY);
    editor->setVisible (true);

    // Before the editor first paints, so that it paints into the storage that captures read.
    if (auto* shownPeer = editor->getPeer())
        prepareWindowCapture (shownPeer->getNativeHandle());

    settle (editorOpenWaitMs);

    auto* peer = editor->getPeer();

    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return EditorOutcome::windowNotFound;

    editorWindow = peer->getNativeHandle();
    return EditorOutcome::open;
}

namespace
{
    // Notes the index of the last parameter that reports a change.
    struct LastChange final : juce::AudioProcessorParameter::Listener
    {
        int index = -1;

        void parameterValueChanged (int parameterIndex, float) override { index = parameterIndex; }
        void parameterGestureChanged (int, bool) override {}
    };
}

juce::Array<const juce::AudioProcessorParameter*> findProgramChangeParameters (juce::AudioPluginInstance& instance,
                                                                               const AudioClassFacts& classFacts)
{
    const auto& parameters = instance.getParameters();
    juce::Array<const juce::AudioProcessorParameter*> flagged;

    if (classFacts.parametersRead)
    {
        // The framework names a hosted VST3 parameter by its identifier, in decimal.
        juce::StringArray identifiers;

        for (const auto id : classFacts.programChangeIds)
            identifiers.add (juce::String ((juce::uint32) id));

        for (int i = 0; i < parameters.size(); ++i)
            if (auto* hosted = instance.getHostedParameter (i); hosted != nullptr && identifiers.contains (hosted->getParameterID()))
                flagged.add (hosted);

        return flagged;
    }

    const PluginDeadline asking (stepAllowanceMs);

    if (instance.getNumPrograms() <= 0)
        return flagged;

    // The framework sets its program-change parameter with a notification, which comes last: the
    // plug-in may answer the value at once by reporting other parameters (a program it loads again).
    LastChange changed;

    for (auto* parameter : parameters)
        parameter->addListener (&changed);

    instance.setCurrentProgram (instance.getCurrentProgram());

    for (auto* parameter : parameters)
        parameter->removeListener (&changed);

    auto* programChange = parameters[changed.index];

    // What the framework set must look like a program list: automatable, one step per program.
    if (programChange != nullptr && programChange->isAutomatable() && programChange->isDiscrete()
         && programChange->getNumSteps() == instance.getNumPrograms())
        flagged.add (programChange);

    return flagged;
}

void resetParametersToDefaults (juce::AudioProcessor& processor,
                                const juce::Array<const juce::AudioProcessorParameter*>& programChanges)
{
    const PluginDeadline resetting (stepAllowanceMs);

    for (auto* parameter : processor.getParameters())
    {
        if (programChanges.contains (parameter) || ! parameter->isAutomatable())
            continue;

        const float value = parameter->getValue();
        const float defaultValue = parameter->getDefaultValue();

        // A NaN difference fails the comparison and leaves the parameter alone.
        if (std::abs (value - defaultValue) > resetTolerance)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
}

namespace
{
    int waitFactor = 1;
}

void lengthenWaitsForTesting (int factor)
{
    waitFactor = std::max (factor, 1);
}

bool settle (int milliseconds, WorkKind kind)
{
    milliseconds *= waitFactor;

    // The editor's callbacks run in here: one that never returns is a plug-in that hangs.
    const PluginDeadline waiting (milliseconds + settleGraceMs);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    bool running;

    {
        const WorkScope waitingWork (kind);
        running = juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    if (kind == WorkKind::waits)
        chargeWaitOverrun (juce::Time::getMillisecondCounterHiRes() - started - milliseconds);

    return running;
}

void ComponentKeeper::keep (juce::AudioPluginInstance& instance)
{
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        void* component = nullptr;
    };

    ComponentOf found;
    instance.getExtensions (found);
    releaseReference (component);
    component = found.component;
    addReference (component);
}

ComponentKeeper::~ComponentKeeper()
{
    releaseReference (component);
}

} // namespace brelvana
