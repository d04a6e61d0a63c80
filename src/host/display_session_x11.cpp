// X11 preparation for hosting. Kept apart from the framework's headers: Xlib's Window, Display,
// Font, Time and None clash with the framework's names.

#include "host/display_session.h"

#include <X11/Xlib.h>

namespace brelvana
{

namespace
{
    // Without a window manager, atoms such as WM_STATE do not exist; both the host's and the
    // plug-in's copies of the framework look them up "if they exist" and pass the missing atom on,
    // which makes the server answer with an error. Interning them up front avoids those errors.
    const char* const windowManagerAtoms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
        "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"
    };

    // The server forgets atoms once its last client disconnects, so this connection stays open
    // for the whole run.
    Display* atomKeeper = nullptr;

    // An X error must not end the process: the framework installs a forgiving handler only for
    // its own applications, and a hosted editor can provoke errors of its own.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

void openDisplaySession()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);

    if (atomKeeper != nullptr)
        return;

    atomKeeper = XOpenDisplay (nullptr);

    if (atomKeeper == nullptr)
        return;

    for (auto* name : windowManagerAtoms)
        XInternAtom (atomKeeper, name, False);

    XSync (atomKeeper, False);
}

void closeDisplaySession()
{
    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    atomKeeper = nullptr;
}

} // namespace brelvana
