#include "catalogue/child_run.h"

#include <algorithm>
#include <vector>
#include <windows.h>

namespace brelvana
{

// More than a probe prints between two checks.
constexpr size_t maxReadPerCheck = 1 << 20;

// The child is started here rather than through the framework's child process, for two reasons.
// Its end is its process handle's: a process that the plug-in left behind and that still holds
// the pipe (which the framework reads to its end) never keeps a run going. And it inherits only
// its own pipe and the null device, never the catalogue's other handles or another child's pipe.
// The pipe is read when the catalogue checks, only what it holds, so nothing ever blocks or needs
// a thread of its own.
struct ChildRun::Native
{
    HANDLE process = nullptr;
    HANDLE readEnd = nullptr; // null once closed
    bool ended = false;
    int exitCode = -1;
    juce::MemoryOutputStream bytes;

    ~Native()
    {
        closeReadEnd();

        if (process != nullptr)
            CloseHandle (process);
    }

    void closeReadEnd()
    {
        if (readEnd != nullptr)
            CloseHandle (readEnd);

        readEnd = nullptr;
    }

    // Reads what the pipe holds now, at most limit bytes, so that a writer that never pauses
    // cannot keep the reading going; closes the pipe once every writer has closed it.
    void readAvailable (size_t limit)
    {
        char buffer[4096];

        while (readEnd != nullptr && limit > 0)
        {
            DWORD available = 0;

            if (! PeekNamedPipe (readEnd, nullptr, 0, nullptr, &available, nullptr))
            {
                closeReadEnd();
                return;
            }

            if (available == 0)
                return;

            DWORD count = 0;

            const auto wanted = std::min<size_t> ({ (size_t) available, sizeof (buffer), limit });

            if (! ReadFile (readEnd, buffer, (DWORD) wanted, &count, nullptr) || count == 0)
            {
                closeReadEnd();
                return;
            }

            bytes.write (buffer, count);
            limit -= count;
        }
    }
};

namespace
{
    // One argument as the child's C runtime splits its command line (CommandLineToArgvW's rules):
    // quoted when it holds a space, a tab or a quote or is empty, with backslashes doubled before a
    // quote.
    juce::String quotedArgument (const juce::String& argument)
    {
        if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
            return argument;

        juce::String quoted ("\"");
        int backslashes = 0;

        for (auto c : argument)
        {
            if (c == '\\')
            {
                ++backslashes;
                continue;
            }

            quoted << juce::String::repeatedString ("\\", c == '"' ? backslashes * 2 + 1 : backslashes);
            backslashes = 0;
            quoted += c;
        }

        return quoted + juce::String::repeatedString ("\\", backslashes * 2) + "\"";
    }

    // Inheritable handles are passed to the child only when named in the list.
    struct InheritedHandles
    {
        explicit InheritedHandles (std::vector<HANDLE> toPass) : handles (std::move (toPass))
        {
            SIZE_T size = 0;
            InitializeProcThreadAttributeList (nullptr, 1, 0, &size);
            storage.resize (size);
            list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (storage.data());

            if (! InitializeProcThreadAttributeList (list, 1, 0, &size))
            {
                list = nullptr;
                return;
            }

            if (! UpdateProcThreadAttribute (list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                             handles.size() * sizeof (HANDLE), nullptr, nullptr))
            {
                DeleteProcThreadAttributeList (list);
                list = nullptr;
            }
        }

        ~InheritedHandles()
        {
            if (list != nullptr)
                DeleteProcThreadAttributeList (list);
        }

        std::vector<HANDLE> handles;
        std::vector<char> storage;
        LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    };
}

ChildRun::ChildRun (std::unique_ptr<Native> n) : native (std::move (n)) {}

std::unique_ptr<ChildRun> ChildRun::start (const juce::StringArray& command, bool withStandardError)
{
    if (command.isEmpty())
        return nullptr;

    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;

    // Room for all a probe prints between two checks.
    if (! CreatePipe (&readEnd, &writeEnd, &inheritable, 1 << 20))
        return nullptr;

    SetHandleInformation (readEnd, HANDLE_FLAG_INHERIT, 0);

    const auto nullDevice = CreateFileW (L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inheritable, OPEN_EXISTING, 0, nullptr);
    const auto errorEnd = withStandardError ? writeEnd : nullDevice;

    std::vector<HANDLE> passed { writeEnd };

    if (nullDevice != INVALID_HANDLE_VALUE)
        passed.push_back (nullDevice);

    InheritedHandles inherited (passed);

    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof (startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullDevice != INVALID_HANDLE_VALUE ? nullDevice : nullptr;
    startup.StartupInfo.hStdOutput = writeEnd;
    startup.StartupInfo.hStdError = errorEnd != INVALID_HANDLE_VALUE ? errorEnd : nullptr;
    startup.lpAttributeList = inherited.list;

    juce::StringArray quoted;

    for (const auto& word : command)
        quoted.add (quotedArgument (word));

    // The first word is looked up on PATH, ".exe" added, as a shell would.
    auto commandLine = quoted.joinIntoString (" ");
    std::vector<wchar_t> writable (commandLine.toWideCharPointer(), commandLine.toWideCharPointer() + commandLine.length());
    writable.push_back (0);

    PROCESS_INFORMATION started {};
    const DWORD flags = CREATE_NO_WINDOW | (inherited.list != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const bool ok = CreateProcessW (nullptr, writable.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                    &startup.StartupInfo, &started) != 0;

    // The child has its copies; the catalogue keeps only the reading end.
    CloseHandle (writeEnd);

    if (nullDevice != INVALID_HANDLE_VALUE)
        CloseHandle (nullDevice);

    if (! ok)
    {
        CloseHandle (readEnd);
        return nullptr;
    }

    CloseHandle (started.hThread);
    auto native = std::make_unique<Native>();
    native->process = started.hProcess;
    native->readEnd = readEnd;
    return std::unique_ptr<ChildRun> (new ChildRun (std::move (native)));
}

ChildRun::~ChildRun()
{
    // Not waited for: the handle, closed with Native, keeps nothing alive.
    kill();
}

void ChildRun::check()
{
    if (native->ended)
        return;

    native->readAvailable (maxReadPerCheck);

    if (WaitForSingleObject (native->process, 0) != WAIT_OBJECT_0)
        return;

    DWORD code = 0;
    native->exitCode = GetExitCodeProcess (native->process, &code) ? (int) code : -1;
    native->ended = true;

    // Everything it wrote before it ended is in the pipe now, and no more is read: whatever still
    // holds the pipe's other end, and may still write, is not the child.
    DWORD pending = 0;

    if (native->readEnd != nullptr && PeekNamedPipe (native->readEnd, nullptr, 0, nullptr, &pending, nullptr))
        native->readAvailable (pending);

    native->closeReadEnd();
}

bool ChildRun::hasEnded() const { return native->ended; }
int ChildRun::exitCode() const { return native->exitCode; }
juce::String ChildRun::output() const { return native->bytes.toString(); }

void ChildRun::kill()
{
    // 128 + 9, the code of a process killed on Linux, so that cards read alike.
    if (! native->ended)
        TerminateProcess (native->process, 128 + 9);
}

} // namespace brelvana
