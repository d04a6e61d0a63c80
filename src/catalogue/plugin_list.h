#pragma once

// The plug-ins a catalogue probes: .vst3 bundles or files named on the command line or found in
// the folders named there, and the folder each one's output goes to.

#include <juce_core/juce_core.h>

namespace brelvana
{

struct PluginListing
{
    juce::Array<juce::File> plugins; // sorted by name, then path; each plug-in once, by its real path
    juce::StringArray unusable;      // arguments that are neither a .vst3 nor a folder
};

// A .vst3 argument is one plug-in; a folder is searched, at any depth, for .vst3 bundles and
// files, without descending into a bundle, and each folder once however many links lead to it.
PluginListing listPlugins (const juce::Array<juce::File>& inputs);

// The list's order: by bundle name (numbers in names compared as numbers), then by path.
bool listedBefore (const juce::String& nameA, const juce::String& pathA, const juce::String& nameB, const juce::String& pathB);

// True when the folder is, or lies inside, something named like a plug-in (a name ending in
// ".vst3"), as given or through links: a catalogue written there would land in a plug-in, and be
// taken for one by the next search.
bool liesInPluginBundle (const juce::File& folder);

// The bundle name without ".vst3".
juce::String pluginName (const juce::File& plugin);

// One output folder name per plug-in, in the same order: its name, or "name-2", "name-3", ...
// when an earlier one took it. Names are compared ignoring case (some file systems do), and
// never take the name of the catalogue's own files. A name that is no safe folder name on every
// system is made one: control characters become "_", as do dots and spaces at its end (so "."
// and ".." are "_" and "__"), a device name of Windows (CON, NUL, COM1, ...) gets "_" in front,
// and an empty name is "plugin".
juce::StringArray uniqueFolderNames (const juce::Array<juce::File>& plugins);

} // namespace brelvana
