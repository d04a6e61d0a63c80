#pragma once

// A plain X11 window of one colour laid over part of another window, as a menu or a notification
// would lie over the editor on a desktop. Kept apart from the framework's headers.

namespace x11_cover
{

// Maps an override-redirect window of the given colour (0xRRGGBB) over the area (x, y, w, h) of
// target, in target's coordinates, and raises it; null when the display cannot be opened.
void* cover (void* target, int x, int y, int w, int h, unsigned int rgb);
void raise (void* cover);
void remove (void* cover);

} // namespace x11_cover
