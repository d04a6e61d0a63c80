#include "catalogue/plugin_list.h"

#include "catalogue/comparison_step.h"

#include <algorithm>

namespace brelvana
{

namespace
{
    // Deep enough for any real plug-in folder; it also ends a loop of folder links.
    constexpr int maxSearchDepth = 24;

    bool isPlugin (const juce::File& file)
    {
        return file.getFileName().endsWithIgnoreCase (".vst3");
    }

    void searchFolder (const juce::File& folder, int depth, juce::Array<juce::File>& found)
    {
        if (depth > maxSearchDepth)
            return;

        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            if (isPlugin (child))
                found.add (child);
            else if (child.isDirectory())
                searchFolder (child, depth + 1, found);
        }
    }
}

juce::String pluginName (const juce::File& plugin)
{
    const auto name = plugin.getFileName();
    return name.dropLastCharacters (isPlugin (plugin) ? 5 : 0);
}

PluginListing listPlugins (const juce::Array<juce::File>& inputs)
{
    PluginListing listing;
    juce::Array<juce::File> found;

    for (const auto& input : inputs)
    {
        if (isPlugin (input) && input.exists())
            found.add (input);
        else if (input.isDirectory())
            searchFolder (input, 0, found);
        else
            listing.unusable.add (input.getFullPathName());
    }

    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int byName = pluginName (a).compareNatural (pluginName (b));
        return byName != 0 ? byName < 0 : a.getFullPathName() < b.getFullPathName();
    });

    for (const auto& plugin : found)
        if (listing.plugins.isEmpty() || listing.plugins.getLast() != plugin)
            listing.plugins.add (plugin);

    return listing;
}

juce::StringArray uniqueFolderNames (const juce::Array<juce::File>& plugins)
{
    // The catalogue's own files stay theirs.
    juce::StringArray taken { "index.html", "catalogue.json", comparisonFolderName };
    juce::StringArray names;

    for (const auto& plugin : plugins)
    {
        const auto base = pluginName (plugin).isEmpty() ? juce::String ("plugin") : pluginName (plugin);
        auto name = base;

        for (int suffix = 2; taken.contains (name, true); ++suffix)
            name = base + "-" + juce::String (suffix);

        taken.add (name);
        names.add (name);
    }

    return names;
}

} // namespace brelvana
