#include "app/run.h"

int main (int argc, char* argv[])
{
    return brelvana::runProbe (argc, argv);
}
