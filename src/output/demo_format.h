#pragma once

// The format name of the probe's demo document, for its writer and for its readers, which need
// nothing else of the writer.

namespace brelvana
{

constexpr const char* demoFormat = "brelvana-demo-v1";

} // namespace brelvana
