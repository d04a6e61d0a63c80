/*
 * Rejects an unusable previous catalogue before any work, then compares the finished output folder
 * with it and copies the verdicts into the run records and catalogue facts. Report entries and
 * runs are matched by folder name alone. The labels live only in memory: the comparison needs
 * catalogue.json on disk first, and the gallery files show the labels only when they are written
 * after this step.
 */
#include "catalogue/comparison_step.h"

#include "catalogue/real_path.h"
#include "compare/compare_run.h"

namespace brelvana
{

juce::String checkPreviousCatalogue (const juce::File& previous, const juce::File& output)
{
    if (! previous.isDirectory())
        return "--compare: " + previous.getFullPathName() + " is not a folder";

    if (! previous.getChildFile ("catalogue.json").existsAsFile())
        return "--compare: " + previous.getFullPathName() + " holds no catalogue.json";

    // The runs would replace what they are to be compared with. An output folder yet to be made
    // keeps its path as given, which cannot be the real path of an existing folder.
    if (realPath (previous) == realPath (output))
        return "--compare names the output folder itself: name a copy of the previous catalogue";

    return {};
}

void labelRuns (const ComparisonReport& report, const juce::File& previous, std::vector<RunRecord>& runs, CatalogueFacts& facts)
{
    const auto reportLink = juce::String (comparisonFolderName) + "/report.html";
    facts.comparedWith = previous.getFullPathName();
    facts.comparisonLink = reportLink;
    facts.gone.clear();

    // The index matters as well as the entry, because the report's anchors are numbered by
    // position in this list.
    for (int i = 0; i < (int) report.plugins.size(); ++i)
    {
        const auto& plugin = report.plugins[(size_t) i];
        const auto link = reportLink + "#" + reportAnchor (i);
        bool onACard = false;

        for (auto& run : runs)
            if (run.folderName == plugin.folder)
            {
                run.comparison = cardLabel (plugin);
                run.comparisonLink = link;
                onACard = true;
            }

        // A removed plug-in whose folder still has a run carries its label on that card, so it is
        // not listed a second time as gone.
        if (! onACard && plugin.status == PluginStatus::removed)
            facts.gone.push_back ({ plugin.folder, link });
    }
}

juce::String compareWithPrevious (const juce::File& previous, const juce::File& output, std::vector<RunRecord>& runs,
                                  CatalogueFacts& facts)
{
    CompareRequest request;
    request.before = previous;
    request.after = output;
    request.reportFolder = output.getChildFile (comparisonFolderName);
    const auto outcome = runComparison (request);

    // Returning here leaves the runs and facts as they were; an exit code other than 2 goes on to
    // labelling.
    if (outcome.exitCode == 2)
        return outcome.problem;

    labelRuns (outcome.report, previous, runs, facts);
    return {};
}

} // namespace brelvana
