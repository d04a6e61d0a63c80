/*
 * Loads a plug-in module through dlopen and hands it out as an opaque pointer to a heap-allocated
 * Module, which closeModule must receive exactly once to run the matching exit, drop the reference
 * and delete it.
 */
#include "host/plugin_module.h"

#include <dlfcn.h>

namespace brelvana
{

namespace
{
    struct Module
    {
        void* handle;
        bool entered; // loaded here, so ModuleExit is ours to call
    };
}

void* openModule (const char* modulePath)
{
    // RTLD_NOLOAD gives a handle only if the module is already in the process, but still adds a
    // reference, which the dlclose in closeModule gives back.
    if (auto* loaded = ::dlopen (modulePath, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
        return new Module { loaded, false };

    auto* handle = ::dlopen (modulePath, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return nullptr;

    using Entry = bool (*) (void*);
    const auto entry = reinterpret_cast<Entry> (::dlsym (handle, "ModuleEntry"));

    if (entry == nullptr || ! entry (handle))
    {
        ::dlclose (handle);
        return nullptr;
    }

    return new Module { handle, true };
}

void* moduleSymbol (void* module, const char* symbol)
{
    return module != nullptr ? ::dlsym (static_cast<Module*> (module)->handle, symbol) : nullptr;
}

void closeModule (void* opened)
{
    auto* module = static_cast<Module*> (opened);

    if (module == nullptr)
        return;

    if (module->entered)
        if (const auto exit = reinterpret_cast<bool (*)()> (::dlsym (module->handle, "ModuleExit")))
            exit();

    ::dlclose (module->handle);
    delete module;
}

} // namespace brelvana
