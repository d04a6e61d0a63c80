#pragma once

// Asks a plug-in's VST3 module, through the module's own factory, about the first audio-module
// class the framework listed: whether it can be created (JUCE 8.0.4's host crashes while cleaning
// up after a class that refuses to be created; asking first lets the run report it instead), and
// which of its parameters are program changes (the framework keeps that to itself, and knows one
// at most).
// Kept apart from the framework's headers: the VST3 interfaces are used bare here.

#include <cstdint>
#include <vector>

namespace brelvana
{

enum class ClassCheck { creatable, refused, unknown };

struct AudioClassFacts
{
    ClassCheck creation = ClassCheck::unknown;
    // True when the class's controller listed its parameters; programChangeIds are then the
    // identifiers of those flagged as program changes, in the controller's order (a plug-in of
    // several units may have one per unit).
    bool parametersRead = false;
    std::vector<std::uint32_t> programChangeIds;
};

// modulePath is the module file (the .so inside a bundle, or the Windows .vst3 file); className
// the name the framework listed. creation is unknown when the module cannot be loaded or its first
// class has another name.
AudioClassFacts inspectFirstAudioClass (const char* modulePath, const char* className);

// A counted reference of the host's own to a VST3 object (FUnknown's addRef and release).
void addReference (void* vst3Object);
void releaseReference (void* vst3Object);

// A VST3 module, loaded for the length of a question. One already in this process (the framework
// loads a plug-in's module to list its classes, and may keep it) is used as it is; otherwise it is
// loaded and entered as a host must (ModuleEntry on Linux, InitDll on Windows), and left again by
// closeModule. One implementation per platform; null when the module cannot be loaded.
void* openModule (const char* modulePath);
void* moduleSymbol (void* module, const char* symbol);
void closeModule (void* module);

} // namespace brelvana
