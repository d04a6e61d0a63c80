#include "e2e/program_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Spawned and waited for here rather than through the framework's ChildProcess, whose exit code
// is 0 for a process that a signal ended: a crash must never read as a success.
StartedProgram::StartedProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError,
                                bool keepDisplay)
{
    std::vector<std::string> words { program.toStdString() };

    for (const auto& argument : arguments)
        words.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);

    // Without DISPLAY the tool starts a headless server of its own: runs stay apart from each
    // other and from the test desktop, and may run side by side.
    std::vector<char*> environment;

    for (char** variable = environ; *variable != nullptr; ++variable)
        if (keepDisplay || std::strncmp (*variable, "DISPLAY=", 8) != 0)
            environment.push_back (*variable);

    environment.push_back (nullptr);

    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);

    if (withStandardError)
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const int spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    if (spawned != 0)
    {
        pid = -1;
        ::close (ends[0]);
        return;
    }

    readEnd = ends[0];

    // Reads to the end of the output; a program killed by the destructor may have left a process
    // that holds it open, so the reading also stops when asked.
    reader = std::thread ([this]
    {
        char buffer[4096];

        while (! stopReading)
        {
            pollfd ready { readEnd, POLLIN, 0 };

            if (::poll (&ready, 1, 100) <= 0)
                continue;

            const auto count = ::read (readEnd, buffer, sizeof (buffer));

            if (count > 0)
                text.append (buffer, (size_t) count);
            else if (count == 0 || errno != EINTR)
                break;
        }
    });
}

StartedProgram::~StartedProgram()
{
    if (! started() || finished)
        return;

    ::kill (pid, SIGKILL);

    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }

    stopReading = true;
    reader.join();
    ::close (readEnd);
}

ProgramRun StartedProgram::finish()
{
    ProgramRun run;

    if (! started() || finished)
        return run;

    finished = true;
    run.started = true;
    reader.join();
    ::close (readEnd);

    int status = 0;

    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    if (WIFSIGNALED (status))
    {
        run.signal = WTERMSIG (status);
        run.exitCode = 128 + run.signal;
    }
    else
    {
        run.exitCode = WEXITSTATUS (status);
    }

    run.output = juce::String::fromUTF8 (text.data(), (int) text.size());
    return run;
}

ProgramRun runProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError)
{
    StartedProgram started (program, arguments, withStandardError);
    return started.finish();
}
