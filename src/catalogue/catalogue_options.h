#pragma once

// The command line: brelvana-catalogue <plugin.vst3 | folder>... <output folder> [--jobs N]
// [--frames N] [--scale S] [--compare <previous catalogue folder>] [--shard i/n], or
// brelvana-catalogue --merge <shard folder>... <output folder>. Options may stand anywhere
// before "--", after which every argument is a path; the last path is the output folder, the ones
// before it are plug-ins or folders to search. --help (or -h) asks for the help text.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace brelvana
{

constexpr const char* catalogueUsageLine =
    "usage: brelvana-catalogue <plugin.vst3 | folder>... <output folder> [--jobs N] [--frames N] [--scale S]"
    " [--compare <previous catalogue folder>] [--shard i/n] [--split N]\n"
    "       brelvana-catalogue --merge <shard folder>... <output folder>";

// More probes at once than this only queue for the processor.
constexpr int maxCatalogueJobs = 64;

// Instances of one plug-in at once, at most.
constexpr int maxSplitInstances = 16;

// More machines than this share no catalogue.
constexpr int maxShards = 10000;

struct CatalogueOptions
{
    juce::StringArray inputs;  // plug-ins and folders, as given
    juce::String outputFolder; // as given
    int jobs = 0;              // 0: the platform's default
    juce::String frames;       // passed to every probe; empty: not passed, the probe's default
    juce::String scale;        // likewise
    juce::String compareWith;  // a previous catalogue folder to compare the new one with; empty: none
    int shardIndex = 0;        // with --shard i/n: i, counted from 0
    int shardCount = 0;        // and n; 0: no shard, the whole list
    bool merge = false;        // --merge: the inputs are shard folders to join
    int split = 1;             // --split N: instances probing each plug-in; 1: a single probe
};

struct OptionsReading
{
    bool help = false;  // --help or -h: nothing else counts
    bool valid = false;
    juce::String problem; // why not valid, for the line before the usage line
    CatalogueOptions options;
};

// Reads the arguments after the program's name. Numbers are checked strictly, unlike the
// probe's lenient reading: a typing mistake in a command that runs for minutes is better caught
// at once. --jobs takes 1 to 64, --frames 4 to 32, --scale a decimal number from 1 to 4; each
// also as --name=value. --shard takes i/n with 0 <= i < n <= 10000; --merge takes no other option.
OptionsReading readCatalogueOptions (const juce::StringArray& arguments);

// The same from the program's arguments as UTF-8 bytes (its name first), each read as the probe
// reads its own: bytes that are not UTF-8 are taken as Latin-1.
OptionsReading readCatalogueCommandLine (const std::vector<std::string>& arguments);

// What --help prints: the usage line, then what the program does and each option.
juce::String catalogueHelp (int defaultJobs);

} // namespace brelvana
