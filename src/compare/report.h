#pragma once

// The comparison's report: report.json, one line for scripts, and report.html, a page that opens
// from disk and shows every changed control before, after and their difference.

#include "compare/comparison.h"

#include <string>
#include <vector>

namespace brelvana
{

constexpr const char* reportFormat = "brelvana-compare-v1";

struct ComparisonReport
{
    juce::String before, after;  // the folders compared, as full paths
    bool catalogues = false;     // two catalogues, else two demos
    bool strict = false;
    juce::String sameBuild;      // the second run of the before build, when one was given
    std::vector<PluginComparison> plugins;

    bool counts() const;
};

// The id of a plug-in's section in report.html, by its place in the report.
juce::String reportAnchor (int pluginIndex);

// One line of JSON, every member always present (null where a fact is missing), and a line end.
std::string reportJson (const ComparisonReport& report);

std::string reportHtml (const ComparisonReport& report);

// Writes report.html and report.json into the folder, creating it. Returns the file it could not
// write, or an empty text.
juce::String writeReport (const juce::File& folder, const ComparisonReport& report);

} // namespace brelvana
