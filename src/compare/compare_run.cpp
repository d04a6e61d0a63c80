/*
 * Turns a request naming two inputs into a written report and an exit code. Inputs are classified
 * first, and both must be of one kind, as must the optional second run of the before build. Demos
 * are then read, paired directly or by run folder name, and passed to compareOne, which learns the
 * animated areas before it compares. The results gather in the outcome's report, which is written
 * last. A failure on the way fills in the problem and returns with the exit code still at its
 * initial 2.
 */
#include "compare/compare_run.h"

#include <algorithm>
#include <map>

namespace brelvana
{

namespace
{
    struct Input
    {
        InputFolder kind;
        juce::File folder;
    };

    // A catalogue's runs by folder name, with the demo of each completed one read.
    struct CatalogueDemos
    {
        juce::String problem;
        std::map<juce::String, std::optional<Demo>> byFolder; // none for a run without a demo
    };

    // Stops at the first file that cannot be read. A problem that is not empty marks the whole
    // result as unusable, even though byFolder may already hold some runs.
    CatalogueDemos readCatalogueDemos (const juce::File& folder)
    {
        CatalogueDemos result;
        const auto catalogue = readCatalogueFile (folder.getChildFile ("catalogue.json"));

        if (! catalogue.ok)
        {
            result.problem = catalogue.problem;
            return result;
        }

        for (const auto& run : catalogue.runs)
        {
            std::optional<Demo> demo;

            // A run that did not complete keeps an entry without a demo, so its folder is still
            // listed and compareOne can report it.
            if (run.completed)
            {
                // The catalogue's reader refused every name that leads outside it.
                auto reading = readDemoFile (runFolderInside (folder, run.folder).getChildFile ("demo.json"));

                if (! reading.ok)
                {
                    result.problem = reading.problem;
                    return result;
                }

                demo = std::move (reading.demo);
            }

            // The folder name is the key that pairs runs across catalogues. If a name came twice,
            // the later run would replace the earlier one.
            result.byFolder[run.folder] = std::move (demo);
        }

        return result;
    }

    // With demos on both sides the work goes to compareDemos. Otherwise only the facts of the side
    // that exists are kept and the status tells which side that was. The same-build demo matters
    // only in the first case.
    PluginComparison compareOne (const std::optional<Demo>& before, const std::optional<Demo>& after,
                                 const std::optional<Demo>& sameBuild, bool strict)
    {
        if (before && after)
        {
            std::vector<juce::Rectangle<int>> animated;

            if (sameBuild)
                animated = learnAnimation (*before, *sameBuild);

            auto result = compareDemos (*before, *after, animated, strict);
            // Records that a second run was available, even when learnAnimation found no moving
            // area in it.
            result.animationLearned = sameBuild.has_value();
            return result;
        }

        PluginComparison result;

        if (before)
            result.beforeFacts = demoFacts (*before);

        if (after)
            result.afterFacts = demoFacts (*after);

        result.status = after ? PluginStatus::added : before ? PluginStatus::removed : PluginStatus::notCompared;
        // True when exactly one side has a demo. Two missing demos give notCompared, which does
        // not count as a difference.
        result.counts = before.has_value() != after.has_value();

        if (! before && ! after)
            result.problem = "no demo on either side: the runs did not complete";

        return result;
    }
}

CompareOutcome runComparison (const CompareRequest& request)
{
    CompareOutcome outcome;
    auto& report = outcome.report;
    report.before = request.before.getFullPathName();
    report.after = request.after.getFullPathName();
    report.strict = request.strict;
    // The null file becomes an empty string, and the test further down reads that as no second run
    // given.
    report.sameBuild = request.sameBuild == juce::File() ? juce::String() : request.sameBuild.getFullPathName();

    const auto before = classifyInput (request.before);
    const auto after = classifyInput (request.after);

    for (const auto* input : { &before, &after })
        if (! input->ok)
        {
            outcome.problem = input->problem;
            return outcome;
        }

    const auto kindName = [] (InputKind kind) { return kind == InputKind::demo ? "a single demo" : "a catalogue"; };

    if (before.kind != after.kind)
    {
        outcome.problem = report.before + " is " + kindName (before.kind) + " and " + report.after + " is " + kindName (after.kind)
                        + ": compare two demos or two catalogues";
        return outcome;
    }

    std::optional<InputFolder> sameBuild;

    if (report.sameBuild.isNotEmpty())
    {
        sameBuild = classifyInput (request.sameBuild);

        if (! sameBuild->ok)
        {
            outcome.problem = sameBuild->problem;
            return outcome;
        }

        if (sameBuild->kind != before.kind)
        {
            outcome.problem = "--same-build " + report.sameBuild + " is " + kindName (sameBuild->kind) + ", but " + report.before
                            + " is " + kindName (before.kind);
            return outcome;
        }
    }

    report.catalogues = before.kind == InputKind::catalogue;

    if (! report.catalogues)
    {
        // The third entry stays empty without a second run, which compareOne takes as having no
        // animation to learn.
        std::optional<Demo> demos[3];
        const juce::File files[3] = { request.before, request.after, request.sameBuild };

        for (int i = 0; i < (sameBuild ? 3 : 2); ++i)
        {
            auto reading = readDemoFile (files[i].getChildFile ("demo.json"));

            if (! reading.ok)
            {
                outcome.problem = reading.problem;
                return outcome;
            }

            demos[i] = std::move (reading.demo);
        }

        report.plugins.push_back (compareOne (demos[0], demos[1], demos[2], request.strict));
    }
    else
    {
        CatalogueDemos catalogues[3];
        const juce::File files[3] = { request.before, request.after, request.sameBuild };

        for (int i = 0; i < (sameBuild ? 3 : 2); ++i)
        {
            catalogues[i] = readCatalogueDemos (files[i]);

            if (catalogues[i].problem.isNotEmpty())
            {
                outcome.problem = catalogues[i].problem;
                return outcome;
            }
        }

        juce::StringArray folders;

        // Only before and after supply names. A folder found only in the same-build catalogue is
        // not compared with anything.
        for (const auto& catalogue : { &catalogues[0], &catalogues[1] })
            for (const auto& entry : catalogue->byFolder)
                folders.addIfNotAlreadyThere (entry.first);

        // Natural order puts "Synth 2" ahead of "Synth 10", where plain text order would not.
        folders.sortNatural();

        for (const auto& folder : folders)
        {
            // A folder that is absent and a run without a demo both come back empty, so compareOne
            // treats them alike.
            const auto demoIn = [&folder] (const CatalogueDemos& c)
            {
                const auto found = c.byFolder.find (folder);
                return found != c.byFolder.end() ? found->second : std::optional<Demo>();
            };

            auto comparison = compareOne (demoIn (catalogues[0]), demoIn (catalogues[1]),
                                          sameBuild ? demoIn (catalogues[2]) : std::optional<Demo>(), request.strict);
            comparison.folder = folder;
            report.plugins.push_back (std::move (comparison));
        }
    }

    // The report is written even when nothing differs. The exit code is set only afterwards, so a
    // failed write leaves it at 2.
    if (const auto unwritten = writeReport (request.reportFolder, report); unwritten.isNotEmpty())
    {
        outcome.problem = "cannot write " + unwritten;
        return outcome;
    }

    outcome.exitCode = report.counts() ? 1 : 0;
    return outcome;
}

} // namespace brelvana
