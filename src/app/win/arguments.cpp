/*
 * Converts each wide argument in two calls, measure then write; argv serves only when splitting
 * fails.
 */
#include "app/arguments.h"

#include <windows.h>
#include <shellapi.h>

namespace brelvana
{

std::vector<std::string> utf8Arguments (int argc, const char* const* argv)
{
    int count = 0;
    auto** wide = CommandLineToArgvW (GetCommandLineW(), &count);

    if (wide == nullptr)
        return { argv, argv + argc };

    std::vector<std::string> utf8;

    for (int i = 0; i < count; ++i)
    {
        // The size counts the terminating null: "abc" gives 4, so the string holds 3; a failure
        // gives 0 and an empty argument.
        const int size = WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument ((size_t) (size > 0 ? size - 1 : 0), '\0');

        if (size > 1)
            WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);

        utf8.push_back (std::move (argument));
    }

    // One block holds the pointers and their strings.
    LocalFree (wide);
    return utf8;
}

} // namespace brelvana
