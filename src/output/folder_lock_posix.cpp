#include "output/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace brelvana
{

// A lock on the folder's own descriptor: it leaves nothing in the folder. The descriptor is not
// inherited by processes that a plug-in starts, which could otherwise hold the lock past the run.
FolderLock::FolderLock (const juce::File& folder, std::chrono::milliseconds wait)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor < 0)
    {
        blocker = folder;
        return;
    }

    const auto until = std::chrono::steady_clock::now() + wait;

    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            break;

        if (errno == EINTR)
            continue;

        // A file system without such locks (some network ones) is written as before, unlocked:
        // refusing every run there would be worse than the rare pair of runs at once.
        if (errno != EWOULDBLOCK)
            break;

        if (std::chrono::steady_clock::now() > until)
        {
            ::close (descriptor);
            blocker = folder;
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    held = true;
    native = descriptor;
}

FolderLock::~FolderLock()
{
    if (native >= 0)
        ::close ((int) native);
}

} // namespace brelvana
