#pragma once

// With --compare: the new catalogue against a previous one, compared as brelvana-compare compares
// two catalogues, the report written into the output folder and its verdict put on every card.

#include "catalogue/gallery.h"
#include "compare/report.h"

namespace brelvana
{

// The report's folder inside the output folder; no run folder takes its name.
constexpr const char* comparisonFolderName = "comparison";

// What is wrong with the previous catalogue's folder, checked before any run: it must hold a
// catalogue.json and be another folder than the output. Empty when it will do.
juce::String checkPreviousCatalogue (const juce::File& previous, const juce::File& output);

// Puts the report's verdict on each run (matched by folder) and lists in the facts the plug-ins
// that the new catalogue lacks.
void labelRuns (const ComparisonReport& report, const juce::File& previous, std::vector<RunRecord>& runs, CatalogueFacts& facts);

// Compares the output folder, whose catalogue.json is written, with the previous catalogue into
// <output>/comparison/, then labels the runs. Returns what went wrong, or an empty text.
juce::String compareWithPrevious (const juce::File& previous, const juce::File& output, std::vector<RunRecord>& runs,
                                  CatalogueFacts& facts);

} // namespace brelvana
