#include "output/folder_lock.h"

#include <thread>
#include <windows.h>

namespace brelvana
{

namespace
{
    // Not inherited by processes that a plug-in starts (the handle is not inheritable), and
    // deleted by the system when the handle closes, at the latest when the process ends.
    constexpr const wchar_t* lockFileName = L".brelvana-probe-lock";

    enum class Attempt { held, busy, inTheWay, folderUnwritable };

    Attempt tryLock (const juce::String& path, HANDLE& handle)
    {
        handle = CreateFileW (path.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);

        if (handle != INVALID_HANDLE_VALUE)
            return Attempt::held;

        const auto error = GetLastError();
        const auto attributes = GetFileAttributesW (path.toWideCharPointer());

        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return Attempt::inTheWay;

        if (error == ERROR_ACCESS_DENIED)
            // A lock file being deleted refuses every opening; with no file there, the folder
            // refused the creation.
            return attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND
                       ? Attempt::folderUnwritable
                       : Attempt::busy;

        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return Attempt::folderUnwritable;

        // The name exists. A run holding it shares it with nobody; a file that opens is nobody's
        // lock: the user's, left alone.
        const auto other = CreateFileW (path.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);

        if (other == INVALID_HANDLE_VALUE)
        {
            const auto openError = GetLastError();
            return openError == ERROR_SHARING_VIOLATION || openError == ERROR_ACCESS_DENIED || openError == ERROR_FILE_NOT_FOUND
                       ? Attempt::busy
                       : Attempt::inTheWay;
        }

        CloseHandle (other);
        return Attempt::inTheWay;
    }
}

FolderLock::FolderLock (const juce::File& folder, std::chrono::milliseconds wait)
{
    const auto lockFile = folder.getChildFile (juce::String (lockFileName));
    const auto until = std::chrono::steady_clock::now() + wait;

    // A lock file deleted between two calls looks for a moment like a folder that refuses files.
    int refusals = 0;

    for (;;)
    {
        HANDLE handle = INVALID_HANDLE_VALUE;

        switch (tryLock (lockFile.getFullPathName(), handle))
        {
            case Attempt::held:
                held = true;
                native = (std::intptr_t) handle;
                return;

            case Attempt::inTheWay:
                blocker = lockFile;
                return;

            case Attempt::folderUnwritable:
                if (++refusals < 2)
                    continue;

                blocker = folder;
                return;

            case Attempt::busy:
                refusals = 0;
                break;
        }

        if (std::chrono::steady_clock::now() > until)
        {
            blocker = lockFile;
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

FolderLock::~FolderLock()
{
    if (held)
        CloseHandle ((HANDLE) native);
}

} // namespace brelvana
