#pragma once

// One writer at a time in an output folder. The lock is held while the object lives; the system
// releases it when the process ends, however it ends, so a killed run never blocks the next one.
// On Linux it is a lock on the folder itself; on Windows, a hidden file in it, opened for this
// process alone and deleted when it is closed.

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>

namespace brelvana
{

// Another run's writing takes well under a second; this is for a slow disk.
constexpr std::chrono::seconds folderLockWait { 60 };

class FolderLock
{
public:
    // Waits for the lock, at most for the given time.
    FolderLock (const juce::File& folder, std::chrono::milliseconds wait);
    ~FolderLock();

    FolderLock (const FolderLock&) = delete;
    FolderLock& operator= (const FolderLock&) = delete;

    bool isHeld() const { return held; }

    // When not held: what stands in the way (the folder, or the lock file of a run that does not
    // let go, or an entry of the user's under its name).
    juce::File inTheWay() const { return blocker; }

private:
    bool held = false;
    std::intptr_t native = -1;
    juce::File blocker;
};

} // namespace brelvana
