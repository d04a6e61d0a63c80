#include "catalogue/demo_page.h"

namespace brelvana
{

PageStart startDemoPage (const juce::File& folder)
{
    const juce::File builder (BRELVANA_DEMO_PAGE_BUILDER);

    if (! builder.existsAsFile())
        return { nullptr, "demo.html not made: the page builder " + builder.getFullPathName() + " is missing" };

    // A page left by an earlier run must not pass for this one's.
    folder.getChildFile ("demo.html").deleteFile();

    auto node = ChildRun::start ({ "node", builder.getFullPathName(), folder.getFullPathName() }, true);

    if (node == nullptr)
        return { nullptr, "demo.html not made: node could not be started (is node installed?)" };

    return { std::move (node), {} };
}

juce::String demoPageProblem (const ChildRun& node, const juce::File& folder)
{
    if (node.exitCode() == 0 && folder.getChildFile ("demo.html").existsAsFile())
        return {};

    const auto said = node.output().trim();
    return "demo.html not made: node exited with code " + juce::String (node.exitCode())
         + (said.isNotEmpty() ? ": " + said : juce::String (" (is node installed?)"));
}

juce::String demoPageTooSlow (std::chrono::milliseconds limit)
{
    return "demo.html not made: node did not finish within " + juce::String (limit.count() / 1000.0, 1) + " s";
}

juce::String readPluginVersion (const juce::File& folder)
{
    const auto demo = juce::JSON::parse (folder.getChildFile ("demo.json"));
    const auto version = demo.getProperty ("pluginVersion", {});
    return version.isString() ? version.toString() : juce::String();
}

} // namespace brelvana
