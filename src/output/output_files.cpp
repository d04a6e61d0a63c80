#include "output/output_files.h"

#include "output/demo_document.h"
#include "output/folder_lock.h"
#include "output/json_writer.h"
#include "output/sprites.h"

#include <cstring>

namespace brelvana
{

namespace
{
    // Both inside the output folder, so that every move is a rename within one file system. The
    // new pair is written into the first; complete, it is renamed to the second, which also holds
    // the previous pair until the new one has taken its place. Each is made by one run, which
    // first puts its marker in; an entry under either name without the marker is not the tool's.
    constexpr const char* newPairFolderName = ".brelvana-probe-new";
    constexpr const char* replacingFolderName = ".brelvana-probe-replacing";
    constexpr const char* markerName = "brelvana-probe-working-folder";
    constexpr const char* markerText = "A working folder of brelvana-probe: its next run into the folder above removes it.\n";
    constexpr const char* previousBaseName = "previous-base.png";
    constexpr const char* previousDocumentName = "previous-demo.json";

    void (*outputStepHook) (OutputStep) = nullptr;

    void reached (OutputStep step)
    {
        if (outputStepHook != nullptr)
            outputStepHook (step);
    }

    // Writes bytes into a file, from its start, and closes it; false when any part fails.
    bool writeWholeFile (const juce::File& file, const void* data, size_t size)
    {
        juce::FileOutputStream out (file);

        // The stream opens a file that exists at its end.
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
            return false;

        const bool wrote = out.write (data, size);
        out.flush();
        return wrote && out.getStatus().wasOk();
    }

    bool isMarked (const juce::File& folder)
    {
        return folder.isDirectory() && ! folder.isSymbolicLink() && folder.getChildFile (markerName).existsAsFile();
    }

