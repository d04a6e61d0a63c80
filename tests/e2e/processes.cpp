#include "e2e/processes.h"

ProcessInfo processInfo (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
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

juce::String commandLineOf (pid_t pid)
{
    juce::MemoryBlock bytes;
    juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsData (bytes);

    // The words are separated by NULs.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (bytes[i] == 0)
            bytes[i] = ' ';

    return bytes.toString();
}

std::set<pid_t> allProcesses()
{
    std::set<pid_t> pids;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        if (const auto pid = (pid_t) entry.getFileName().getIntValue(); pid > 0)
            pids.insert (pid);

    return pids;
}

std::set<pid_t> serversStartedBy (pid_t parent)
{
    std::set<pid_t> servers;

    for (const auto pid : allProcesses())
    {
        const auto info = processInfo (pid);

        if (info.parent == parent && info.name == "Xvfb")
            servers.insert (pid);
    }

    return servers;
}
