#include "catalogue/catalogue_options.h"

#include "app/command_line.h"

namespace brelvana
{

namespace
{
    bool isWholeNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.length() <= 6 && text.containsOnly ("0123456789");
    }

    // Digits, optionally a point and more digits: "2", "1.5", "2.".
    bool isDecimalNumber (const juce::String& text)
    {
        const auto whole = text.upToFirstOccurrenceOf (".", false, false);
        const auto fraction = text.fromFirstOccurrenceOf (".", false, false);
        return isWholeNumber (whole) && (fraction.isEmpty() || fraction.containsOnly ("0123456789"));
    }

    // The option's value checked; empty, with problem set, when it is not one.
    juce::String checkedValue (const juce::String& option, const juce::String& value, juce::String& problem)
    {
        if (option == "--compare")
        {
            if (value.isNotEmpty())
                return value;

            problem = "--compare takes the folder of a previous catalogue";
            return {};
        }

        if (option == "--scale")
        {
            if (isDecimalNumber (value) && value.getDoubleValue() >= 1.0 && value.getDoubleValue() <= 4.0)
                return value;

            problem = "--scale takes a number from 1 to 4, not \"" + value + "\"";
            return {};
        }

        const int low = option == "--jobs" ? 1 : 4;
        const int high = option == "--jobs" ? maxCatalogueJobs : 32;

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
    juce::StringArray paths;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" is a path, as are names that merely contain dashes.
        if (! argument.startsWith ("-") || argument == "-")
        {
            paths.add (argument);
            continue;
        }

        auto option = argument.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;

        if (option != "--jobs" && option != "--frames" && option != "--scale" && option != "--compare")
        {
            reading.problem = "unknown option " + argument;
            return reading;
        }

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

        if (checked.isEmpty())
            return reading;

        if (option == "--jobs")
            reading.options.jobs = checked.getIntValue();
        else if (option == "--frames")
            reading.options.frames = checked;
        else if (option == "--compare")
            reading.options.compareWith = checked;
        else
            reading.options.scale = checked;
    }

    if (paths.size() < 2)
    {
        reading.problem = paths.isEmpty() ? "no plug-in and no output folder" : "no output folder";
        return reading;
    }

    reading.options.outputFolder = paths[paths.size() - 1];
    paths.remove (paths.size() - 1);
    reading.options.inputs = paths;
    reading.valid = true;
    return reading;
}

OptionsReading readCatalogueCommandLine (const std::vector<std::string>& arguments)
{
    juce::StringArray texts;

    for (size_t i = 1; i < arguments.size(); ++i)
        texts.add (textFromArgument (arguments[i].c_str()));

    return readCatalogueOptions (texts);
}

} // namespace brelvana
