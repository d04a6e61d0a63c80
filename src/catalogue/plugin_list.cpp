#include "catalogue/plugin_list.h"

#include "catalogue/comparison_step.h"
#include "catalogue/real_path.h"

#include <algorithm>
#include <set>

namespace brelvana
{

namespace
{
    // Deep enough for any real plug-in folder.
    constexpr int maxSearchDepth = 24;

    bool isPlugin (const juce::File& file)
    {
        return file.getFileName().endsWithIgnoreCase (".vst3");
    }

    // Each folder is entered once, by its real path, however many links lead to it: a link back
    // to a folder above would otherwise repeat the search below it at every level.
    void searchFolder (const juce::File& folder, int depth, std::set<juce::String>& visited, juce::Array<juce::File>& found)
    {
        if (depth > maxSearchDepth || ! visited.insert (realPath (folder)).second)
            return;

        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            if (isPlugin (child))
                found.add (child);
            else if (child.isDirectory())
                searchFolder (child, depth + 1, visited, found);
        }
    }

    // Names that Windows gives to devices, whatever follows a dot: a folder cannot bear them.
    bool isReservedOnWindows (const juce::String& name)
    {
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
            return true;

        return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
            && juce::String ("0123456789").containsChar (stem.getLastCharacter());
    }

    // A name that makes one folder inside the output on every system: never "." or "..", no
    // control character, no dot or space at the end (Windows drops them), no device name.
    juce::String safeFolderName (const juce::String& name)
    {
        juce::String safe;

        for (auto c : name)
            safe += c < 0x20 || c == 0x7f ? (juce::juce_wchar) '_' : c;

        int end = safe.length();

        while (end > 0 && (safe[end - 1] == '.' || safe[end - 1] == ' '))
            --end;

        safe = safe.substring (0, end) + juce::String::repeatedString ("_", safe.length() - end);

        if (safe.isEmpty())
            return "plugin";

        return isReservedOnWindows (safe) ? "_" + safe : safe;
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
    std::set<juce::String> visited;

    for (const auto& input : inputs)
    {
        if (isPlugin (input) && input.exists())
            found.add (input);
        else if (input.isDirectory())
            searchFolder (input, 0, visited, found);
        else
            listing.unusable.add (input.getFullPathName());
    }

    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        return listedBefore (pluginName (a), a.getFullPathName(), pluginName (b), b.getFullPathName());
    });

    // One plug-in reached through links, or named twice, is probed once: under the first of its
    // paths in this order.
    std::set<juce::String> seen;

    for (const auto& plugin : found)
        if (seen.insert (realPath (plugin)).second)
            listing.plugins.add (plugin);

    return listing;
}

bool listedBefore (const juce::String& nameA, const juce::String& pathA, const juce::String& nameB, const juce::String& pathB)
{
    const int byName = nameA.compareNatural (nameB);
    return byName != 0 ? byName < 0 : pathA < pathB;
}

bool liesInPluginBundle (const juce::File& folder)
{
    // The path as given, and where its existing part leads.
    auto existing = folder;

    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    for (const auto& path : { folder.getFullPathName(), realPath (existing) })
        for (const auto& part : juce::StringArray::fromTokens (path, juce::File::getSeparatorString(), ""))
            if (part.endsWithIgnoreCase (".vst3"))
                return true;

    return false;
}

juce::StringArray uniqueFolderNames (const juce::Array<juce::File>& plugins)
{
    // The catalogue's own files stay theirs.
    juce::StringArray taken { "index.html", "catalogue.json", comparisonFolderName };
    juce::StringArray names;

    for (const auto& plugin : plugins)
    {
        const auto base = safeFolderName (pluginName (plugin));
        auto name = base;

        for (int suffix = 2; taken.contains (name, true); ++suffix)
            name = base + "-" + juce::String (suffix);

        taken.add (name);
        names.add (name);
    }

    return names;
}

} // namespace brelvana
