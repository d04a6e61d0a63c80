/*
 * Hands the run UTF-8 arguments; the strings must outlive the pointers into them.
 */
#include "app/arguments.h"
#include "app/run.h"

int main (int argc, char* argv[])
{
    const auto arguments = brelvana::utf8Arguments (argc, argv);
    const auto pointers = brelvana::argumentPointers (arguments);
    return brelvana::runProbe ((int) pointers.size(), pointers.data());
}
