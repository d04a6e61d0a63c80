/*
 * Turns the program's arguments into an OptionsReading: a request for help, a problem in words, or
 * valid options. Command-line bytes become text first, then one pass looks for help, a second
 * sorts arguments into paths and options, and checks across options follow once everything is
 * read. Option values pass through one checker, whose empty result means refusal. Reading stops at
 * the first problem, with valid still false, so the options may then be half filled. The help text
 * is built apart from the reading, from the same limit constants.
 */
#include "catalogue/catalogue_options.h"

#include "app/command_line.h"

namespace brelvana
{

namespace
{
    // Digits only, so signs and spaces fail. Six digits at most keeps getIntValue() far from
    // overflow: "000016" passes, "0000016" does not.
    bool isWholeNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.length() <= 6 && text.containsOnly ("0123456789");
    }

    // Digits, optionally a point and more digits: "2", "1.5", "2.".
    bool isDecimalNumber (const juce::String& text)
    {
        // Without a point, whole is the full text and fraction is empty. ".5" fails for its empty
        // whole part, and "1.2.3" because its fraction "2.3" still holds a point.
        const auto whole = text.upToFirstOccurrenceOf (".", false, false);
        const auto fraction = text.fromFirstOccurrenceOf (".", false, false);
        return isWholeNumber (whole) && (fraction.isEmpty() || fraction.containsOnly ("0123456789"));
    }

    // The option's value checked; empty, with problem set, when it is not one.
    juce::String checkedValue (const juce::String& option, const juce::String& value, juce::String& problem)
    {
        if (option == "--shard")
        {
            // Without a slash count is empty, so "3" is refused. "02/08" comes back as "2/8",
            // while "8/8" fails because the last of 8 slices is 7.
            const auto index = value.upToFirstOccurrenceOf ("/", false, false);
            const auto count = value.fromFirstOccurrenceOf ("/", false, false);

            if (isWholeNumber (index) && isWholeNumber (count) && count.getIntValue() >= 1
                 && count.getIntValue() <= maxShards && index.getIntValue() < count.getIntValue())
                return juce::String (index.getIntValue()) + "/" + juce::String (count.getIntValue());

            problem = "--shard takes i/n, the i-th of n slices counted from 0 (0 <= i < n <= "
                    + juce::String (maxShards) + "), not \"" + value + "\"";
            return {};
        }

        if (option == "--compare")
        {
            // Only "--compare=" or an empty argument fails here; whether the folder exists is not
            // looked at.
            if (value.isNotEmpty())
                return value;

            problem = "--compare takes the folder of a previous catalogue";
            return {};
        }

        if (option == "--scale")
        {
            // The text is returned as typed, so "1.50" stays "1.50". The form is checked before
            // the range because getDoubleValue() would also read a number followed by other
            // characters.
            if (isDecimalNumber (value) && value.getDoubleValue() >= 1.0 && value.getDoubleValue() <= 4.0)
                return value;

            problem = "--scale takes a number from 1 to 4, not \"" + value + "\"";
            return {};
        }

        // What remains is --jobs, --frames and --split: 1 to 64, 4 to 32 and 1 to 16. The final 32
        // is reached by --frames alone, so a new whole-number option needs its own range here.
        const int low = option == "--frames" ? 4 : 1;
        const int high = option == "--jobs" ? maxCatalogueJobs : option == "--split" ? maxSplitInstances : 32;

        // Written afresh from the number, so "08" becomes "8".
        if (isWholeNumber (value) && value.getIntValue() >= low && value.getIntValue() <= high)
            return juce::String (value.getIntValue());

        problem = option + " takes a whole number from " + juce::String (low) + " to " + juce::String (high)
                + ", not \"" + value + "\"";
        return {};
    }
}

