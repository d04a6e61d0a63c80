#pragma once

// The catalogue's two overview files, made from the records of its runs: index.html, a gallery
// page with one card per plug-in, and catalogue.json with the same facts for scripts.

#include "catalogue/probe_report.h"

#include <string>
#include <vector>

namespace brelvana
{

struct RunRecord
{
    juce::String name;       // the plug-in's bundle name
    juce::String folderName; // its folder in the output, which the links point into
    juce::String pluginPath;
    RunStatus status = RunStatus::notStarted;
    ProbeReport report;
    juce::String failure;    // for a run that did not complete: what its card says
    juce::String version;    // demo.json's "pluginVersion", when there is one
    double wallSeconds = 0.0;
    bool hasPage = false;    // its demo.html was made
    juce::String pageProblem; // why demo.html was not made after a completed run
    juce::String comparison;  // with --compare: what changed since the previous catalogue ("unchanged", ...)
    juce::String comparisonLink; // and where the report says it, relative to the output folder
};

// A plug-in of the previous catalogue that the new one lacks.
struct GoneRun
{
    juce::String folderName;
    juce::String comparisonLink;
};

struct CatalogueFacts
{
    int jobs = 1;
    double wallSeconds = 0.0;
    juce::String comparedWith;   // with --compare: the previous catalogue's folder
    juce::String comparisonLink; // its report
    std::vector<GoneRun> gone;
    juce::String shard;          // with --shard: "i/n"; empty for a whole catalogue
};

// A self-contained page (inline style, relative links): it opens from disk. Every text is
// HTML-escaped and every link percent-encoded.
std::string galleryHtml (const std::vector<RunRecord>& runs, const CatalogueFacts& facts);

// One line of JSON, "brelvana-catalogue-v1", with the members of every run always present and in
// a fixed order (null where a fact is missing). A shard's catalogue ends with "shard": "i/n".
std::string catalogueJson (const std::vector<RunRecord>& runs, const CatalogueFacts& facts);

// Writes index.html and catalogue.json into the output folder. Returns the file it could not
// write, or an empty text.
juce::String writeGallery (const juce::File& outputFolder, const std::vector<RunRecord>& runs, const CatalogueFacts& facts);

// A relative URL to a file in a run's folder: every byte but the unreserved ones percent-encoded.
juce::String linkInto (const juce::String& folderName, const juce::String& fileName);

} // namespace brelvana
