/*
 * Cuts a plug-in list into slices for several machines and joins the catalogues they wrote.
 * Slicing works on positions in the list alone. Merging reads each folder's catalogue.json into a
 * Shard, checks the shards against each other, and only then creates the output folder, copies the
 * run folders and sorts the records. Each step reports a problem as text, empty when it went well,
 * and the first problem ends the merge.
 */
#include "catalogue/shards.h"

#include "catalogue/plugin_list.h"
#include "catalogue/real_path.h"
#include "compare/demo_input.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace brelvana
{

namespace
{
    // The reverse of statusName. "not started" is not in the list, because it shares the fallback
    // with names that are unknown or absent.
    RunStatus statusFromName (const juce::String& name)
    {
        for (const auto status : { RunStatus::completed, RunStatus::failed, RunStatus::crashed, RunStatus::timedOut })
            if (statusName (status) == name)
                return status;

        return RunStatus::notStarted;
    }

    // A key that is absent or null in the JSON reads as void, so optional fields become zero here
    // and an empty text below.
    int countOrZero (const juce::var& value) { return value.isVoid() ? 0 : (int) value; }
    juce::String textOrEmpty (const juce::var& value) { return value.isVoid() ? juce::String() : value.toString(); }

    // One shard's catalogue, read.
    struct Shard
    {
        juce::File folder;
        int index = 0, count = 0;
        std::vector<RunRecord> runs;
        CatalogueFacts facts;
    };

    // The shard's catalogue.json read, or why it is none.
    juce::String readShard (const juce::File& folder, Shard& shard)
    {
        const auto file = folder.getChildFile ("catalogue.json");

        if (! file.existsAsFile())
            return folder.getFullPathName() + " holds no catalogue.json";

        // Size, depth, format and that every folder lies inside the shard, checked as a comparison does.
        if (const auto reading = readCatalogueFile (file); ! reading.ok)
            return reading.problem;

        // Parsed again here for the fields a merge needs; from the reading above only its verdict
        // is used.
        const auto document = juce::JSON::parse (file);
        const auto name = document["shard"].toString();
        const auto index = name.upToFirstOccurrenceOf ("/", false, false);
        const auto count = name.fromFirstOccurrenceOf ("/", false, false);

        // Digits alone are let through, so a sign is refused. Indices count from zero: with n = 4,
        // "0/4" to "3/4" pass and "4/4" does not.
        if (! name.containsChar ('/') || ! index.containsOnly ("0123456789") || ! count.containsOnly ("0123456789")
             || index.isEmpty() || count.isEmpty() || count.getIntValue() < 1 || index.getIntValue() >= count.getIntValue())
            return file.getFullPathName() + " is no shard's catalogue: it was not written with --shard i/n";

        shard.folder = folder;
        shard.index = index.getIntValue();
        shard.count = count.getIntValue();
        shard.facts.jobs = countOrZero (document["jobs"]);
        // Stored as whole milliseconds, kept as seconds: 1500 becomes 1.5.
        shard.facts.wallSeconds = countOrZero (document["milliseconds"]) / 1000.0;

        for (const auto& run : *document["runs"].getArray())
            shard.runs.push_back (runRecordFromJson (run));

        return {};
    }

    // Every shard of one n, each once.
    juce::String checkShardsComplete (const std::vector<Shard>& shards)
    {
        // The first shard sets the n that the others must match, so the list must not be empty.
        const int count = shards.front().count;
        std::map<int, juce::File> seen;

        for (const auto& shard : shards)
        {
            if (shard.count != count)
                return "the shards were cut in different numbers of slices: " + shardName (shards.front().index, count)
                     + " in " + shards.front().folder.getFullPathName() + ", " + shardName (shard.index, shard.count)
                     + " in " + shard.folder.getFullPathName();

            // When the index is already there, emplace leaves the entry alone and returns its
            // position, which lets the message name both folders.
            if (const auto [at, added] = seen.emplace (shard.index, shard.folder); ! added)
                return "shard " + shardName (shard.index, count) + " is given twice: " + at->second.getFullPathName()
                     + " and " + shard.folder.getFullPathName();
        }

        juce::StringArray missing;

        // Indices were checked to lie below n when read, so what is absent here is all that can be
        // missing: 0/3 and 2/3 alone give "shard 1/3 missing".
        for (int i = 0; i < count; ++i)
            if (seen.count (i) == 0)
                missing.add (shardName (i, count));

        if (! missing.isEmpty())
            return "shard" + juce::String (missing.size() > 1 ? "s " : " ") + missing.joinIntoString (", ") + " missing";

        return {};
    }
}

// Needs 0 <= index < count. Each slice ends where the next begins, so rounding loses nothing: 10
// plug-ins in 3 slices are cut at 0, 3, 6 and 10, giving 3, 3 and 4. With fewer plug-ins than
// slices, some slices are empty.
std::vector<int> shardPositions (const juce::Array<juce::File>& plugins, int index, int count)
{
    std::vector<int> byRealPath ((size_t) plugins.size());
    std::iota (byRealPath.begin(), byRealPath.end(), 0);

    // Resolved once up front: the sort compares a path many times, and each resolution asks the
    // file system.
    juce::StringArray paths;

    for (const auto& plugin : plugins)
        paths.add (realPath (plugin));

    // Sorts positions, not files, so the caller's list stays as it is. Being stable, it keeps
    // entries with equal real paths in list order.
    std::stable_sort (byRealPath.begin(), byRealPath.end(), [&] (int a, int b) { return paths[a] < paths[b]; });

    // 64 bits wide, so that index * size is computed without overflowing an int.
    const auto size = (std::int64_t) byRealPath.size();
    const auto first = byRealPath.begin() + (std::ptrdiff_t) (index * size / count);
    const auto last = byRealPath.begin() + (std::ptrdiff_t) ((index + 1) * size / count);
    std::vector<int> positions (first, last);
    // The slice was cut in real-path order; sorting the positions brings back the order of the
    // list.
    std::sort (positions.begin(), positions.end());
    return positions;
}

juce::String shardName (int index, int count)
{
    return juce::String (index) + "/" + juce::String (count);
}

// The report's hasSummary and errorLine keep their defaults: the status and the failure text say
// what became of a run read back.
RunRecord runRecordFromJson (const juce::var& run)
{
    RunRecord record;
    record.name = textOrEmpty (run["name"]);
    record.folderName = textOrEmpty (run["folder"]);
    record.pluginPath = textOrEmpty (run["plugin"]);
    record.status = statusFromName (run["status"].toString());
    record.version = textOrEmpty (run["version"]);
    record.report.recorded = countOrZero (run["recorded"]);
    record.report.withoutControl = countOrZero (run["withoutControl"]);
    record.report.rejected = countOrZero (run["rejected"]);
    record.report.imageWidth = countOrZero (run["width"]);
    record.report.imageHeight = countOrZero (run["height"]);
    record.wallSeconds = countOrZero (run["milliseconds"]) / 1000.0;
    record.failure = textOrEmpty (run["error"]);
    // Only the presence of "demo" counts; its value is not kept.
    record.hasPage = ! run["demo"].isVoid();
    record.pageProblem = textOrEmpty (run["pageProblem"]);
    record.comparison = textOrEmpty (run["comparison"]);
    return record;
}

MergeOutcome mergeShards (const juce::Array<juce::File>& folders, const juce::File& output)
{
    MergeOutcome outcome;
    std::vector<Shard> shards;

    for (const auto& folder : folders)
    {
        Shard shard;

        // The problem is stored in the outcome before it is tested, so returning the outcome also
        // returns the reason.
        if (outcome.problem = readShard (folder, shard); outcome.problem.isNotEmpty())
            return outcome;

        shards.push_back (std::move (shard));
    }

    // Comes after all shards are read, since a missing or repeated slice shows only in the whole
    // set.
    if (outcome.problem = checkShardsComplete (shards); outcome.problem.isNotEmpty())
        return outcome;

    // A run folder or a plug-in in two shards: the shards were not cut from one list.
    std::map<juce::String, juce::File> folderOwners, pluginOwners;

    for (const auto& shard : shards)
        for (const auto& run : shard.runs)
        {
            for (auto* owners : { &folderOwners, &pluginOwners })
            {
                // Folder names are compared in lower case, because "Comp" and "comp" would land in
                // one folder where the file system ignores case. Plug-in paths are compared as
                // written.
                const auto& key = owners == &folderOwners ? run.folderName.toLowerCase() : run.pluginPath;

                if (const auto [at, added] = owners->emplace (key, shard.folder); ! added)
                {
                    outcome.problem = (owners == &folderOwners ? "the run folder " + run.folderName : "the plug-in " + run.pluginPath)
                                    + " is in two shards: " + at->second.getFullPathName() + " and " + shard.folder.getFullPathName()
                                    + "; were they cut from one list?";
                    return outcome;
                }
            }
        }

    // The merge has only read until now, so a refusal up to this point leaves the output as it
    // was.
    if (output.exists() && (! output.isDirectory() || output.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0))
    {
        outcome.problem = "the output folder must be new or empty: " + output.getFullPathName();
        return outcome;
    }

    if (! output.createDirectory())
    {
        outcome.problem = "cannot create " + output.getFullPathName();
        return outcome;
    }

    for (const auto& shard : shards)
    {
        for (const auto& run : shard.runs)
        {
            const auto from = runFolderInside (shard.folder, run.folderName);

            // A run without a folder is no error: its record is still kept. A failed copy ends the
            // merge, and folders copied before it stay in the output.
            if (from.isDirectory() && ! from.copyDirectoryTo (output.getChildFile (run.folderName)))
            {
                outcome.problem = "cannot copy " + from.getFullPathName() + " into " + output.getFullPathName();
                return outcome;
            }

            outcome.runs.push_back (run);
        }

        // The machines ran side by side: the catalogue took as long as its slowest shard.
        outcome.facts.jobs = std::max (outcome.facts.jobs, shard.facts.jobs);
        outcome.facts.wallSeconds = std::max (outcome.facts.wallSeconds, shard.facts.wallSeconds);
    }

    // The runs were gathered shard by shard; sorting them by the list's own rule makes the result
    // independent of the order in which the folders were given.
    std::stable_sort (outcome.runs.begin(), outcome.runs.end(), [] (const RunRecord& a, const RunRecord& b)
    {
        return listedBefore (a.name, a.pluginPath, b.name, b.pluginPath);
    });

    return outcome;
}

} // namespace brelvana
