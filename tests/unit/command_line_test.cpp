/*
 * Pins down how the probe's argument list becomes a frame count, a scale and file paths. Numbers
 * are read leniently and then clamped, so unreadable text ends at the lower limit instead of
 * failing. readCommandLine is tried with too few, just enough and too many arguments, while the
 * single parsers run over tables of text and expected result. Paths are checked against the
 * working directory of the test process.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

using namespace brelvana;

TEST (CommandLine, FramesPerSettingIsReadLikeAtoiAndClamped)
{
    // Numbers too large for an int must stop at the limit on their own side: 2147483648 gives 32,
    // where a wrapped negative value would give 4.
    const std::pair<const char*, int> cases[] = {
        { "abc", 4 }, { "0", 4 }, { "3", 4 }, { "-5", 4 }, { "4", 4 }, { "12", 12 }, { "32", 32 },
        { "33", 32 }, { "1000", 32 }, { "12x", 12 }, { "  7", 7 }, { "+20", 20 }, { "", 4 },
        { "99999999999999999999999", 32 }, { "-99999999999999999999999", 4 }, { "2147483648", 32 }, { "- 9", 4 },
    };

    for (const auto& [text, frames] : cases)
        EXPECT_EQ (parseFramesPerSetting (text), frames) << "'" << text << "'";
}

TEST (CommandLine, ArgumentsAndTheirDefaults)
{
    const char* none[] = { "brelvana-probe" };
    const char* one[] = { "brelvana-probe", "a.vst3" };
    // The count includes the program's name, so a plug-in alone makes 2 and is still incomplete.
    EXPECT_FALSE (readCommandLine (1, none).complete);
    EXPECT_FALSE (readCommandLine (2, one).complete);

    const char* two[] = { "brelvana-probe", "a.vst3", "out" };
    const auto defaults = readCommandLine (3, two);
    EXPECT_TRUE (defaults.complete);
    EXPECT_EQ (defaults.framesPerSetting, 12);

    EXPECT_EQ (defaults.scale, 1.0);

    const char* scaled[] = { "brelvana-probe", "a.vst3", "out", "6", "2", "ignored" };
    // The fourth entry is the frame count and the fifth the scale; a sixth changes nothing.
    EXPECT_EQ (readCommandLine (6, scaled).framesPerSetting, 6);
    EXPECT_EQ (readCommandLine (6, scaled).scale, 2.0);
}

TEST (CommandLine, ScaleIsReadLenientlyAndClamped)
{
    // A comma ends the number, so "2,5" is 2 and not 2.5.
    const std::pair<const char*, double> cases[] = {
        { "2", 2.0 }, { "1.5", 1.5 }, { " 2.25x", 2.25 }, { "+3", 3.0 }, { "4", 4.0 }, { "4.5", 4.0 },
        { "1000000000000000000000000", 4.0 }, { "1", 1.0 }, { "0.5", 1.0 }, { "-2", 1.0 }, { "abc", 1.0 },
        { "", 1.0 }, { "2,5", 2.0 }, { ".", 1.0 }, { "3.", 3.0 },
    };

    for (const auto& [text, scale] : cases)
        EXPECT_DOUBLE_EQ (parseScale (text), scale) << "'" << text << "'";
}

TEST (CommandLine, PathsAreTakenFromTheWorkingDirectory)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    const std::pair<const char*, juce::File> cases[] = {
        { "plugins/Filter.vst3", cwd.getChildFile ("plugins").getChildFile ("Filter.vst3") },
        { "../Filter.vst3", cwd.getParentDirectory().getChildFile ("Filter.vst3") },
        { "./x/../Filter.vst3", cwd.getChildFile ("Filter.vst3") },
        { "/opt/Plugins/Filter.vst3", juce::File ("/opt/Plugins/Filter.vst3") },
        { "", cwd },
        { "\xc3\xa9t\xc3\xa9.vst3", cwd.getChildFile (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.vst3")) },
    };

    for (const auto& [argument, file] : cases)
        EXPECT_EQ (fileFromArgument (argument), file) << "'" << argument << "'";
}

TEST (CommandLine, PathsThatTheFrameworkMisreads)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // Read as Latin-1, byte ff becomes U+00FF, which is c3 bf in UTF-8, and the doubled slash
    // shrinks to one.
    const std::pair<const char*, juce::File> cases[] = {
        // Not UTF-8, read as Latin-1: the framework looped forever on the first and wrote past
        // the end of its string on the second.
        { "\xff//\x01", juce::File (cwd.getFullPathName() + juce::String::fromUTF8 ("/\xc3\xbf/\x01")) },
        { "\xc0\x80plugin.vst3", juce::File (cwd.getFullPathName() + juce::String::fromUTF8 ("/\xc3\x80\xc2\x80plugin.vst3")) },
       #if ! JUCE_WINDOWS
        // The framework took "~" for the home folder, kept this "..", and made "/./.." relative.
        { "~", juce::File (cwd.getFullPathName() + "/~") },
        { "plugins//../Filter.vst3", cwd.getChildFile ("Filter.vst3") },
        { "/./..", juce::File ("/") },
       #endif
    };

    for (const auto& [argument, file] : cases)
        EXPECT_EQ (fileFromArgument (argument), file) << "'" << argument << "'";
}
