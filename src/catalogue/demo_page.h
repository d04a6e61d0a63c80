#pragma once

// The one-file demo page of a completed run: the web player, built into the program, with the
// run's demo.json, in one page that opens from disk. Byte for byte the page that the player's own
// page builder, viewer/make-demo-html.mjs, makes of the same folder; the catalogue needs neither
// node nor the source tree for it.

#include <juce_core/juce_core.h>

#include <string>

namespace brelvana
{

// The page for a demo document given as JSON text, embedded as it is. A document the player
// cannot show makes the page show its message.
std::string demoPageHtml (const std::string& jsonText);

// Writes <folder>/demo.html from <folder>/demo.json, after removing a page left by an earlier run;
// why it could not, or an empty text.
juce::String writeDemoPage (const juce::File& folder);

// demo.json's "pluginVersion", or an empty text.
juce::String readPluginVersion (const juce::File& folder);

} // namespace brelvana
