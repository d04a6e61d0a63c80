#pragma once

// The spill folder of a split probe: one folder per instance, instance-<k>, in which the instance
// leaves what the merge replays, on disk rather than in memory.
//   calibration.json  the parameter count, the share it sweeps, image size, scale, the plug-in's
//                     description; written last of the three, once base.rgb and noise.mask are whole
//   base.rgb          the base image; noise.mask the noise learnt at rest
//   p<position>[-again].rec   one sweep: its texts, frames, change mask and noise growth
// Images are kept as their raw RGB bytes and masks as their bytes, deflated at the fastest level:
// the replay reads back exactly what was photographed. Each file is written under a temporary
// name and renamed, so that one seen is whole.

#include "discovery/probe.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brelvana
{

struct InstanceCalibration
{
    int parameterCount = 0; // every parameter of the plug-in
    int share = 0;          // the ones this instance sweeps
    int width = 0, height = 0;
    double scale = 1.0;
    juce::PluginDescription description;
    juce::Image baseImage;
    ChangeMask noiseMask;
};

juce::File instanceFolder (const juce::File& spill, int instance);

// The position's record file in an instance folder: its first sweep, or its sweep anew.
juce::File recordFile (const juce::File& instance, int position, bool again);

// False when a file could not be written.
bool writeCalibration (const juce::File& instance, const InstanceCalibration& calibration);
bool writeRecord (const juce::File& instance, int position, const SweepRecord& record);

// Whether the instance has written its calibration yet, and reading it back; false when it is
// missing or unreadable.
bool hasCalibration (const juce::File& instance);
bool readCalibration (const juce::File& instance, InstanceCalibration& calibration);
bool readRecord (const juce::File& file, SweepRecord& record, int width, int height);

// The sweeps an instance has finished so far, first sweeps and sweeps anew alike.
int recordsWritten (const juce::File& instance);

} // namespace brelvana
