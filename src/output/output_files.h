#pragma once

// The output pair: base.png and demo.json written into the output folder, replaced together.

#include <juce_audio_processors/juce_audio_processors.h>

namespace brelvana
{

struct WriteResult
{
    bool written;
    juce::File failedPath; // what could not be created or written, or stands in the way
};

// Creates the output folder with its parents, then replaces base.png and demo.json as a pair.
// One run at a time writes into a folder: a second one waits for the first (see FolderLock).
// Both files are written complete into a working folder of the run's own inside the output folder;
// only then do the previous two step aside into it and the new two take their names, demo.json
// last. Whenever the output folder holds a demo.json, the base.png beside it is that document's,
// even after a kill at any point: an interrupted replacement lacks demo.json and keeps the
// previous pair aside until the next writing into the folder puts it back
// (restoreInterruptedOutput). On failure the previous files are as they were, and nothing new is
// left behind. Other entries of the folder are never touched: not folders that bear either name,
// nor entries under the working folders' names that the tool did not make, which make the
// writing fail instead.
WriteResult writeDemoOutput (const juce::File& outputFolder, const juce::Image& baseImage,
                             const juce::PluginDescription& description, const juce::Array<juce::var>& controlList,
                             double scale = 1.0);

// Whether writeDemoOutput could write into the folder, learnt before the run's long work: the
// folder exists or can be created, takes a new file, and has no folder named base.png or
// demo.json. Folders it had to create are removed again. The writing still checks everything.
WriteResult checkOutputFolder (const juce::File& outputFolder);

// Puts back the pair of a replacement that was interrupted (killed), or finishes its tidying if
// the new pair was already in place, and removes a half-written new pair; waits for a run that
// is writing into the folder. Returns what could not be put back (it stays aside, never deleted)
// or stands in the way (an entry of the user's under a working folder's name, left as it is), or
// the null file when the folder is tidy.
juce::File restoreInterruptedOutput (const juce::File& outputFolder);

// Test seam: the points of writeDemoOutput, in order, at which a test may stop it (as a kill
// would) or change the folder under it. Nothing else sets it.
enum class OutputStep
{
    newPairStarted,     // the working folder exists, holding only its marker
    newBaseWritten,     // it holds the new base.png
    newPairWritten,     // and the new demo.json
    replacingStarted,   // it is renamed: the new pair is complete
    previousDocumentAside,
    previousBaseAside,
    newBasePlaced,
    newDocumentPlaced   // the new pair is in place; what remains is tidying
};

void setOutputStepHookForTesting (void (*hook) (OutputStep));

} // namespace brelvana
