#pragma once

// One instance of a split probe: the probe's run over the plug-in, sweeping only the parameters
// whose position p in the list gives p % n == k (round robin, so that slow parameters spread),
// and leaving its calibration and every sweep's record in its folder of the spill folder.
// Instance 0's base image and noise are the run's; every other instance waits for them once
// calibrated, and stops when its own base image differs from instance 0's outside the noise: its
// editor is not the same, and the merge could not be the single run's demo. It then leaves its
// reason in refused.txt and fails.

#include "capture/change_mask.h"

#include <string>
#include <vector>

namespace brelvana
{

// brelvana-catalogue --split-worker k/n <plugin.vst3> <spill folder> [frames] [scale]. The first
// argument is the program's name. Returns the probe's exit code.
int runSplitWorker (const std::vector<std::string>& arguments);

constexpr const char* splitWorkerOption = "--split-worker";

// True when two instances show the same editor: the same size, and the base images alike but
// where the editor moves at rest in either (the noise each learnt), and in the areas the region
// finder joins to those places.
bool sameEditor (const juce::Image& base, const ChangeMask& noise, const juce::Image& firstBase, const ChangeMask& firstNoise);

} // namespace brelvana
