/*
 * Ties a view to one window handle, copied into it, so a reopened editor needs a new view.
 */
#include "discovery/editor_view.h"

#include "capture/window_capture.h"
#include "host/plugin_host.h"

namespace brelvana
{

EditorView windowView (void* editorWindow)
{
    return { [editorWindow] { return captureWindow (editorWindow); },
             [] (int milliseconds, WorkKind kind) { settle (milliseconds, kind); } };
}

} // namespace brelvana
