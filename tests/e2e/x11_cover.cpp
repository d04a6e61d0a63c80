/*
 * Opens a display connection of its own for each cover and returns it with the new window as an
 * opaque handle; raise works on that handle, and remove destroys the window, closes the connection
 * and frees the handle, which must not be used afterwards.
 */
#include "e2e/x11_cover.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace x11_cover
{

namespace
{
    struct Cover
    {
        Display* display;
        ::Window window;
    };
}

void* cover (void* target, int x, int y, int w, int h, unsigned int rgb)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return nullptr;

    const auto root = DefaultRootWindow (display);
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, (::Window) (std::uintptr_t) target, root, x, y, &rootX, &rootY, &child);

    XSetWindowAttributes attributes {};
    // Keeps the window manager from framing, moving or restacking the window.
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;
    const auto window = XCreateWindow (display, root, rootX, rootY, (unsigned) w, (unsigned) h, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised (display, window);
    // Xlib only queues requests; this waits until the server has handled them.
    XSync (display, False);
    return new Cover { display, window };
}

void raise (void* handle)
{
    auto* c = static_cast<Cover*> (handle);
    XRaiseWindow (c->display, c->window);
    XClearWindow (c->display, c->window);
    XSync (c->display, False);
}

void remove (void* handle)
{
    auto* c = static_cast<Cover*> (handle);
    XDestroyWindow (c->display, c->window);
    XCloseDisplay (c->display);
    delete c;
}

} // namespace x11_cover
