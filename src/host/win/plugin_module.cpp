/*
 * Opens a plug-in module through the Windows loader from a UTF-8 path. openModule either shares a
 * copy already in the process or loads and initialises one. The resulting Module records which, so
 * closeModule knows whether to call ExitDll before giving up its reference.
 */
#include "host/plugin_module.h"

#include <windows.h>

#include <string>

namespace brelvana
{

namespace
{
    struct Module
    {
        HMODULE handle;
        bool entered; // loaded here, so ExitDll is ours to call
    };

    std::wstring widePath (const char* utf8)
    {
        // Length -1 makes both calls count the terminating null: "ab" gives size 3. A failed
        // conversion gives 0, and the path then reads as empty through c_str.
        const int size = MultiByteToWideChar (CP_UTF8, 0, utf8, -1, nullptr, 0);
        std::wstring path ((size_t) (size > 0 ? size : 1), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, utf8, -1, path.data(), size);
        return path;
    }
}

void* openModule (const char* modulePath)
{
    const auto path = widePath (modulePath);
    HMODULE handle = nullptr;

    // Already loaded: take a reference, so that closing gives it back.
    if (GetModuleHandleExW (0, path.c_str(), &handle) && handle != nullptr)
        return new Module { handle, false };

    handle = LoadLibraryW (path.c_str());

    if (handle == nullptr)
        return nullptr;

    const auto init = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (handle, "InitDll")));

    // InitDll is optional here: without it the module is still used, but entered stays false and
    // ExitDll is not called later.
    if (init != nullptr && ! init())
    {
        FreeLibrary (handle);
        return nullptr;
    }

    return new Module { handle, init != nullptr };
}

void* moduleSymbol (void* module, const char* symbol)
{
    return module != nullptr ? reinterpret_cast<void*> (GetProcAddress (static_cast<Module*> (module)->handle, symbol)) : nullptr;
}

void closeModule (void* opened)
{
    auto* module = static_cast<Module*> (opened);

    if (module == nullptr)
        return;

    if (module->entered)
        if (const auto exit = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (module->handle, "ExitDll"))))
            exit();

    FreeLibrary (module->handle);
    delete module;
}

} // namespace brelvana
