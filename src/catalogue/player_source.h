#pragma once

// viewer/brelvana-demo.js, the <brelvana-demo> element, as the build found it.

#include <string_view>

namespace brelvana
{

extern const std::string_view playerSource;

} // namespace brelvana
