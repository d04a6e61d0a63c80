// brelvana-compare: what changed in a plug-in's editor between two demos, or between the plug-ins
// of two catalogues. See README, "Comparing two runs".

#include "app/arguments.h"
#include "app/command_line.h"
#include "compare/compare_run.h"

#include <iostream>

namespace brelvana
{

namespace
{
    // Returns 2, the code CompareOutcome uses for an unusable input, so a caller sees a bad
    // command line and an unreadable folder as the same kind of failure.
    int usageError (const juce::String& problem)
    {
        std::cerr << "brelvana-compare: " << problem << "\n" << compareUsageLine << std::endl;
        return 2;
    }

    int runCompare (const std::vector<std::string>& arguments)
    {
        CompareRequest request;
        juce::StringArray folders;

        for (size_t i = 1; i < arguments.size(); ++i)
        {
            const auto argument = juce::String::fromUTF8 (arguments[i].c_str());

            if (argument == "--strict")
                request.strict = true;
            else if (argument == "--same-build" || argument.startsWith ("--same-build="))
            {
                // Two spellings are taken: the folder joined with an equals sign, or as the next
                // argument. In the second case the ++i below consumes that argument, so the loop
                // does not also count it among the three folders.
                const bool joined = argument.containsChar ('=');

                if (! joined && i + 1 >= arguments.size())
                    return usageError ("--same-build needs a folder");

                // Cuts at the first equals sign only, so a path holding one of its own stays
                // whole: "--same-build=/runs/a=b" gives "/runs/a=b".
                const auto folder = joined ? argument.fromFirstOccurrenceOf ("=", false, false) : juce::String::fromUTF8 (arguments[++i].c_str());
                request.sameBuild = fileFromArgument (folder.toRawUTF8());
            }
            else if (argument.startsWith ("--"))
                return usageError ("unknown option " + argument);
            else
                folders.add (argument);
        }

        if (folders.size() != 3)
            return usageError ("expected three folders: <before> <after> <report folder>");

        request.before = fileFromArgument (folders[0].toRawUTF8());
        request.after = fileFromArgument (folders[1].toRawUTF8());
        request.reportFolder = fileFromArgument (folders[2].toRawUTF8());

        const auto outcome = runComparison (request);

        // On code 2 the problem is printed with the usage line and no plug-in lines appear. Codes
        // 0 and 1 both go on to the listing below.
        if (outcome.exitCode == 2)
            return usageError (outcome.problem);

        for (const auto& plugin : outcome.report.plugins)
        {
            // The after side is preferred for the name. The before facts serve when a plug-in is
            // gone, and the name is empty when neither side has a demo or a folder name.
            const auto& facts = plugin.afterFacts ? plugin.afterFacts : plugin.beforeFacts;
            const auto name = plugin.folder.isNotEmpty() ? plugin.folder : facts ? facts->plugin : juce::String();
            std::cout << name << ": " << cardLabel (plugin) << std::endl;
        }

        std::cout << "report: " << request.reportFolder.getChildFile ("report.html").getFullPathName() << std::endl;
        return outcome.exitCode;
    }
}

} // namespace brelvana

int main (int argc, char* argv[])
{
    return brelvana::runCompare (brelvana::utf8Arguments (argc, argv));
}
