// The tool on a machine without a display: it starts a headless X server of its own, runs there,
// and leaves no server behind, however it ends. Real servers, real plug-ins.

#include "e2e/processes.h"
#include "e2e/tool_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    struct Spawned
    {
        pid_t pid = -1;
        int output = -1;
    };

    // Starts the tool with DISPLAY and PATH as given ("" unsets DISPLAY); standard error is dropped.
    Spawned spawnTool (const juce::StringArray& arguments, const char* display, const char* path = nullptr)
    {
        std::vector<std::string> words { BRELVANA_TOOL_PATH };

        for (const auto& a : arguments)
            words.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& w : words)
            argv.push_back (w.data());

        argv.push_back (nullptr);

        int pipeEnds[2];

        if (::pipe (pipeEnds) != 0)
            return {};

        const pid_t pid = ::fork();

        if (pid == 0)
        {
            if (*display == 0)
                ::unsetenv ("DISPLAY");
            else
                ::setenv ("DISPLAY", display, 1);

            if (path != nullptr)
                ::setenv ("PATH", path, 1);

            ::dup2 (pipeEnds[1], STDOUT_FILENO);
            const int quiet = ::open ("/dev/null", O_WRONLY);
            ::dup2 (quiet, STDERR_FILENO);
            ::close (pipeEnds[0]);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }

        ::close (pipeEnds[1]);
        return { pid, pipeEnds[0] };
    }

    bool endsWithin (const std::set<pid_t>& pids, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;

        for (;;)
        {
            bool any = false;

            for (const auto pid : pids)
                any = any || stillRunning (pid);

            if (! any)
                return true;

            if (std::chrono::steady_clock::now() > until)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    struct Finished
    {
        int exitCode = -1;
        juce::StringArray lines;
        std::set<pid_t> servers; // every X server the tool started, seen while it ran
    };

    // Waits for the tool, watching for the servers it starts; stopAfter > 0 kills it (SIGKILL)
    // that long after its first server appeared.
    Finished finish (const Spawned& spawned, std::chrono::milliseconds stopAfter = {})
    {
        std::string text;
        std::thread reader ([&]
        {
            char buffer[4096];

            for (ssize_t n; (n = ::read (spawned.output, buffer, sizeof (buffer))) > 0;)
                text.append (buffer, (size_t) n);
        });

        Finished finished;
        int status = 0;
        std::chrono::steady_clock::time_point firstServer {};

        while (::waitpid (spawned.pid, &status, WNOHANG) == 0)
        {
            for (const auto pid : serversStartedBy (spawned.pid))
                finished.servers.insert (pid);

            if (! finished.servers.empty() && firstServer == std::chrono::steady_clock::time_point {})
                firstServer = std::chrono::steady_clock::now();

            if (stopAfter.count() > 0 && ! finished.servers.empty()
                 && std::chrono::steady_clock::now() - firstServer > stopAfter)
                ::kill (spawned.pid, SIGKILL);

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        reader.join();
        ::close (spawned.output);
        finished.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        finished.lines.addLines (juce::String::fromUTF8 (text.data(), (int) text.size()));
        finished.lines.removeEmptyStrings (false);
        return finished;
    }

    // A display number with no server behind it.
    juce::String deadDisplay()
    {
        for (int n = 977;; ++n)
            if (! juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists())
                return ":" + juce::String (n);
    }

    const juce::String patternSummary =
        "RESULTAT 0 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 301x200";
}

TEST (OwnDisplay, WithoutDisplayTheExampleRunsOnAServerOfItsOwnAndStopsIt)
{
    const auto output = freshPath ("own-display");
    const auto done = finish (spawnTool ({ fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "4" }, ""));

    EXPECT_EQ (done.exitCode, 0) << done.lines.joinIntoString ("\n");
    ASSERT_GE (done.lines.size(), 3);
    EXPECT_EQ (done.lines[done.lines.size() - 3],
               "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 600x400");
    EXPECT_EQ (done.lines[done.lines.size() - 2], "  sans bouton : Smoothing");
    EXPECT_EQ (done.lines[done.lines.size() - 1], "  ecartes : Theme, Spread");
    EXPECT_TRUE (output.getChildFile ("demo.json").existsAsFile());

    EXPECT_EQ (done.servers.size(), 1u);
    EXPECT_TRUE (endsWithin (done.servers, std::chrono::milliseconds (0)));
    output.deleteRecursively();
}

TEST (OwnDisplay, ADisplayWithNoServerIsReplacedToo)
{
    const auto output = freshPath ("dead-display");
    const auto done = finish (spawnTool ({ fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName() },
                                         deadDisplay().toRawUTF8()));

    EXPECT_EQ (done.exitCode, 0);
    EXPECT_EQ (done.lines, (juce::StringArray { "PROGRESSION 1/1 Bypass", patternSummary }));
    EXPECT_EQ (done.servers.size(), 1u);
    EXPECT_TRUE (endsWithin (done.servers, std::chrono::milliseconds (0)));
    output.deleteRecursively();
}

TEST (OwnDisplay, TheServerDiesWithAToolThatIsKilled)
{
    const auto output = freshPath ("killed");
    const auto done = finish (spawnTool ({ fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName() }, ""),
                              std::chrono::milliseconds (1500));

    EXPECT_EQ (done.exitCode, 128 + SIGKILL);
    ASSERT_EQ (done.servers.size(), 1u);
    EXPECT_TRUE (endsWithin (done.servers, std::chrono::seconds (5)));
    EXPECT_FALSE (output.exists());
}

TEST (OwnDisplay, NoDisplayAndNoServerToStartIsOneLine)
{
    const auto output = freshPath ("no-server");
    const auto done = finish (spawnTool ({ fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName() },
                                         "", "/nonexistent"));

    EXPECT_EQ (done.exitCode, 1);
    EXPECT_EQ (done.lines, juce::StringArray { "ERREUR aucun affichage : definissez DISPLAY ou installez Xvfb" });
    EXPECT_TRUE (done.servers.empty());
    EXPECT_FALSE (output.exists());
}
