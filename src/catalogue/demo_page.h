#pragma once

// The one-file demo page of a completed run, made by the project's own page builder,
// viewer/make-demo-html.mjs, run on node: the same bytes as running it by hand. Needs node on
// PATH and the builder where the build found it in the source tree. The builder runs as a child
// of its own, so the catalogue goes on with its runs meanwhile.

#include "catalogue/child_run.h"

#include <chrono>

namespace brelvana
{

// The builder turns a few megabytes of JSON into a page in well under a second.
constexpr std::chrono::seconds demoPageLimit { 60 };

struct PageStart
{
    std::unique_ptr<ChildRun> node; // null when it did not start
    juce::String problem;           // then, why
};

// Starts node on <folder>/demo.json, after removing a demo.html left by an earlier run.
PageStart startDemoPage (const juce::File& folder);

// Once node has ended: why <folder>/demo.html was not made, or an empty text.
juce::String demoPageProblem (const ChildRun& node, const juce::File& folder);

// What a card says of a builder stopped at the limit.
juce::String demoPageTooSlow (std::chrono::milliseconds limit);

// demo.json's "pluginVersion", or an empty text.
juce::String readPluginVersion (const juce::File& folder);

} // namespace brelvana
