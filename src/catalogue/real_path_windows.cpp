#include "catalogue/real_path.h"

#include <vector>
#include <windows.h>

namespace brelvana
{

juce::String realPath (const juce::File& file)
{
    // Folders open only with backup semantics; nothing is read or changed.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return file.getFullPathName();

    std::vector<wchar_t> path (32768);
    const auto length = GetFinalPathNameByHandleW (handle, path.data(), (DWORD) path.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle (handle);

    if (length == 0 || length >= path.size())
        return file.getFullPathName();

    // The answer starts with \\?\ (or \\?\UNC\ for a network share); the same for every path.
    return juce::String (path.data(), (size_t) length);
}

} // namespace brelvana
