#pragma once

// Asks a plug-in's VST3 module, through the module's own factory, about the first audio-module
// class the framework listed: whether it can be created (JUCE 8.0.4's host crashes while cleaning
// up after a class that refuses to be created; asking first lets the run report it instead), and
// which of its parameters is the program-change parameter (the framework keeps that to itself).
// Kept apart from the framework's headers: the VST3 interfaces are used bare here.

#include <cstdint>
#include <optional>

namespace brelvana
{

enum class ClassCheck { creatable, refused, unknown };

struct AudioClassFacts
{
    ClassCheck creation = ClassCheck::unknown;
    // True when the class's controller listed its parameters; programChangeId is then the
    // identifier of the parameter flagged as a program change, if one is.
    bool parametersRead = false;
    std::optional<std::uint32_t> programChangeId;
};

// modulePath is the module file (the .so inside a bundle, or the Windows .vst3 file); className
// the name the framework listed. creation is unknown when the module cannot be loaded or its first
// class has another name.
AudioClassFacts inspectFirstAudioClass (const char* modulePath, const char* className);

// A VST3 module, loaded for the length of a question. One already in this process (the framework
// loads a plug-in's module to list its classes, and may keep it) is used as it is; otherwise it is
// loaded and entered as a host must (ModuleEntry on Linux, InitDll on Windows), and left again by
// closeModule. One implementation per platform; null when the module cannot be loaded.
void* openModule (const char* modulePath);
void* moduleSymbol (void* module, const char* symbol);
void closeModule (void* module);

} // namespace brelvana
