/*
 * Reads /proc afresh on each call and keeps no state, so an answer may be stale as soon as it is
 * returned. The two searches list the pids first, then query each one; a process that ends in
 * between yields empty values and drops out instead of raising an error.
 */
#include "e2e/processes.h"

#include <sys/stat.h>

ProcessInfo processInfo (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // The name may itself hold spaces and parentheses, hence the last closing one: "42 (a) b) S 7"
    // gives name "a) b", state S, parent 7.
    const int open = stat.indexOfChar ('('), close = stat.lastIndexOfChar (')');

    if (open < 0 || close < open)
        return {};

    const auto rest = juce::StringArray::fromTokens (stat.substring (close + 1).trim(), " ", "");
    return { stat.substring (open + 1, close), (pid_t) rest[1].getIntValue(), rest[0].isEmpty() ? (char) 0 : (char) rest[0][0] };
}

bool stillRunning (pid_t pid)
{
    const auto info = processInfo (pid);
    return info.state != 0 && info.state != 'Z';
}

juce::StringArray argumentsOf (pid_t pid)
{
    juce::MemoryBlock bytes;
    juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsData (bytes);

    // Each argument ends with a NUL.
    juce::StringArray arguments;
    const auto* text = static_cast<const char*> (bytes.getData());

    // Empty arguments are kept, so positions stay true: "a", NUL, NUL, "b", NUL gives three
    // entries.
    for (size_t start = 0, end = 0; end < bytes.getSize(); ++end)
        if (text[end] == 0)
        {
            arguments.add (juce::String::fromUTF8 (text + start, (int) (end - start)));
            start = end + 1;
        }

    return arguments;
}

bool runs (pid_t pid, const juce::File& executable)
{
    struct stat running {}, file {};
    const auto link = "/proc/" + juce::String (pid) + "/exe";

    // stat follows the exe link; device and inode together identify the file.
    return ::stat (link.toRawUTF8(), &running) == 0 && ::stat (executable.getFullPathName().toRawUTF8(), &file) == 0
        && running.st_dev == file.st_dev && running.st_ino == file.st_ino;
}

std::set<pid_t> allProcesses()
{
    std::set<pid_t> pids;

    // Names that are not numbers, such as "sys", convert to 0 and are skipped.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        if (const auto pid = (pid_t) entry.getFileName().getIntValue(); pid > 0)
            pids.insert (pid);

    return pids;
}

std::set<pid_t> processesRunning (const juce::File& executable, const std::function<bool (const juce::StringArray&)>& arguments)
{
    std::set<pid_t> found;

    // The test may still receive an empty list, when the process ends after the first two checks.
    for (const auto pid : allProcesses())
        if (stillRunning (pid) && runs (pid, executable) && arguments (argumentsOf (pid)))
            found.insert (pid);

    return found;
}

std::set<pid_t> serversStartedBy (pid_t parent)
{
    std::set<pid_t> servers;

    for (const auto pid : allProcesses())
    {
        const auto info = processInfo (pid);

        // Direct children only, and zombies count too.
        if (info.parent == parent && info.name == "Xvfb")
            servers.insert (pid);
    }

    return servers;
}
