#pragma once

// Keeps standard output for the tool's own lines. The tool writes them through a stream of its
// own on a copy of the real standard output; descriptor 1 itself, and with it printf, puts and
// the process-wide std::cout that a plug-in linked against the same C++ runtime shares, goes to
// standard error. Scripts reading the progress and summary lines see nothing else.

#include <juce_core/juce_core.h>

#include <ostream>

namespace brelvana
{

void separateToolOutput();
void restoreStandardOutput();

// Where the tool's own lines go: the real standard output, before, during and after separation.
std::ostream& toolOutput();

// A name as one of the tool's lines prints it: every control character (C0, DEL, C1, and the
// Unicode line and paragraph separators), which would break the line or play tricks on a
// terminal, becomes a space. Other characters are kept, so a name without them prints unchanged.
juce::String printableName (const juce::String& name);

} // namespace brelvana
