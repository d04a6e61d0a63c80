#pragma once

// The demo document: one control object per recorded parameter, and at the end of the run the
// two output files, base.png and the one-line demo.json in format "brelvana-demo-v1".

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace brelvana
{

constexpr const char* demoFormat = "brelvana-demo-v1";

// The frame nearest to the parameter's default value: round (default * (frameCount - 1)),
// halfway cases to even, clamped to 0 ... frameCount - 1.
int startFrame (float defaultValue, int frameCount);

// Appends the control object of a recorded parameter, with one part per region, to controlList.
// defaultValue is the parameter's normalised default, which chooses the start frame.
void buildControlObject (float defaultValue, const juce::String& name, int frameCount,
                         bool discrete, const juce::StringArray& valueTexts,
                         const juce::Array<juce::Image>& frameImages,
                         const std::vector<juce::Rectangle<int>>& regions, const juce::Image& baseImage,
                         int width, int height, juce::Array<juce::var>& controlList);

// The document object, members in their fixed order; baseDataUri is the base image's data URI.
// A scale other than 1, the editor scale a run was asked for and kept (captured pixels per pixel
// of the editor's own size), adds "scale" last.
juce::var buildDemoDocument (const juce::PluginDescription& description, const juce::Image& baseImage,
                             const juce::String& baseDataUri, const juce::Array<juce::var>& controlList,
                             double scale = 1.0);

struct WriteResult
{
    bool written;
    juce::File failedPath; // what could not be created or written, when written is false
};

// Creates the output folder with its parents, then replaces base.png and demo.json as a pair.
// Both are written complete into a folder of their own inside the output folder; only then do the
// previous two step aside into it and the new two take their names, demo.json last. Whenever the
// output folder holds a demo.json, the base.png beside it is that document's, even after a kill
// at any point: an interrupted replacement lacks demo.json and keeps the previous pair aside until
// the next writing into the folder puts it back (restoreInterruptedOutput). On failure the
// previous files are as they were, and nothing new is left behind. Other files of the folder are
// never touched, nor are folders that bear either name.
WriteResult writeDemoOutput (const juce::File& outputFolder, const juce::Image& baseImage,
                             const juce::PluginDescription& description, const juce::Array<juce::var>& controlList,
                             double scale = 1.0);

// Puts back the pair of a replacement that was interrupted (killed), or finishes its tidying if
// the new pair was already in place, and removes a half-written new pair. Returns the file that
// could not be put back (it stays aside, never deleted), or the null file when the folder is tidy.
juce::File restoreInterruptedOutput (const juce::File& outputFolder);

// Test seam: the points of writeDemoOutput, in order, at which a test may stop it (as a kill
// would) or change the folder under it. Nothing else sets it.
enum class OutputStep
{
    newPairStarted,     // the folder for the new pair exists, empty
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
