#pragma once

// Photographs the editor's desktop window: an RGB image of exactly the window's client area, top
// row first, colours unchanged; the null image when the area is empty or cannot be read. One
// implementation per platform.

#include <juce_graphics/juce_graphics.h>

namespace brelvana
{

juce::Image captureWindow (void* window);

// Called once the window is on screen: where the platform needs it, has the window keep its whole
// content in storage of its own, so that captures see it whatever covers it or however far it
// reaches past the screen's edges.
void prepareWindowCapture (void* window);

} // namespace brelvana
