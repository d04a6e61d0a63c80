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

// What the run does when its connection to the display breaks (its server died). The handler
// must end the process: were it to return, the process would end without a word and with its
// threads still running. Called on the thread that found the connection broken.
void setDisplayLossHandler (void (*handler)());

// Puts the handler back in place: the framework, and a plug-in's own copy of it, install theirs
// when they first open the display.
void keepDisplayLossHandler();

} // namespace brelvana
