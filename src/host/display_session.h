#pragma once

// Readies the desktop for hosting before the framework's GUI support starts, and undoes it at the
// very end of the run. Only X11 needs anything; elsewhere both calls do nothing.

namespace brelvana
{

void openDisplaySession();
void closeDisplaySession();

} // namespace brelvana
