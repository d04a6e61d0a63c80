#include "catalogue/child_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brelvana
{

// More than a probe prints between two checks.
constexpr size_t maxReadPerCheck = 1 << 20;

struct ChildRun::Native
{
    pid_t pid = -1;
    int readEnd = -1;      // non-blocking; -1 once closed
    bool ended = false;    // reaped
    int exitCode = -1;
    juce::MemoryOutputStream bytes;

    ~Native()
    {
        if (readEnd >= 0)
            ::close (readEnd);
    }

    // Reads what the pipe holds now, at most limit bytes, so that a writer that never pauses
    // cannot keep the reading going; closes the pipe at its end.
    void readAvailable (size_t limit)
    {
        char buffer[4096];

        while (readEnd >= 0 && limit > 0)
        {
            const auto count = ::read (readEnd, buffer, std::min (sizeof (buffer), limit));

            if (count > 0)
            {
                bytes.write (buffer, (size_t) count);
                limit -= (size_t) count;
                continue;
            }

            if (count < 0 && errno == EINTR)
                continue;

            if (count < 0 && errno == EAGAIN)
                return;

            ::close (readEnd);
            readEnd = -1;
        }
    }
};

ChildRun::ChildRun (std::unique_ptr<Native> n) : native (std::move (n)) {}

std::unique_ptr<ChildRun> ChildRun::start (const juce::StringArray& command, bool withStandardError)
{
    if (command.isEmpty())
        return nullptr;

    // Neither end is inherited by the child's own children, nor by other children of the catalogue:
    // each probe holds only its own pipe, through its standard output.
    int ends[2];

    if (::pipe (ends) != 0)
        return nullptr;

    for (const int end : ends)
        ::fcntl (end, F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);

    if (withStandardError)
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> words;

    for (const auto& word : command)
        words.push_back (word.toStdString());

    std::vector<char*> arguments;

    for (auto& word : words)
        arguments.push_back (word.data());

    arguments.push_back (nullptr);

    auto native = std::make_unique<Native>();
    const int failed = posix_spawnp (&native->pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    if (failed != 0)
    {
        ::close (ends[0]);
        return nullptr;
    }

    native->readEnd = ends[0];
    ::fcntl (native->readEnd, F_SETFL, ::fcntl (native->readEnd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<ChildRun> (new ChildRun (std::move (native)));
}

ChildRun::~ChildRun()
{
    if (native->ended)
        return;

    // Reaped if it is already gone; otherwise left to end after the kill, never waited for.
    ::kill (native->pid, SIGKILL);
    ::waitpid (native->pid, nullptr, WNOHANG);
}

void ChildRun::check()
{
    if (native->ended)
        return;

    native->readAvailable (maxReadPerCheck);

    int status = 0;
    const auto reaped = ::waitpid (native->pid, &status, WNOHANG);

    if (reaped == 0 || (reaped < 0 && errno == EINTR))
        return;

    native->ended = true;

    if (reaped == native->pid)
        native->exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;

    // Everything it wrote before it ended is in the pipe now, and no more is read: whatever still
    // holds the pipe's other end, and may still write, is not the child.
    int pending = 0;

    if (native->readEnd >= 0 && ::ioctl (native->readEnd, FIONREAD, &pending) == 0 && pending > 0)
        native->readAvailable ((size_t) pending);

    if (native->readEnd >= 0)
    {
        ::close (native->readEnd);
        native->readEnd = -1;
    }
}

bool ChildRun::hasEnded() const { return native->ended; }
int ChildRun::exitCode() const { return native->exitCode; }
juce::String ChildRun::output() const { return native->bytes.toString(); }

void ChildRun::kill()
{
    if (! native->ended)
        ::kill (native->pid, SIGKILL);
}

} // namespace brelvana
