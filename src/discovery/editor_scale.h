#pragma once

// Photographing the editor at a higher density. The host asks the editor for a scale; an editor
// that really draws itself at it shows the same picture as at 1x, only sharper. One that ignores
// the request, or draws its 1x picture into a corner of a larger window, is probed at 1x instead.

#include "host/plugin_host.h"

namespace brelvana
{

// Beyond this share of clearly different pixels, the scaled picture is not the 1x one.
constexpr double maxScaledPictureDifference = 0.02;
// A pixel differs clearly when a channel of the reduced scaled picture is this far from 1x.
constexpr int scaledPixelTolerance = 48;

// The share of oneX's pixels that differ clearly from the scaled picture reduced to oneX's size
// by averaging; 1 when the scaled picture is not oneX's size times scale (give or take a pixel).
double scaledPictureDifference (const juce::Image& oneX, const juce::Image& scaled, double scale);

// With the editor open at rest at 1x: photographs it, then opens it again with the scale asked
// for before its window exists, and checks its picture; keeps the scale when it holds, else opens
// it once more at 1x and says why on standard error. scale is the scale kept (1 when none was
// asked for or it did not hold); editor and editorWindow are the editor now open.
EditorOutcome applyEditorScale (juce::AudioPluginInstance& instance, std::unique_ptr<juce::AudioProcessorEditor>& editor,
                                void*& editorWindow, double requested, double& scale);

} // namespace brelvana
