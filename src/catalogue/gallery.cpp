/*
 * Turns the run records and the facts of the whole catalogue into an HTML gallery and a JSON
 * document, then writes both. The two texts are built from the same records, so they agree on
 * counts, links and comparison labels. Records are only read here: versions, page results and
 * comparison labels must be filled in beforehand to appear. Whether a run completed decides most
 * of what is shown, a missing fact being left out of the page and null in the JSON.
 */
#include "catalogue/gallery.h"

#include "output/html_text.h"
#include "output/json_writer.h"

#include <algorithm>
#include <cmath>

namespace brelvana
{

// The two names are encoded separately so that the slash between them stays a separator, while one
// inside a name becomes %2F. A folder "My Synth" with base.png gives "My%20Synth/base.png".
juce::String linkInto (const juce::String& folderName, const juce::String& fileName)
{
    const auto encode = [] (const juce::String& segment)
    {
        juce::String encoded;

        for (const auto* c = segment.toRawUTF8(); *c != 0; ++c)
        {
            // Without the unsigned type a byte such as 0xC3 could turn negative, and its
            // hexadecimal form would have eight digits in place of two.
            const auto byte = (unsigned char) *c;

            // The upper bound keeps the bytes of multi-byte UTF-8 characters out of this branch,
            // so "é" is written as %C3%A9. Bytes below 0x10 are padded further down, since a
            // percent escape needs exactly two digits.
            if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
                encoded << (char) byte;
            else if (byte == '-' || byte == '.' || byte == '_' || byte == '~')
                encoded << (char) byte;
            else
                encoded << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
        }

        return encoded;
    };

    return encode (folderName) + "/" + encode (fileName);
}

namespace
{
    // Rounded to one decimal for reading, so 12.34 becomes "12.3 s". The JSON does not use this
    // text and keeps milliseconds.
    juce::String seconds (double value)
    {
        return juce::String (value, 1) + " s";
    }

    juce::String countsLine (const ProbeReport& report)
    {
        return juce::String (report.recorded) + " recorded, " + juce::String (report.withoutControl)
             + " without visible control, " + juce::String (report.rejected) + " rejected";
    }

    // How a card's comparison label is coloured: only a change stands out.
    const char* comparisonClass (const juce::String& label)
    {
        // The match is on the exact wording of the label, so a reworded "unchanged" would be
        // coloured as a change.
        return label == "unchanged" || label == "not compared" ? "same" : "changed";
    }

    // Builds one card from top to bottom: picture, heading, facts or failure, page problem,
    // comparison. Texts are escaped where they are inserted, and ready-made pieces such as the
    // heading must not be escaped again, or their tags would show as text.
    juce::String card (const RunRecord& run)
    {
        const bool completed = run.status == RunStatus::completed;
        juce::String html;
        html << "<article class=\"card " << (completed ? "completed" : "failed") << "\">\n";

        const auto heading = escapeHtml (run.name)
                           + (run.version.isNotEmpty() ? " <span class=\"version\">" + escapeHtml (run.version) + "</span>" : juce::String());

        // A run that did not complete gets no picture. A completed one without a page still shows
        // its picture, but in a plain block, so no link leads to a demo.html that was not made.
        if (completed)
        {
            const auto image = "<img src=\"" + escapeHtml (linkInto (run.folderName, "base.png")) + "\" alt=\""
                             + escapeHtml (run.name) + "\" loading=\"lazy\">";
            html << (run.hasPage ? "<a class=\"thumb\" href=\"" + escapeHtml (linkInto (run.folderName, "demo.html")) + "\">"
                                       + image + "</a>\n"
                                 : "<div class=\"thumb\">" + image + "</div>\n");
        }

        html << "<h2>" << (completed && run.hasPage ? "<a href=\"" + escapeHtml (linkInto (run.folderName, "demo.html")) + "\">"
                                                          + heading + "</a>"
                                                    : heading)
             << "</h2>\n";

        // Counts and image size are shown for completed runs only; for others the status and
        // failure text take their place, with the time spent in both cases.
        if (completed)
            html << "<p class=\"counts\">" << escapeHtml (countsLine (run.report)) << "</p>\n"
                 << "<p class=\"facts\">image " << run.report.imageWidth << " &times; " << run.report.imageHeight
                 << ", " << escapeHtml (seconds (run.wallSeconds)) << "</p>\n";
        else
            html << "<p class=\"facts\">" << escapeHtml (statusName (run.status)) << " after "
                 << escapeHtml (seconds (run.wallSeconds)) << "</p>\n"
                 << "<p class=\"error\">" << escapeHtml (run.failure) << "</p>\n";

        // Stands apart from the branch above because a completed run can have a page problem: its
        // card then shows the counts and the error together.
        if (run.pageProblem.isNotEmpty())
            html << "<p class=\"error\">" << escapeHtml (run.pageProblem) << "</p>\n";

        if (run.comparison.isNotEmpty())
            html << "<p class=\"comparison " << comparisonClass (run.comparison) << "\"><a href=\"" << escapeHtml (run.comparisonLink)
                 << "\">" << escapeHtml (run.comparison) << "</a></p>\n";

        html << "</article>\n";
        return html;
    }

