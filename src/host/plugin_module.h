#pragma once

// Asks a VST3 module that the framework has already loaded, through the module's own factory,
// whether its first audio-module class can be created. JUCE 8.0.4's host crashes while cleaning
// up after a class that refuses to be created; asking first lets the run report it instead.
// Kept apart from the framework's headers: the VST3 interfaces are used bare here.

namespace brelvana
{

enum class ClassCheck { creatable, refused, unknown };

// modulePath is the module file (the .so inside a bundle, or the Windows .vst3 file); className
// the name the framework listed. unknown when the module is not loaded or its first class has
// another name.
ClassCheck checkFirstAudioClass (const char* modulePath, const char* className);

// The address of a symbol of a module that this process has already loaded; null otherwise.
// One implementation per platform. releaseLoadedModule gives back what the lookup took.
void* loadedModuleSymbol (const char* modulePath, const char* symbol, void*& module);
void releaseLoadedModule (void* module);

} // namespace brelvana
