#pragma once

// The catalogue's run loop: one brelvana-probe process per plug-in, a given number at a time, and
// the demo page of every completed run written as it completes. The loop never waits on one
// process: a probe past its cap and a request to stop are both dealt with within a fraction of a
// second.

#include "catalogue/catalogue_options.h"
#include "catalogue/demo_page.h"
#include "catalogue/gallery.h"

#include <chrono>

namespace brelvana
{

struct RunLimits
{
    std::chrono::milliseconds probe { std::chrono::seconds (runTimeCapSeconds) };
};

struct CatalogueOutcome
{
    std::vector<RunRecord> runs;
    CatalogueFacts facts;
    bool interrupted = false; // stopped by a signal: the runs are incomplete
};

// The probe's command line for one plug-in: the options it was given, its defaults otherwise.
juce::StringArray probeCommand (const juce::File& probe, const juce::File& plugin, const juce::File& folder,
                                const CatalogueOptions& options);

// Probes every plug-in into <outputFolder>/<its folder name>, printing a line per start and end.
// The folder names are the plug-ins' own (uniqueFolderNames) unless given, one per plug-in: a
// shard takes the names the whole list gave its plug-ins.
CatalogueOutcome runCatalogueLoop (const juce::File& probe, const juce::File& outputFolder, const CatalogueOptions& options,
                                   const juce::Array<juce::File>& plugins, int jobs, const RunLimits& limits = {},
                                   const juce::StringArray& folderNames = {});

// From now on SIGINT and SIGTERM make the loop kill its probes, start no other
// and return, interrupted.
void stopLoopOnSignals();

// True once such a signal came.
bool stopRequested();

} // namespace brelvana
