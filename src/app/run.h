#pragma once

// The run routine: reads the command line, hosts the plug-in, calibrates, probes every parameter,
// writes the demo and prints the summary. Returns the exit code: 0 after a complete run, 1 after
// an "ERREUR " line, 2 after the usage line.

namespace brelvana
{

int runProbe (int argc, const char* const* argv);

} // namespace brelvana
