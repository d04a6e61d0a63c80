#pragma once

// Where a path leads once every link on the way is followed: two paths to one folder or plug-in
// have the same real path.

#include <juce_core/juce_core.h>

namespace brelvana
{

// The real path of an existing entry; its full path as given when it cannot be resolved.
juce::String realPath (const juce::File& file);

} // namespace brelvana
