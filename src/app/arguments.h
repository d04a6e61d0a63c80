#pragma once

// The program's arguments as UTF-8 bytes, the program's name first. On Windows they come from the
// system's UTF-16 command line, since the narrow arguments are in the ANSI code page, which cannot
// hold every path; elsewhere they are argv as given, whatever its bytes.

#include <string>
#include <vector>

namespace brelvana
{

std::vector<std::string> utf8Arguments (int argc, const char* const* argv);

// Pointers into the arguments, for code that reads an argc and argv.
inline std::vector<const char*> argumentPointers (const std::vector<std::string>& arguments)
{
    std::vector<const char*> pointers;

    for (const auto& argument : arguments)
        pointers.push_back (argument.c_str());

    return pointers;
}

} // namespace brelvana
