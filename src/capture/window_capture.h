#pragma once

// Photographs the editor's desktop window: an RGB image of exactly the window's client area, top
// row first, colours unchanged; the null image when the area is empty or cannot be read. One
// implementation per platform.

#include <juce_graphics/juce_graphics.h>

namespace brelvana
{

juce::Image captureWindow (void* window);

} // namespace brelvana
