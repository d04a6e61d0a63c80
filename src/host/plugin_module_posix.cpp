#include "host/plugin_module.h"

#include <dlfcn.h>

namespace brelvana
{

void* loadedModuleSymbol (const char* modulePath, const char* symbol, void*& module)
{
    // RTLD_NOLOAD: only a module the framework loaded (and initialised) is looked at.
    module = ::dlopen (modulePath, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return module != nullptr ? ::dlsym (module, symbol) : nullptr;
}

void releaseLoadedModule (void* module)
{
    if (module != nullptr)
        ::dlclose (module);
}

} // namespace brelvana
