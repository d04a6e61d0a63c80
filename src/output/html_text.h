#pragma once

// Text for the project's HTML pages.

#include <juce_core/juce_core.h>

namespace brelvana
{

// Text made safe inside HTML text and double- or single-quoted attributes.
juce::String escapeHtml (const juce::String& text);

} // namespace brelvana
