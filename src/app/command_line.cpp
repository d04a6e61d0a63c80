#include "app/command_line.h"

#include <cctype>

namespace brelvana
{

juce::File fileFromArgument (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
}

int parseFramesPerSetting (const char* argument)
{
    // atoi's reading, but saturating: atoi itself is undefined once the digits overflow an int.
    const auto* c = reinterpret_cast<const unsigned char*> (argument);

    while (std::isspace (*c))
        ++c;

    bool negative = false;

    if (*c == '+' || *c == '-')
        negative = *c++ == '-';

    long long value = 0;

    for (; *c >= '0' && *c <= '9'; ++c)
        value = std::min (value * 10 + (*c - '0'), (long long) maxFramesPerSetting + 1);

    return juce::jlimit (minFramesPerSetting, maxFramesPerSetting, (int) (negative ? -value : value));
}

CommandLine readCommandLine (int argc, const char* const* argv)
{
    CommandLine commandLine;

    if (argc < 3)
        return commandLine;

    commandLine.complete = true;
    commandLine.pluginFile = fileFromArgument (argv[1]);
    commandLine.outputFolder = fileFromArgument (argv[2]);

    if (argc >= 4)
        commandLine.framesPerSetting = parseFramesPerSetting (argv[3]);

    return commandLine;
}

} // namespace brelvana
