#include "app/console.h"

#include <cstdio>
#include <iostream>
#include <memory>

#if defined (_WIN32)
 #include <windows.h>
#endif

// The tool's copies of standard output are not inherited by processes that a plug-in starts: one
// that outlived the tool would hold the reader's pipe open, and the reader would never see the end.
#if defined (__GLIBCXX__)
 #include <ext/stdio_filebuf.h>
 #if defined (_WIN32)
  #include <io.h>
  #define brelvana_dup2 _dup2
  #define brelvana_fileno _fileno
  #define brelvana_close _close

namespace
{
    int brelvana_dup (int descriptor)
    {
        const int copy = _dup (descriptor);

        if (copy >= 0)
            SetHandleInformation ((HANDLE) _get_osfhandle (copy), HANDLE_FLAG_INHERIT, 0);

        return copy;
    }
}
 #else
  #include <fcntl.h>
  #include <unistd.h>
  #define brelvana_dup(descriptor) fcntl (descriptor, F_DUPFD_CLOEXEC, 0)
  #define brelvana_dup2 dup2
  #define brelvana_fileno fileno
  #define brelvana_close close
 #endif
#endif

namespace brelvana
{

juce::String printableName (const juce::String& name)
{
    juce::String printable;
    printable.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto c : name)
    {
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
        printable += control ? (juce::juce_wchar) ' ' : c;
    }

    return printable;
}

#if defined (__GLIBCXX__)

namespace
{
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> toolBuffer;
    std::unique_ptr<std::ostream> toolStream;
    int toolDescriptor = -1;
}

std::ostream& toolOutput()
{
    return toolStream != nullptr ? *toolStream : std::cout;
}

void separateToolOutput()
{
    std::cout.flush();
    std::fflush (stdout);

    // The tool keeps a copy of the real standard output; descriptor 1 then points at standard
    // error, where everything written through C's stdout (printf, puts, write (1, ...)) lands.
    toolDescriptor = brelvana_dup (brelvana_fileno (stdout));

    if (toolDescriptor < 0)
        return;

    brelvana_dup2 (brelvana_fileno (stderr), brelvana_fileno (stdout));
    toolBuffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>> (brelvana_dup (toolDescriptor), std::ios::out);
    toolStream = std::make_unique<std::ostream> (toolBuffer.get());
}

void restoreStandardOutput()
{
    if (toolBuffer == nullptr)
        return;

    toolStream->flush();
    std::cout.flush();
    std::fflush (stdout);
    toolStream.reset();
    toolBuffer.reset();
    brelvana_dup2 (toolDescriptor, brelvana_fileno (stdout));
    brelvana_close (toolDescriptor);
    toolDescriptor = -1;
}

#else

// Other standard libraries have no portable way to put a stream on a descriptor: the lines share
// standard output with whatever the plug-in prints.
void separateToolOutput() {}
void restoreStandardOutput() {}
std::ostream& toolOutput() { return std::cout; }

#endif

} // namespace brelvana
