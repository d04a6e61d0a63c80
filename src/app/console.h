#pragma once

// Keeps standard output for the tool's own lines. The tool writes them through a stream of its
// own on a copy of the real standard output; descriptor 1 itself, and with it printf, puts and
// the process-wide std::cout that a plug-in linked against the same C++ runtime shares, goes to
// standard error. Scripts reading the progress and summary lines see nothing else.

#include <ostream>

namespace brelvana
{

void separateToolOutput();
void restoreStandardOutput();

// Where the tool's own lines go: the real standard output, before, during and after separation.
std::ostream& toolOutput();

} // namespace brelvana
