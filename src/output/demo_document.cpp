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
    // Both inside the output folder, so that every move is a rename within one file system. The
    // new pair is written into the first; complete, it is renamed to the second, which also holds
    // the previous pair until the new one has taken its place.
    constexpr const char* newPairFolderName = ".brelvana-probe-new";
    constexpr const char* replacingFolderName = ".brelvana-probe-replacing";
    constexpr const char* previousBaseName = "previous-base.png";
    constexpr const char* previousDocumentName = "previous-demo.json";

    void (*outputStepHook) (OutputStep) = nullptr;

    void reached (OutputStep step)
    {
        if (outputStepHook != nullptr)
            outputStepHook (step);
    }

    // Writes bytes into a new file and closes it; false when any part fails.
    bool writeWholeFile (const juce::File& file, const void* data, size_t size)
    {
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        const bool wrote = out.write (data, size);
        out.flush();
        return wrote && out.getStatus().wasOk();
    }

    // Undoes a replacement, its steps in reverse order, each undo leaving the state of a
    // replacement interrupted one step earlier: an undo that is itself interrupted is undone again
    // by the next call. A replacement whose new demo.json has taken its name is complete and only
    // loses its folder. Returns the file that could not be moved back (it stays in the folder).
    juce::File undoReplacement (const juce::File& outputFolder, const juce::File& replacing)
    {
        const auto base = outputFolder.getChildFile ("base.png");
        const auto document = outputFolder.getChildFile ("demo.json");
        const auto newBase = replacing.getChildFile ("base.png");
        const auto previousBase = replacing.getChildFile (previousBaseName);
        const auto previousDocument = replacing.getChildFile (previousDocumentName);

        if (replacing.getChildFile ("demo.json").existsAsFile())
        {
            // The new base.png has taken its name already: it goes back first.
            if (! newBase.existsAsFile() && base.existsAsFile() && ! base.moveFileTo (newBase))
                return base;

            if (previousBase.existsAsFile() && ! previousBase.moveFileTo (base))
                return base;

            if (previousDocument.existsAsFile() && ! previousDocument.moveFileTo (document))
                return document;
        }

        replacing.deleteRecursively();
        return {};
    }
}

juce::File restoreInterruptedOutput (const juce::File& outputFolder)
{
    const auto replacing = outputFolder.getChildFile (replacingFolderName);

    if (replacing.isDirectory())
        if (const auto kept = undoReplacement (outputFolder, replacing); kept != juce::File())
            return kept;

    // A new pair still being written replaced nothing yet.
    outputFolder.getChildFile (newPairFolderName).deleteRecursively();
    return {};
}

void setOutputStepHookForTesting (void (*hook) (OutputStep))
{
    outputStepHook = hook;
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

    const auto base = outputFolder.getChildFile ("base.png");
    const auto document = outputFolder.getChildFile ("demo.json");
    const auto newPair = outputFolder.getChildFile (newPairFolderName);
    const auto replacing = outputFolder.getChildFile (replacingFolderName);

    const auto failure = [&] (const juce::File& path) -> WriteResult
    {
        newPair.deleteRecursively();
        removeCreatedFolders();
        return { false, path };
    };

    // A folder by either name is the user's, and a move would carry it away.
    for (const auto& taken : { base, document })
        if (taken.isDirectory())
            return failure (taken);

    // What an interrupted run left: its previous pair goes back first.
    if (const auto kept = restoreInterruptedOutput (outputFolder); kept != juce::File())
        return failure (kept);

    if (newPair.createDirectory().failed())
        return failure (base);

    reached (OutputStep::newPairStarted);

    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (baseImage, png)
         || ! writeWholeFile (newPair.getChildFile ("base.png"), png.getData(), png.getDataSize()))
        return failure (base);

    reached (OutputStep::newBaseWritten);

    // base.png and the document's "base" are the same PNG bytes, encoded once.
    const auto text = toJsonText (buildDemoDocument (description, baseImage, pngToDataUri (png), controlList, scale));

    if (! writeWholeFile (newPair.getChildFile ("demo.json"), text.data(), text.size()))
        return failure (document);

    reached (OutputStep::newPairWritten);

    if (! newPair.moveFileTo (replacing))
        return failure (document);

    reached (OutputStep::replacingStarted);

    // demo.json is the first to step aside and the last to arrive: a folder without one holds no
    // pair, never a mismatched one.
    const auto undoAndFail = [&] (const juce::File& path)
    {
        undoReplacement (outputFolder, replacing);
        return failure (path);
    };

    if (document.existsAsFile() && ! document.moveFileTo (replacing.getChildFile (previousDocumentName)))
        return undoAndFail (document);

    reached (OutputStep::previousDocumentAside);

    if (base.existsAsFile() && ! base.moveFileTo (replacing.getChildFile (previousBaseName)))
        return undoAndFail (base);

    reached (OutputStep::previousBaseAside);

    if (! replacing.getChildFile ("base.png").moveFileTo (base))
        return undoAndFail (base);

    reached (OutputStep::newBasePlaced);

    if (! replacing.getChildFile ("demo.json").moveFileTo (document))
        return undoAndFail (document);

    reached (OutputStep::newDocumentPlaced);

    replacing.deleteRecursively();
    return { true, {} };
}

} // namespace brelvana
