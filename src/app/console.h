#pragma once

// Keeps standard output for the tool's own lines. Whatever else the process writes there (the
// hosted plug-in, the framework, the libraries they load) goes to standard error instead, so that
// scripts reading the progress and summary lines see nothing else.

namespace brelvana
{

void separateToolOutput();
void restoreStandardOutput();

} // namespace brelvana