    // Used by both the page and the JSON, so their totals cannot differ.
    int completedCount (const std::vector<RunRecord>& runs)
    {
        return (int) std::count_if (runs.begin(), runs.end(), [] (const RunRecord& run) { return run.status == RunStatus::completed; });
    }

    // The card classes must match the names used here. "same" has no rule of its own and keeps the
    // grey of the general comparison rule, which the more specific "changed" rule overrides.
    constexpr const char* galleryStyle =
        "  body { margin: 0; padding: 24px 16px 40px; font: 15px/1.45 system-ui, sans-serif; background: #26282c; color: #e8e8ea; }\n"
        "  h1 { margin: 0 0 4px; font-size: 22px; font-weight: 600; }\n"
        "  .summary { margin: 0 0 20px; opacity: 0.7; }\n"
        "  .cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(260px, 1fr)); gap: 16px; }\n"
        "  .card { background: #32353a; border-radius: 6px; padding: 12px; }\n"
        "  .card.failed { border-left: 4px solid #d9534f; }\n"
        "  .thumb { display: block; height: 160px; margin-bottom: 8px; background: #1d1f22; }\n"
        "  .thumb img { width: 100%; height: 100%; object-fit: contain; }\n"
        "  h2 { margin: 0 0 4px; font-size: 16px; font-weight: 600; overflow-wrap: anywhere; }\n"
        "  h2 .version { margin-left: 0.4em; font-size: 13px; font-weight: 400; opacity: 0.6; }\n"
        "  a { color: inherit; }\n"
        "  p { margin: 2px 0; font-size: 13px; }\n"
        "  .facts { opacity: 0.7; }\n"
        "  .error { color: #ff9c97; overflow-wrap: anywhere; }\n"
        "  .comparison { margin-top: 6px; }\n"
        "  .comparison a { text-decoration: none; padding: 1px 8px; border-radius: 9px; background: #4a4e55; }\n"
        "  .comparison.changed a { background: #7a2a63; }\n";

