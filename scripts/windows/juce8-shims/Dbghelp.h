// The framework includes the Windows SDK's spelling; mingw-w64 names the header in lower case.
#pragma once
#include <dbghelp.h>