OptionsReading readCatalogueOptions (const juce::StringArray& arguments)
{
    OptionsReading reading;

    // Help is help wherever it is asked, whatever else is wrong.
    for (const auto& argument : arguments)
    {
        // This pass does not know which arguments are option values, so "--jobs --help" asks for
        // help. After "--" the same word is a path.
        if (argument == "--")
            break;

        if (argument == "--help" || argument == "-h")
        {
            // valid stays false and problem empty, so a caller has to look at help before valid.
            reading.help = true;
            return reading;
        }
    }

    juce::StringArray paths;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" is a path, as are names that merely contain dashes, and all after "--".
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            paths.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Matched whole, as it takes no value: "--merge=x" goes on to be refused as an unknown
        // option.
        if (argument == "--merge")
        {
            reading.options.merge = true;
            continue;
        }

        // The split is at the first "=", so "--compare=a=b" names the folder "a=b".
        auto option = argument.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;

        // Names are settled before a value is taken. checkedValue() and the assignments below both
        // end in a catch-all branch, so a new option must be added in all three places.
        if (option != "--jobs" && option != "--frames" && option != "--scale" && option != "--compare" && option != "--shard"
             && option != "--split")
        {
            reading.problem = "unknown option " + argument;
            return reading;
        }

        // "--jobs=" gives an empty value, not the next argument. Otherwise the next argument is
        // consumed whatever it looks like, and the step of i keeps it from being read again as a
        // path.
        if (argument.containsChar ('='))
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
        {
            reading.problem = option + " needs a value";
            return reading;
        }

        const auto checked = checkedValue (option, value, reading.problem);

        // Empty can stand for failure because no accepted value is empty; problem is already set.
        if (checked.isEmpty())
            return reading;

        // A repeated option overwrites the earlier one: "--jobs 2 --jobs 8" leaves 8.
        if (option == "--jobs")
            reading.options.jobs = checked.getIntValue();
        else if (option == "--frames")
            reading.options.frames = checked;
        else if (option == "--compare")
            reading.options.compareWith = checked;
        else if (option == "--split")
            reading.options.split = checked.getIntValue();
        else if (option == "--shard")
        {
            // Already checked, so both halves are numbers and the count is at least 1, which
            // leaves 0 free to mean no shard.
            reading.options.shardIndex = checked.upToFirstOccurrenceOf ("/", false, false).getIntValue();
            reading.options.shardCount = checked.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        }
        else
            reading.options.scale = checked;
    }

    const auto& chosen = reading.options;

    // Tested after the loop, so the order of options does not matter. An option counts as given
    // when it differs from its default, so "--split 1" passes beside --merge.
    if (chosen.merge && (chosen.jobs != 0 || chosen.frames.isNotEmpty() || chosen.scale.isNotEmpty()
                          || chosen.compareWith.isNotEmpty() || chosen.shardCount != 0 || chosen.split != 1))
    {
        reading.problem = "--merge takes shard folders and an output folder, and no other option";
        return reading;
    }

    // Each shard would count the plug-ins of the others as gone: the merged catalogue is compared instead.
    if (chosen.shardCount != 0 && chosen.compareWith.isNotEmpty())
    {
        reading.problem = "--shard and --compare go apart: compare the merged catalogue with brelvana-compare";
        return reading;
    }

    // A single path is counted as an input, so the message then says that the output folder is
    // lacking.
    if (paths.size() < 2)
    {
        reading.problem = chosen.merge ? (paths.isEmpty() ? juce::String ("no shard folder and no output folder") : juce::String ("no output folder"))
                                       : (paths.isEmpty() ? juce::String ("no plug-in and no output folder") : juce::String ("no output folder"));
        return reading;
    }

    // The last path is copied out before it is removed; the rest keep the order given.
    reading.options.outputFolder = paths[paths.size() - 1];
    paths.remove (paths.size() - 1);
    reading.options.inputs = paths;
    reading.valid = true;
    return reading;
}

juce::String catalogueHelp (int defaultJobs)
{
    // Starting from a juce::String makes each + join text. The ranges of --frames and --scale are
    // written out here, so they must be changed together with checkedValue().
    return juce::String (catalogueUsageLine) + "\n"
         "\n"
         "Probes every plug-in named, and every one found in the folders named (at any depth), each\n"
         "with brelvana-probe into <output folder>/<plug-in name>/, and writes a gallery of them,\n"
         "<output folder>/index.html, and catalogue.json. The output folder cannot be a plug-in.\n"
         "\n"
         "  --jobs N    probes at once, 1 to " + juce::String (maxCatalogueJobs) + " (default " + juce::String (defaultJobs) + ")\n"
         "  --frames N  images per continuous setting, 4 to 32 (default: the probe's, " + juce::String (defaultFramesPerSetting) + ")\n"
         "  --scale S   the scale at which to photograph the editors, 1 to 4 (default: the probe's, 1)\n"
         "  --compare F compare the new catalogue with the previous one in folder F, as brelvana-compare\n"
         "              does, into <output folder>/comparison/report.html; each card says what changed\n"
         "  --shard i/n probe only the i-th of n slices of the plug-ins, sorted by real path, i counted\n"
         "              from 0 (as JOB_COMPLETION_INDEX is): one slice per machine\n"
         "  --split N   probe each plug-in with N instances side by side, 1 to " + juce::String (maxSplitInstances) + ", one plug-in\n"
         "              after the other, into the demo one probe gives; an editor that is not the\n"
         "              same in every instance is probed by one probe instead\n"
         "  --merge     join the shard folders named into one catalogue and gallery in the output\n"
         "              folder, which must be new or empty; every shard of the same n must be there\n"
         "  --help, -h  this text\n"
         "  --          ends the options: every argument after it is a path\n"
         "\n"
         "Exit codes: 0 when every run completed, 1 when any did not, 2 after the usage line.\n";
}

OptionsReading readCatalogueCommandLine (const std::vector<std::string>& arguments)
{
    juce::StringArray texts;

    // Starts at 1 to pass over the program's name. An empty vector gives no texts and ends as the
    // problem of having no paths.
    for (size_t i = 1; i < arguments.size(); ++i)
        texts.add (textFromArgument (arguments[i].c_str()));

    return readCatalogueOptions (texts);
}

} // namespace brelvana