    // With --compare: what the new catalogue was compared with, the report, and the plug-ins gone.
    juce::String comparisonSummary (const CatalogueFacts& facts)
    {
        // An empty folder path is the sign that no comparison was made, and the whole paragraph is
        // then left out, whatever the other comparison facts hold.
        if (facts.comparedWith.isEmpty())
            return {};

        juce::String html;
        html << "<p class=\"summary\">Compared with " << escapeHtml (facts.comparedWith) << ": <a href=\""
             << escapeHtml (facts.comparisonLink) << "\">the report</a>";

        if (! facts.gone.empty())
        {
            juce::StringArray gone;

            // Each name is escaped before it is joined, since the joined text already contains
            // links and goes into the page as it is.
            for (const auto& run : facts.gone)
                gone.add ("<a href=\"" + escapeHtml (run.comparisonLink) + "\">" + escapeHtml (run.folderName) + "</a>");

            html << "; gone: " << gone.joinIntoString (", ");
        }

        return html + "</p>\n";
    }
}

std::string galleryHtml (const std::vector<RunRecord>& runs, const CatalogueFacts& facts)
{
    // The number that did not complete is derived by subtraction, so the two figures add up to the
    // total: 10 runs with 8 completed give "8 completed, 2 did not".
    const int completed = completedCount (runs);
    const auto summary = juce::String ((int) runs.size()) + " plug-ins: " + juce::String (completed) + " completed, "
                       + juce::String ((int) runs.size() - completed) + " did not; " + juce::String (facts.jobs)
                       + " at a time, " + seconds (facts.wallSeconds) + " in all";

    juce::String html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<meta name=\"generator\" content=\"brelvana-catalogue " BRELVANA_VERSION "\">\n"
         << "<title>Plug-in catalogue</title>\n<style>\n" << galleryStyle << "</style>\n</head>\n<body>\n"
         << "<h1>Plug-in catalogue</h1>\n<p class=\"summary\">" << escapeHtml (summary) << "</p>\n"
         << comparisonSummary (facts) << "<main class=\"cards\">\n";

    // Cards keep the order of the records; no sorting is done here.
    for (const auto& run : runs)
        html << card (run);

    html << "</main>\n</body>\n</html>\n";
    return html.toStdString();
}

std::string catalogueJson (const std::vector<RunRecord>& runs, const CatalogueFacts& facts)
{
    // Whole milliseconds: decimal fractions of a second have no exact double.
    const auto milliseconds = [] (double seconds) { return juce::var ((juce::int64) std::llround (seconds * 1000.0)); };
    // Lets a script test for null alone, without treating an empty text as a second form of
    // "missing".
    const auto textOrNull = [] (const juce::String& text) { return text.isEmpty() ? juce::var() : juce::var (text); };

    juce::Array<juce::var> entries;

    for (const auto& run : runs)
    {
        const bool completed = run.status == RunStatus::completed;
        // Null keeps "not known" apart from a true zero: a completed run that recorded nothing has
        // 0 here, while a failed one has null even if its report holds numbers.
        const auto countOrNull = [&] (int value) { return completed ? juce::var (value) : juce::var(); };

        // The object is reference-counted and passes into the care of the var made at the end of
        // the loop body. Properties keep the order in which they are first set, so moving these
        // calls would change the order of the members.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", run.name);
        entry->setProperty ("folder", run.folderName);
        entry->setProperty ("plugin", run.pluginPath);
        entry->setProperty ("status", statusName (run.status));
        entry->setProperty ("version", textOrNull (run.version));
        entry->setProperty ("recorded", countOrNull (run.report.recorded));
        entry->setProperty ("withoutControl", countOrNull (run.report.withoutControl));
        entry->setProperty ("rejected", countOrNull (run.report.rejected));
        entry->setProperty ("width", countOrNull (run.report.imageWidth));
        entry->setProperty ("height", countOrNull (run.report.imageHeight));
        entry->setProperty ("milliseconds", milliseconds (run.wallSeconds));
        entry->setProperty ("error", textOrNull (run.failure));
        // The two links depend on different facts: the picture on completion, the demo on the page
        // having been made. A completed run can therefore have a base and a null demo.
        entry->setProperty ("base", completed ? juce::var (linkInto (run.folderName, "base.png")) : juce::var());
        entry->setProperty ("demo", run.hasPage ? juce::var (linkInto (run.folderName, "demo.html")) : juce::var());
        entry->setProperty ("pageProblem", textOrNull (run.pageProblem));
        entry->setProperty ("comparison", textOrNull (run.comparison));
        entries.add (juce::var (entry));
    }

    auto* document = new juce::DynamicObject();
    document->setProperty ("format", "brelvana-catalogue-v1");
    document->setProperty ("plugins", (int) runs.size());
    document->setProperty ("completed", completedCount (runs));
    document->setProperty ("jobs", facts.jobs);
    document->setProperty ("milliseconds", milliseconds (facts.wallSeconds));
    document->setProperty ("comparedWith", textOrNull (facts.comparedWith));
    document->setProperty ("runs", entries);

    // Set last so that it closes the document, and left out altogether for a whole catalogue,
    // where other missing facts would be null.
    if (facts.shard.isNotEmpty())
        document->setProperty ("shard", facts.shard);

    return toJsonText (juce::var (document)) + "\n";
}

juce::String writeGallery (const juce::File& outputFolder, const std::vector<RunRecord>& runs, const CatalogueFacts& facts)
{
    // Both texts are complete before the first file is touched. Writing stops at the first
    // failure, so when index.html cannot be written, catalogue.json is not attempted and one from
    // before stays as it was.
    const std::pair<const char*, std::string> files[] = {
        { "index.html", galleryHtml (runs, facts) },
        { "catalogue.json", catalogueJson (runs, facts) },
    };

    for (const auto& [name, text] : files)
        if (const auto file = outputFolder.getChildFile (name); ! file.replaceWithData (text.data(), text.size()))
            return file.getFullPathName();

    return {};
}

} // namespace brelvana
