#pragma once

// The run routine: reads the command line, hosts the plug-in, calibrates, probes every parameter,
// writes the demo and prints the summary. Returns the exit code: 0 after a complete run, 1 after
// an "ERREUR " line, 2 after the usage line.

namespace brelvana
{

int runProbe (int argc, const char* const* argv);

// Test builds only: called after the last parameter, before the output is written, to stand for
// slow work of the tool's own.
void setBeforeWritingHookForTesting (void (*hook)());

} // namespace brelvana
