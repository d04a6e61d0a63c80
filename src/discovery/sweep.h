#pragma once

// One parameter's sweep and how each of its frames is photographed: the value is set, the editor
// is given the fixed wait (longer once it is known to be late) and photographed. The checks for
// an editor that repaints late doubt some of these photographs, look again and take frames again;
// what they learn of the editor's pace goes to the run.

#include "discovery/probe.h"

namespace brelvana
{

// The photographs a sweep keeps, one per frame, and what each was taken with.
struct SweepFrames
{
    juce::Array<juce::Image> images;
    // The wait each kept frame was given; 0 while it is missing.
    std::vector<int> waits;
    // For each kept frame, the frame photographed just before it (-1: none, the editor at rest).
    std::vector<int> preceding;
    // For each kept frame, the number of its photograph in the sweep (-1 while it is missing).
    std::vector<int> photographNumbers;
    // For each kept frame, how long the editor was seen to hold its picture exactly (0: not watched).
    std::vector<int> heldMs;
    // Each frame's text, asked while the parameter sat at the frame's value.
    juce::StringArray sittingTexts;
    // What the kept frames changed.
    ChangeMask changeMask;
    // A kept frame was replaced: the change mask no longer holds only the kept frames.
    bool replaced = false;
};

// The editor as the sweep last photographed it: what an editor that has not caught up with the
// latest change still shows.
struct LastPhotograph
{
    juce::Image picture;
    // The frame it was taken for, and the one before it; -1 for the editor at rest.
    int frame = -1;
    int precedingFrame = -1;
    int count = 0;
};

// One parameter's sweep.
struct Sweep
{
    ProbeRun& run;
    juce::AudioProcessorParameter& parameter;
    int frameCount;
    float defaultValue;
    int minimumWaitMs;
    SweepFrames frames;
    LastPhotograph last;
    bool seenVisible = false;
    // A look saw the editor late during this parameter.
    bool seenLate = false;
    // A stale photograph's look saw the editor stay as it was: in an editor that has never been
    // late, this parameter's pictures repeat, and its later stale photographs are not looked at.
    bool stillPicturesSeen = false;
    // First probes taken before the parameter had shown itself, which look like the base image.
    std::vector<int> unconfirmedFrames;
    // The parts already watched by confirmParts, which frames taken again later do not bring back.
    std::vector<juce::Rectangle<int>> confirmedParts;
};

// A sweep with no frame taken yet; the editor shows the base image.
Sweep startSweep (ProbeRun& run, juce::AudioProcessorParameter& parameter, int frameCount, float defaultValue,
                  int minimumWaitMs);

// Photographs the frame unless it is taken already. A first probe that looks like the base image
// before the parameter has shown itself is noted as unconfirmed.
void captureMissingFrame (Sweep& sweep, int frame);

// Takes a frame whose photograph is in doubt again. The new picture replaces the kept one only
// when the editor holds it at rest: it rested there after certainRestMs, or never moved from it
// until then. A picture still showing the previous value, or one caught half drawn, never does.
void retakeFrame (Sweep& sweep, int frame);

// Once the editor is known to take longer than some frames were given, takes them again with the
// longer wait. True when it took any.
bool retakeFramesTakenTooSoon (Sweep& sweep);

// Takes again every frame whose part still shows the frame photographed before it, a farther
// value, while both its neighbours differ; and the two frames of a part that shows one picture
// for two neighbouring values whose texts differ, where it changes at every other step.
void retakeRepeatedFrames (Sweep& sweep);

// Takes again the frames of every part that lies in the pixels the previous parameter changed
// and differs from the resting editor only in photographs taken within latestDrawMs of this
// sweep's start: the previous parameter, drawn late, may have been changing there still.
void retakeFramesShowingThePreviousParameter (Sweep& sweep);

// Every part not watched yet that shows one picture wherever it differs from the resting editor
// is set to one of its values again, unless the editor shows it now, and watched: it must light
// again and hold still for flashHoldMs. A part that does not is something that moves by itself;
// its pixels join the noise.
void confirmParts (Sweep& sweep);

// The value texts: what the parameter says of each frame's value. A parameter that gives the same
// text for every value it is asked about may be answering with its current value's text whatever
// it is asked; the texts it gave while sitting at each value are then the ones kept.
juce::StringArray valueTexts (const Sweep& sweep);

// Resets every parameter, waits (the wait counting as the given kind) and photographs the editor.
// Where this parameter's frames changed the editor and the photograph does not show the base
// image there yet, the editor may still be drawing: it is watched there until it rests.
juce::Image resetAndPhotograph (Sweep& sweep, WorkKind waitKind);

} // namespace brelvana
