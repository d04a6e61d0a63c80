#pragma once

// The command line: brelvana-probe <plugin.vst3> <dossier de sortie> [images par reglage]
// [echelle]. The usage line names the first three; the scale is for those who know it.

#include <juce_core/juce_core.h>

namespace brelvana
{

constexpr int defaultFramesPerSetting = 12;
constexpr int minFramesPerSetting = 4;
constexpr int maxFramesPerSetting = 32;
constexpr double defaultScale = 1.0;
constexpr double minScale = 1.0;
constexpr double maxScale = 4.0;

constexpr const char* usageLine = "usage : brelvana-probe <plugin.vst3> <dossier de sortie> [images par reglage]";

struct CommandLine
{
    bool complete = false; // false: fewer than two arguments, print the usage line
    juce::File pluginFile;
    juce::File outputFolder;
    int framesPerSetting = defaultFramesPerSetting;
    double scale = defaultScale; // the scale at which to photograph the editor
};

// An argument as text: UTF-8 when its bytes are well-formed UTF-8, otherwise byte by byte as
// Latin-1 (the framework's strings are unsafe on malformed UTF-8).
juce::String textFromArgument (const char* argument);

// A path argument, absolute or relative to the working directory, read as textFromArgument does.
juce::File fileFromArgument (const char* argument);

// The images per setting: leading blanks, an optional sign and decimal digits up to the first
// other character (no digits gives 0), clamped to 4 ... 32. Never rejected; a number too large
// for an int counts as too large, not as garbage.
int parseFramesPerSetting (const char* argument);

// The scale: leading blanks, an optional sign, decimal digits with an optional point and
// fraction, up to the first other character (no digits gives 0), clamped to 1 ... 4. Never
// rejected, whatever the locale.
double parseScale (const char* argument);

CommandLine readCommandLine (int argc, const char* const* argv);

} // namespace brelvana
