#pragma once

// The demo document: one control object per recorded parameter, and the document itself, in
// format "brelvana-demo-v1" (written as one line by output/output_files.h).

#include "output/demo_format.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace brelvana
{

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

} // namespace brelvana
