#pragma once

// One comparison from folders to report: reads two demos or two catalogues (and, when given, a
// second run of the before build), compares them and writes report.html and report.json.

#include "compare/report.h"

namespace brelvana
{

constexpr const char* compareUsageLine =
    "usage: brelvana-compare <before> <after> <report folder> [--strict] [--same-build <folder>]";

struct CompareRequest
{
    juce::File before, after, reportFolder;
    bool strict = false;
    juce::File sameBuild; // a second run of the before build; the null file when none
};

struct CompareOutcome
{
    int exitCode = 2;     // 0: nothing that counts differs; 1: something does; 2: an input could not be used
    juce::String problem; // for exit code 2: what is wrong, naming the file
    ComparisonReport report;
};

CompareOutcome runComparison (const CompareRequest& request);

} // namespace brelvana
