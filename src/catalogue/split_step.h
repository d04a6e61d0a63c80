#pragma once

// brelvana-catalogue --split N: each plug-in probed by N instances side by side, each a
// brelvana-catalogue --split-worker process on a display of its own, and their records merged
// into the demo a single run gives. A split that cannot give it (an editor that is not the same
// in every instance, an instance that failed) says why on standard error, and the plug-in is
// probed again by one probe, as without --split.

#include "catalogue/run_loop.h"

#include <optional>

namespace brelvana
{

// Probes one plug-in split across instances into folder, printing progress lines; falls back to
// one probe. The record is the run's, as the catalogue's loop makes it; none when a signal
// asked the catalogue to stop (the instances are then stopped).
std::optional<RunRecord> probeSplit (const juce::File& self, const juce::File& probe, const juce::File& outputFolder,
                      const juce::File& plugin, const juce::String& folderName, const CatalogueOptions& options,
                      const RunLimits& limits = {});

} // namespace brelvana
