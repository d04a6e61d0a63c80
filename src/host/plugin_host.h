#pragma once

// The plug-in host: loads the first VST3 class of a file, prepares it, puts its editor on the
// desktop and keeps its parameters at known values. Everything runs on the message thread.

#include "host/plugin_module.h"
#include "support/phase_clock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brelvana
{

constexpr double hostSampleRate = 48000.0;
constexpr int hostBlockSize = 512;
constexpr int hostChannels = 2;
constexpr int editorWindowX = 60;
constexpr int editorWindowY = 60;
constexpr float resetTolerance = 1.0e-6f;

// Every wait of the run, in milliseconds.
constexpr int editorOpenWaitMs = 900;
constexpr int firstResetWaitMs = 400;
constexpr int calibrationWaitMs = 200;
constexpr int frameWaitMs = 140;
constexpr int parameterResetWaitMs = 200;

enum class LoadOutcome { noVst3Class, instanceNotCreated, ready };

// Lists the VST3 classes of pluginFile into descriptions and creates, then prepares, an instance of
// the first. On instanceNotCreated, loadError holds the framework's text. What the module itself
// said of the class goes to classFacts when given.
LoadOutcome loadFirstPlugin (juce::VST3PluginFormat& format,
                             const juce::File& pluginFile,
                             juce::OwnedArray<juce::PluginDescription>& descriptions,
                             juce::String& loadError,
                             std::unique_ptr<juce::AudioPluginInstance>& instance,
                             AudioClassFacts* classFacts = nullptr);

// A reference of the run's own to the plug-in's VST3 component. The framework lets go of the
// component before the other interfaces it holds of the same plug-in object (its audio processor,
// its connection point): a plug-in that counts each interface apart, as DPF's do, then sees its
// component deleted while those are still in use, and warns. Declared before the instance, the
// keeper is destroyed after it, so the component's release comes last, once nothing else of it is
// held; and before the framework's shutdown, which unloads the module.
class ComponentKeeper
{
public:
    ComponentKeeper() = default;
    ~ComponentKeeper();

    ComponentKeeper (const ComponentKeeper&) = delete;
    ComponentKeeper& operator= (const ComponentKeeper&) = delete;

    // Takes the reference; the instance must be the framework's VST3 one.
    void keep (juce::AudioPluginInstance& instance);

private:
    void* component = nullptr;
};

enum class EditorOutcome { noEditor, windowNotFound, open };

// Creates the editor, puts it on the desktop as an opaque borderless window at (60, 60), waits
// 900 ms and finds its native window. The editor is handed to the caller whenever it was created.
// A scale other than 1 is asked of the editor before its window exists, so that it draws itself
// at that density from the start.
EditorOutcome openEditorWindow (juce::AudioPluginInstance& instance,
                                std::unique_ptr<juce::AudioProcessorEditor>& editor,
                                void*& editorWindow, double scale = 1.0);

// The parameters that load one of the plug-in's own programs (VST3's program-change parameters,
// one per unit of a plug-in that has several); empty when the plug-in has none. They are those
// its controller flags, when the module could be asked (classFacts). Otherwise the framework's
// host says which one it knows by setting it: asking sets the current program again, to the one
// already chosen. The framework knows the first at most, and only when the plug-in lists programs.
juce::Array<const juce::AudioProcessorParameter*> findProgramChangeParameters (juce::AudioPluginInstance& instance,
                                                                               const AudioClassFacts& classFacts);

// Sets every automatable parameter that is more than 1e-6 away from its default back to the
// default. The program-change parameters are left alone (a program would change other parameters
// behind the host's back), and so are parameters that cannot be automated: the plug-in keeps
// those for the host to inform it (buffer size, sample rate), and the probe never moves them.
void resetParametersToDefaults (juce::AudioProcessor& processor,
                                const juce::Array<const juce::AudioProcessorParameter*>& programChanges = {});

// Runs the message loop for the given time; false once the framework has been asked to quit.
// The time counts as the given kind of work: the fixed waits unless said otherwise.
bool settle (int milliseconds, WorkKind kind = WorkKind::waits);

// Test builds only: every wait of settle lasts this many times as long.
void lengthenWaitsForTesting (int factor);

} // namespace brelvana
