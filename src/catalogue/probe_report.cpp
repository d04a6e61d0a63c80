/*
 * Turns what a finished probe printed, and how it ended, into a report, a status and the words
 * shown for them. The text is parsed first, the exit is judged against that report, and the status
 * then picks the failure text. The functions share no state, so a run that printed nothing can be
 * described with an empty report.
 */
#include "catalogue/probe_report.h"

#include <cstdio>

namespace brelvana
{

// Keeps the first ERREUR line but the last well-formed RESULTAT line; other lines are passed over.
ProbeReport readProbeReport (const juce::String& probeOutput)
{
    ProbeReport report;

    for (const auto& line : juce::StringArray::fromLines (probeOutput))
    {
        const auto text = line.trimEnd(); // a Windows console ends lines with CR LF

        if (text.startsWith ("ERREUR ") && report.errorLine.isEmpty())
            report.errorLine = text;

        if (! text.startsWith ("RESULTAT "))
            continue;

        // Parsed into a fresh report, so a line that matches only in part leaves an earlier
        // summary untouched.
        ProbeReport read;
        // Takes a character left over after the height: "image 800x600" fills five fields, "image
        // 800x600 px" fills six and is refused.
        char end = 0;
        const int fields = std::sscanf (text.toRawUTF8(),
                                        "RESULTAT %d boutons enregistres, %d reglages sans bouton visible, "
                                        "%d ecartes (redessinent tout l'ecran), image %dx%d%c",
                                        &read.recorded, &read.withoutControl, &read.rejected,
                                        &read.imageWidth, &read.imageHeight, &end);

        // Five numbers and nothing after them.
        if (fields == 5 && read.recorded >= 0 && read.withoutControl >= 0 && read.rejected >= 0
            && read.imageWidth > 0 && read.imageHeight > 0)
        {
            read.hasSummary = true;
            // The fresh report replaces the old one whole, so an error line found earlier has to
            // be carried over.
            read.errorLine = report.errorLine;
            report = read;
        }
    }

    return report;
}

RunStatus classifyRun (bool killedAtCap, int exitCode, const ProbeReport& report)
{
    if (killedAtCap)
        return RunStatus::timedOut;

    // A complete run's output is not searched for failures: a line that merely looks like one
    // (a plug-in's own printing, say) does not undo it.
    if (exitCode == 0 && report.hasSummary)
        return RunStatus::completed;

    // An exit code of 0 without a summary also ends here, as failed or crashed.
    return report.errorLine.isNotEmpty() ? RunStatus::failed : RunStatus::crashed;
}

juce::String statusName (RunStatus status)
{
    switch (status)
    {
        case RunStatus::completed:  return "completed";
        case RunStatus::failed:     return "failed";
        case RunStatus::crashed:    return "crashed";
        case RunStatus::timedOut:   return "timed out";
        case RunStatus::notStarted: return "not started";
    }

    // Reached by none of the statuses above; a new one needs its own case, or its name is empty.
    return {};
}

// The exit code matters only for a crash and the report only for a failure, so callers pass -1 and
// an empty report for the others.
juce::String failureText (RunStatus status, int exitCode, const ProbeReport& report)
{
    switch (status)
    {
        case RunStatus::completed:  return {};
        case RunStatus::failed:     return report.errorLine;
        case RunStatus::crashed:    return "the probe ended without a result or an ERREUR line (exit code "
                                           + juce::String (exitCode) + "): it crashed or was killed";
        case RunStatus::timedOut:   return "the probe was still running after " + juce::String (runTimeCapSeconds / 60)
                                           + " minutes and was killed";
        case RunStatus::notStarted: return "brelvana-probe could not be started";
    }

    return {};
}

} // namespace brelvana
