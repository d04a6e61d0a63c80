// The command line: parseFramesPerSetting on any bytes against a plain reading (blanks, a sign,
// digits, saturated, clamped to 4 ... 32); fileFromArgument on any bytes against a lexical
// resolution of the path (absolute paths kept, relative ones under the working directory, "."
// and ".." resolved); readCommandLine's use of both.

#include "app/command_line.h"
#include "fuzz_check.h"

#include <cstring>
#include <vector>

namespace
{
    int referenceFrames (const std::string& text)
    {
        size_t i = 0;

        while (i < text.size() && std::strchr (" \t\n\v\f\r", text[i]) != nullptr && text[i] != 0)
            ++i;

        bool negative = false;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';

        long long value = 0;

        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = std::min (value * 10 + (text[i] - '0'), 1000000000LL);

        if (negative)
            value = -value;

        return (int) std::min (32LL, std::max (4LL, value));
    }

    // The path as a shell user means it: relative to the working directory unless it starts
    // with "/", empty and "." components dropped, ".." taking one component off (none at the root).
    juce::String referencePath (const juce::String& argument)
    {
        const auto full = argument.startsWithChar ('/') ? argument
                                                        : juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + argument;
        juce::StringArray kept;

        for (const auto& part : juce::StringArray::fromTokens (full, "/", ""))
        {
            if (part.isEmpty() || part == ".")
                continue;

            if (part == "..")
            {
                if (! kept.isEmpty())
                    kept.remove (kept.size() - 1);

                continue;
            }

            kept.add (part);
        }

        return "/" + kept.joinIntoString ("/");
    }

    void checkFile (const std::string& argument)
    {
        const auto path = brelvana::fileFromArgument (argument.c_str()).getFullPathName();
        FUZZ_CHECK (path.startsWithChar ('/'), "'" << argument << "' gave '" << path << "'");

        // Well-formed UTF-8 is read as such, anything else as Latin-1.
        juce::String text;

        if (fuzzing::isStrictUtf8 (argument))
            text = juce::String::fromUTF8 (argument.c_str());
        else
            for (const char c : argument)
                text += (juce::juce_wchar) (unsigned char) c;

        // A "." or "//" left in the result names the same file: both sides are compared resolved.
        const auto expected = referencePath (text);
        FUZZ_CHECK (referencePath (path) == expected, "'" << argument << "' gave '" << path << "' instead of '" << expected << "'");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);

    switch (in.ConsumeIntegralInRange (0, 2))
    {
        case 0:
        {
            const std::string text (in.ConsumeRemainingBytesAsString().c_str());
            const int frames = brelvana::parseFramesPerSetting (text.c_str());
            FUZZ_CHECK (frames >= 4 && frames <= 32 && frames == referenceFrames (text),
                        "'" << text << "' read as " << frames << " instead of " << referenceFrames (text));
            break;
        }

        case 1:
            checkFile (in.ConsumeRemainingBytesAsString().c_str());
            break;

        default:
        {
            // Arguments separated by NUL bytes, as the process receives them.
            const auto bytes = in.ConsumeRemainingBytesAsString();
            std::vector<std::string> arguments;

            for (size_t start = 0; start <= bytes.size() && arguments.size() < 6;)
            {
                const auto end = std::min (bytes.find ('\0', start), bytes.size());
                arguments.push_back (bytes.substr (start, end - start));
                start = end + 1;
            }

            std::vector<const char*> argv;

            for (const auto& a : arguments)
                argv.push_back (a.c_str());

            const int argc = (int) argv.size();
            const auto commandLine = brelvana::readCommandLine (argc, argv.data());
            FUZZ_CHECK (commandLine.complete == (argc >= 3), argc << " arguments");

            if (argc >= 3)
            {
                FUZZ_CHECK (commandLine.pluginFile == brelvana::fileFromArgument (argv[1]), arguments[1]);
                FUZZ_CHECK (commandLine.outputFolder == brelvana::fileFromArgument (argv[2]), arguments[2]);
                const int frames = argc >= 4 ? brelvana::parseFramesPerSetting (argv[3]) : brelvana::defaultFramesPerSetting;
                FUZZ_CHECK (commandLine.framesPerSetting == frames, commandLine.framesPerSetting);
            }

            break;
        }
    }

    return 0;
}
