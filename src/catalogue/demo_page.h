#pragma once

// The one-file demo page of a completed run, made by the project's own page builder,
// viewer/make-demo-html.mjs, run on node: the same bytes as running it by hand. Needs node on
// PATH and the builder where the build found it in the source tree.

#include <juce_core/juce_core.h>

namespace brelvana
{

// Writes <folder>/demo.html from <folder>/demo.json. Returns why it could not, or an empty text.
juce::String makeDemoPage (const juce::File& folder);

// demo.json's "pluginVersion", or an empty text.
juce::String readPluginVersion (const juce::File& folder);

} // namespace brelvana
