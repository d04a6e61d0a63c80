/*
 * Assembles the demo as a tree of juce::var values. buildControlObject appends one control to the
 * caller's list; buildDemoDocument then wraps that list with the plug-in's details and the base
 * image. The list is copied into the document, so controls must be appended before that call.
 */
#include "output/demo_document.h"

#include "output/sprites.h"

namespace brelvana
{

int startFrame (float defaultValue, int frameCount)
{
    // The last index is frameCount - 1, so a default of 0.5 over 6 frames gives 2.5 and starts at
    // frame 2, while 4 frames give 1.5 and also frame 2. frameCount must be at least 1 to keep the
    // limits in order.
    return juce::jlimit (0, frameCount - 1, juce::roundToInt (defaultValue * (float) (frameCount - 1)));
}

void buildControlObject (float defaultValue, const juce::String& name, int frameCount,
                         bool discrete, const juce::StringArray& valueTexts,
                         const juce::Array<juce::Image>& frameImages,
                         const std::vector<juce::Rectangle<int>>& regions, const juce::Image& baseImage,
                         int width, int height, juce::Array<juce::var>& controlList)
{
    juce::Array<juce::var> partList;

    for (const auto& region : regions)
        partList.add (buildPartObject (frameImages, region, width, height, baseImage));

    const int start = startFrame (defaultValue, frameCount);

    // DynamicObject is reference counted: the var built from this pointer at the end keeps it
    // alive, so nothing here deletes it.
    auto* control = new juce::DynamicObject();
    control->setProperty ("name", name);
    control->setProperty ("frames", frameCount);
    control->setProperty ("discrete", discrete);
    control->setProperty ("start", start);
    control->setProperty ("texts", juce::var (valueTexts));
    control->setProperty ("parts", juce::var (partList));
    controlList.add (juce::var (control));
}

juce::var buildDemoDocument (const juce::PluginDescription& description, const juce::Image& baseImage,
                             const juce::String& baseDataUri, const juce::Array<juce::var>& controlList,
                             double scale)
{
    auto* document = new juce::DynamicObject();
    document->setProperty ("format", demoFormat);
    document->setProperty ("plugin", description.name);
    document->setProperty ("pluginVersion", description.version);
    document->setProperty ("width", baseImage.getWidth());
    document->setProperty ("height", baseImage.getHeight());
    document->setProperty ("base", baseDataUri);
    document->setProperty ("controls", juce::var (controlList));

    // A document at 1x has no such member, and stays what it always was.
    if (scale != 1.0)
        document->setProperty ("scale", scale);

    return juce::var (document);
}

} // namespace brelvana
