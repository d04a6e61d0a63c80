#include "output/demo_document.h"

#include "output/json_writer.h"
#include "output/sprites.h"

namespace brelvana
{

int startFrame (float defaultValue, int frameCount)
{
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

namespace
{
    // Writes bytes into the temporary file beside the target; false when any part fails.
    bool writeTemporary (const juce::TemporaryFile& temporary, const void* data, size_t size)
    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        const bool wrote = out.write (data, size);
        out.flush();
        return wrote && out.getStatus().wasOk();
    }
}

WriteResult writeDemoOutput (const juce::File& outputFolder, const juce::Image& baseImage,
                             const juce::PluginDescription& description, const juce::Array<juce::var>& controlList,
                             double scale)
{
    // The outermost folder that this call creates, so that a failure can take it away again.
    auto firstCreated = juce::File();

    for (auto folder = outputFolder; ! folder.exists(); folder = folder.getParentDirectory())
    {
        firstCreated = folder;

        if (folder.getParentDirectory() == folder)
            break;
    }

    const auto removeCreatedFolders = [&]
    {
        if (firstCreated == juce::File())
            return;

        // Only empty folders are removed; the walk stops at the first one that is not.
        for (auto folder = outputFolder; folder.isDirectory() && folder.deleteFile(); folder = folder.getParentDirectory())
            if (folder == firstCreated)
                break;
    };

    if (outputFolder.createDirectory().failed() || ! outputFolder.isDirectory())
    {
        removeCreatedFolders();
        return { false, outputFolder };
    }

    const auto baseFile = outputFolder.getChildFile ("base.png");
    const auto documentFile = outputFolder.getChildFile ("demo.json");

    // Both files are complete beside their final names before either replaces anything.
    const juce::TemporaryFile baseTemporary (baseFile);
    const juce::TemporaryFile documentTemporary (documentFile);

    const auto failure = [&] (const juce::File& path) -> WriteResult
    {
        baseTemporary.deleteTemporaryFile();
        documentTemporary.deleteTemporaryFile();

        removeCreatedFolders();

        return { false, path };
    };

    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (baseImage, png)
         || ! writeTemporary (baseTemporary, png.getData(), png.getDataSize()))
        return failure (baseFile);

    // base.png and the document's "base" are the same PNG bytes, encoded once.
    const auto text = toJsonText (buildDemoDocument (description, baseImage, pngToDataUri (png), controlList, scale));

    if (! writeTemporary (documentTemporary, text.data(), text.size()))
        return failure (documentFile);

    // The previous base.png steps aside until demo.json is in place too: the two files are
    // replaced together or not at all, and never disagree about the base image.
    const juce::TemporaryFile previousBase (baseFile);
    const bool hadBase = baseFile.existsAsFile();

    if (hadBase && ! baseFile.moveFileTo (previousBase.getFile()))
        return failure (baseFile);

    const auto putPreviousBaseBack = [&]
    {
        if (hadBase)
            previousBase.getFile().moveFileTo (baseFile);
        else
            baseFile.deleteFile();
    };

    if (! baseTemporary.overwriteTargetFileWithTemporary())
    {
        putPreviousBaseBack();
        return failure (baseFile);
    }

    if (! documentTemporary.overwriteTargetFileWithTemporary())
    {
        putPreviousBaseBack();
        return failure (documentFile);
    }

    previousBase.deleteTemporaryFile();
    return { true, {} };
}

} // namespace brelvana
