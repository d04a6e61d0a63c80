#include "e2e/program_run.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Spawned and waited for here rather than through the framework's ChildProcess, whose exit code
// is 0 for a process that a signal ended: a crash must never read as a success.
ProgramRun runProgram (const juce::String& program, const juce::StringArray& arguments, bool withStandardError)
{
    ProgramRun run;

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
        if (std::strncmp (*variable, "DISPLAY=", 8) != 0)
            environment.push_back (*variable);

    environment.push_back (nullptr);

    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);

    if (withStandardError)
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const int spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    if (spawned != 0)
    {
        ::close (ends[0]);
        return run;
    }

    run.started = true;
    std::string text;
    char buffer[4096];

    for (;;)
    {
        const auto count = ::read (ends[0], buffer, sizeof (buffer));

        if (count > 0)
            text.append (buffer, (size_t) count);
        else if (count == 0 || errno != EINTR)
            break;
    }

    ::close (ends[0]);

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
