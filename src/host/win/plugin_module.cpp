#include "host/plugin_module.h"

#include <windows.h>

#include <string>

namespace brelvana
{

void* loadedModuleSymbol (const char* modulePath, const char* symbol, void*& module)
{
    const int size = MultiByteToWideChar (CP_UTF8, 0, modulePath, -1, nullptr, 0);
    std::wstring path ((size_t) (size > 0 ? size : 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, modulePath, -1, path.data(), size);

    // Only a module the framework loaded is looked at; GetModuleHandle takes no reference.
    auto* handle = GetModuleHandleW (path.c_str());
    module = nullptr;
    return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (handle, symbol)) : nullptr;
}

void releaseLoadedModule (void*) {}

} // namespace brelvana
