#include "app/run.h"

#if defined (_WIN32)
 #include <windows.h>
 #include <shellapi.h>

 #include <string>
 #include <vector>
#endif

int main (int argc, char* argv[])
{
   #if defined (_WIN32)
    // The narrow arguments are in the ANSI code page, which cannot hold every path. The system's
    // own UTF-16 command line can: the run gets it as UTF-8.
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        std::vector<std::string> utf8;

        for (int i = 0; i < count; ++i)
        {
            const int size = WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string argument ((size_t) (size > 0 ? size - 1 : 0), '\0');

            if (size > 1)
                WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);

            utf8.push_back (std::move (argument));
        }

        LocalFree (wide);

        std::vector<const char*> arguments;

        for (const auto& argument : utf8)
            arguments.push_back (argument.c_str());

        return brelvana::runProbe ((int) arguments.size(), arguments.data());
    }
   #endif

    return brelvana::runProbe (argc, argv);
}
