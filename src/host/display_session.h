#pragma once

// Readies the desktop for hosting before the framework's GUI support starts, and undoes it at the
// very end of the run. On X11 that means a display: the one named by DISPLAY when a server answers
// there, else a private headless server started for this run and stopped with it (it also dies
// with the process, however the process ends). Elsewhere both calls do nothing.

namespace brelvana
{

// False when there is no display to host the editor on and none could be started.
bool openDisplaySession();
void closeDisplaySession();

} // namespace brelvana
