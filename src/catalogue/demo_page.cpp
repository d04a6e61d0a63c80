#include "catalogue/demo_page.h"

namespace brelvana
{

namespace
{
    // The builder turns a few megabytes of JSON into a page in well under a second.
    constexpr int pageTimeoutMs = 60000;
}

juce::String makeDemoPage (const juce::File& folder)
{
    const juce::File builder (BRELVANA_DEMO_PAGE_BUILDER);
    const auto page = folder.getChildFile ("demo.html");

    if (! builder.existsAsFile())
        return "demo.html not made: the page builder " + builder.getFullPathName() + " is missing";

    // A page left by an earlier run must not pass for this one's.
    page.deleteFile();

    juce::ChildProcess node;

    if (! node.start (juce::StringArray { "node", builder.getFullPathName(), folder.getFullPathName() },
                      juce::ChildProcess::wantStdErr))
        return "demo.html not made: node could not be started";

    const auto said = node.readAllProcessOutput().trim();

    if (! node.waitForProcessToFinish (pageTimeoutMs))
    {
        node.kill();
        return "demo.html not made: node did not finish";
    }

    if (node.getExitCode() != 0 || ! page.existsAsFile())
        return "demo.html not made: node exited with code " + juce::String (node.getExitCode())
             + (said.isNotEmpty() ? ": " + said : juce::String (" (is node installed?)"));

    return {};
}

juce::String readPluginVersion (const juce::File& folder)
{
    const auto demo = juce::JSON::parse (folder.getChildFile ("demo.json"));
    const auto version = demo.getProperty ("pluginVersion", {});
    return version.isString() ? version.toString() : juce::String();
}

} // namespace brelvana
