#include "app/command_line.h"

#include <cctype>
#include <cstdint>

namespace brelvana
{

namespace
{
    // True for well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
    bool isWellFormedUtf8 (const unsigned char* text)
    {
        while (*text != 0)
        {
            const unsigned char lead = *text++;

            if (lead < 0x80)
                continue;

            const int extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;

            if (extra == 0)
                return false;

            std::uint32_t codePoint = lead & (0x3fu >> extra);

            for (int i = 0; i < extra; ++i, ++text)
            {
                if ((*text & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (*text & 0x3fu);
            }

            const std::uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

            if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;
        }

        return true;
    }
}

juce::String textFromArgument (const char* argument)
{
    // The framework's strings write past their end, and its path functions loop forever, on text
    // that is not well-formed UTF-8: such an argument is read byte by byte as Latin-1 instead.
    const auto* bytes = reinterpret_cast<const unsigned char*> (argument);

    if (isWellFormedUtf8 (bytes))
        return juce::String::fromUTF8 (argument);

    juce::String text;

    for (; *bytes != 0; ++bytes)
        text += (juce::juce_wchar) *bytes;

    return text;
}

juce::File fileFromArgument (const char* argument)
{
    auto text = textFromArgument (argument);

   #if JUCE_WINDOWS
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
   #else
    // "." and ".." are resolved here, name by name: the framework reads a leading "~" as a home
    // folder, keeps a ".." that follows "//", and makes a path that climbs above "/" relative.
    if (! text.startsWithChar ('/'))
        text = juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + text;

    juce::StringArray names;

    for (const auto& name : juce::StringArray::fromTokens (text, "/", ""))
    {
        if (name == "..")
            names.remove (names.size() - 1); // does nothing at "/"
        else if (name.isNotEmpty() && name != ".")
            names.add (name);
    }

    return juce::File ("/" + names.joinIntoString ("/"));
   #endif
}

namespace
{
    // Leading blanks and an optional sign, as atoi reads them; true for a minus.
    bool readSign (const unsigned char*& c)
    {
        while (std::isspace (*c))
            ++c;

        const bool negative = *c == '-';

        if (*c == '+' || *c == '-')
            ++c;

        return negative;
    }
}

int parseFramesPerSetting (const char* argument)
{
    // atoi's reading, but saturating: atoi itself is undefined once the digits overflow an int.
    const auto* c = reinterpret_cast<const unsigned char*> (argument);
    const bool negative = readSign (c);

    long long value = 0;

    for (; *c >= '0' && *c <= '9'; ++c)
        value = std::min (value * 10 + (*c - '0'), (long long) maxFramesPerSetting + 1);

    return juce::jlimit (minFramesPerSetting, maxFramesPerSetting, (int) (negative ? -value : value));
}

double parseScale (const char* argument)
{
    const auto* c = reinterpret_cast<const unsigned char*> (argument);
    const bool negative = readSign (c);

    // Anything past the maximum is the maximum: the digits need not be read further.
    double value = 0.0;

    for (; *c >= '0' && *c <= '9'; ++c)
        value = std::min (value * 10.0 + (*c - '0'), maxScale + 1.0);

    if (*c == '.')
        for (double unit = 0.1; *++c >= '0' && *c <= '9'; unit /= 10.0)
            value += unit * (*c - '0');

    return juce::jlimit (minScale, maxScale, negative ? -value : value);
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

    if (argc >= 5)
        commandLine.scale = parseScale (argv[4]);

    return commandLine;
}

} // namespace brelvana
