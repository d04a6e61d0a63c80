// Read before every C++ file of a mingw-w64 build against JUCE 8 (-include): what the framework
// takes from MSVC's headers and mingw-w64 does not give in the same place.
#pragma once

#if defined (__cplusplus) && defined (__MINGW32__)

// juce_SystemStats_windows.cpp calls __cpuid, which MSVC declares without <intrin.h>.
#include <intrin.h>
// memset and strlen, which MSVC's headers bring along with others.
#include <cstring>

// The framework's JPEG code names jpeglibNamespace::boolean on GCC, but the library's jconfig.h
// leaves boolean to rpcndr.h once that was read (it always is, through windows.h): the same type,
// made visible in that namespace.
typedef unsigned char boolean;
namespace juce { namespace jpeglibNamespace { using ::boolean; } }

// The UI Automation caret position values (UIAutomationCore.h of the Windows SDK), which no
// mingw-w64 release declares.
enum CaretPosition
{
    CaretPosition_Unknown = 0,
    CaretPosition_EndOfLine = 1,
    CaretPosition_BeginningOfLine = 2
};

#endif
