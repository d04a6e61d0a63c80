/*
 * Copies argv into owned strings, bytes unchanged; argc must not exceed its entries.
 */
#include "app/arguments.h"

namespace brelvana
{

std::vector<std::string> utf8Arguments (int argc, const char* const* argv)
{
    return { argv, argv + argc };
}

} // namespace brelvana