    // Renames an entry to a name that nothing holds; the framework's own move would first delete
    // a file in the way.
    bool moveToFreeName (const juce::File& from, const juce::File& to)
    {
        return ! to.exists() && ! to.isSymbolicLink() && from.moveFileTo (to);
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

    // What an interrupted run left, put right; the caller holds the folder's lock. Returns what
    // could not be put back or stands in the way.
    juce::File restoreLocked (const juce::File& outputFolder)
    {
        const auto replacing = outputFolder.getChildFile (replacingFolderName);
        const auto newPair = outputFolder.getChildFile (newPairFolderName);

        for (const auto& working : { replacing, newPair })
            if ((working.exists() || working.isSymbolicLink()) && ! isMarked (working))
                return working;

        if (replacing.exists())
            if (const auto kept = undoReplacement (outputFolder, replacing); kept != juce::File())
                return kept;

        // A new pair still being written replaced nothing yet.
        if (newPair.exists() && ! newPair.deleteRecursively())
            return newPair;

        return {};
    }

    // The writing itself, once the folder exists and its lock is held.
    WriteResult writeLocked (const juce::File& outputFolder, const juce::Image& baseImage,
                             const juce::PluginDescription& description, const juce::Array<juce::var>& controlList,
                             double scale)
    {
        const auto base = outputFolder.getChildFile ("base.png");
        const auto document = outputFolder.getChildFile ("demo.json");
        const auto newPair = outputFolder.getChildFile (newPairFolderName);
        const auto replacing = outputFolder.getChildFile (replacingFolderName);
        bool madeNewPair = false;

        const auto failure = [&] (const juce::File& path) -> WriteResult
        {
            if (madeNewPair)
                newPair.deleteRecursively();

            return { false, path };
        };

        // A folder by either name is the user's, and a move would carry it away.
        for (const auto& taken : { base, document })
            if (taken.isDirectory())
                return failure (taken);

        // What an interrupted run left: its previous pair goes back first.
        if (const auto kept = restoreLocked (outputFolder); kept != juce::File())
            return failure (kept);

        // The working folder is this run's own: made here, where nothing was.
        if (newPair.exists() || newPair.isSymbolicLink())
            return failure (newPair);

        if (newPair.createDirectory().failed() || ! newPair.isDirectory())
            return failure (outputFolder);

        madeNewPair = true;

        if (! writeWholeFile (newPair.getChildFile (markerName), markerText, std::strlen (markerText)))
            return failure (outputFolder);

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

        if (! moveToFreeName (newPair, replacing))
            return failure (replacing.exists() ? replacing : document);

        madeNewPair = false;
        reached (OutputStep::replacingStarted);

        // demo.json is the first to step aside and the last to arrive: a folder without one holds no
        // pair, never a mismatched one.
        const auto undoAndFail = [&] (const juce::File& path) -> WriteResult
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
}

juce::File restoreInterruptedOutput (const juce::File& outputFolder)
{
    const FolderLock lock (outputFolder, folderLockWait);
    return lock.isHeld() ? restoreLocked (outputFolder) : lock.inTheWay();
}

void setOutputStepHookForTesting (void (*hook) (OutputStep))
{
    outputStepHook = hook;
}

namespace
{
    // The outermost folder that creating outputFolder would create, or the null file when it exists.
    juce::File outermostMissingFolder (const juce::File& outputFolder)
    {
        auto firstCreated = juce::File();

        for (auto folder = outputFolder; ! folder.exists(); folder = folder.getParentDirectory())
        {
            firstCreated = folder;

            if (folder.getParentDirectory() == folder)
                break;
        }

        return firstCreated;
    }

    // Creates the folder with its parents. Another run creating the same folders at the same
    // moment makes a creation fail that the next attempt finds done.
    bool createOutputFolder (const juce::File& outputFolder)
    {
        for (int attempt = 0; attempt < 8 && ! outputFolder.isDirectory(); ++attempt)
            outputFolder.createDirectory();

        return outputFolder.isDirectory();
    }

    // Removes the folders made from firstCreated down to outputFolder, while they are empty; the
    // walk stops at the first one that is not.
    void removeCreatedFolders (const juce::File& outputFolder, const juce::File& firstCreated)
    {
        if (firstCreated != juce::File())
            for (auto folder = outputFolder; folder.isDirectory() && folder.deleteFile(); folder = folder.getParentDirectory())
                if (folder == firstCreated)
                    break;
    }
}

WriteResult checkOutputFolder (const juce::File& outputFolder)
{
    const auto firstCreated = outermostMissingFolder (outputFolder);

    const auto result = [&]() -> WriteResult
    {
        if (! createOutputFolder (outputFolder))
            return { false, outputFolder };

        for (const auto& name : { "base.png", "demo.json" })
            if (const auto taken = outputFolder.getChildFile (name); taken.isDirectory())
                return { false, taken };

        // A file of this run's own, written and removed: the folder takes new entries.
        const auto trial = outputFolder.getNonexistentChildFile (".brelvana-probe-check-" + juce::String (juce::Random().nextInt64()), {}, false);
        const bool wrote = writeWholeFile (trial, "x", 1);
        trial.deleteFile();
        return wrote ? WriteResult { true, {} } : WriteResult { false, outputFolder };
    }();

    // The folders come back when the pair is written: a run that fails before leaves none behind.
    removeCreatedFolders (outputFolder, firstCreated);
    return result;
}

WriteResult writeDemoOutput (const juce::File& outputFolder, const juce::Image& baseImage,
                             const juce::PluginDescription& description, const juce::Array<juce::var>& controlList,
                             double scale)
{
    // The outermost folder that this call creates, so that a failure can take it away again.
    const auto firstCreated = outermostMissingFolder (outputFolder);

    const auto result = [&]() -> WriteResult
    {
        if (! createOutputFolder (outputFolder))
            return { false, outputFolder };

        const FolderLock lock (outputFolder, folderLockWait);

        if (! lock.isHeld())
            return { false, lock.inTheWay() };

        return writeLocked (outputFolder, baseImage, description, controlList, scale);
    }();

    // Once the lock is let go (on Windows its file is gone), only empty folders are removed.
    if (! result.written)
        removeCreatedFolders (outputFolder, firstCreated);

    return result;
}

} // namespace brelvana
