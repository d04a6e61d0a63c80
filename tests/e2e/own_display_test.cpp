// The tool on a machine without a display: it starts a headless X server of its own, runs there,
// and leaves no server behind, however it ends. Real servers, real plug-ins.

#include "e2e/processes.h"
#include "e2e/tool_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    // A started tool: the process to reap and the read end of its standard output. finish() does
    // both the waitpid and the close, so one Spawned serves one finish().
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

        // argv points into the strings of words, so words must be complete before this loop:
        // growing it later could move the strings and leave dangling pointers.
        for (auto& w : words)
            argv.push_back (w.data());

        argv.push_back (nullptr);

        int pipeEnds[2];

        if (::pipe (pipeEnds) != 0)
            return {};

        const pid_t pid = ::fork();

        if (pid == 0)
        {
            // From here the child edits its own copy of the environment; the test process keeps
            // its DISPLAY and PATH, so later runs are not affected.
            if (*display == 0)
                ::unsetenv ("DISPLAY");
            else
                ::setenv ("DISPLAY", display, 1);

            // execv is given the tool's path and does not search PATH, so the tool starts even
            // with a PATH that leads nowhere; only what it looks up itself is affected.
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
        // The parent's write end is closed by now. Were it still open, read() in finish() would
        // never report the end of the output and the reader thread could not be joined.
        return { pid, pipeEnds[0] };
    }

    // Polls every 20 ms until none of the processes runs. The look comes before the deadline test,
    // so a limit of 0 still gets one look. An empty set returns true at once, which is why the
    // tests check the number of servers as well.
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

    // What a run left behind. exitCode follows the shell's convention: the tool's own code, or 128
    // plus the signal that ended it.
    struct Finished
    {
        int exitCode = -1;
        juce::StringArray lines;
        std::set<pid_t> servers; // every X server the tool started, seen while it ran
    };

    // Whom finish() sends the signal to: the tool, or the server it started.
    enum class Target { tool, server };

    // Waits for the tool, watching for the servers it starts; stopAfter > 0 sends the signal to
    // the target that long after the tool's first server appeared.
    Finished finish (const Spawned& spawned, std::chrono::milliseconds stopAfter = {}, int signal = SIGKILL,
                     Target target = Target::tool)
    {
        std::string text;
        // The pipe is drained while the loop below waits: a pipe holds a limited amount, and a
        // tool blocked on writing to a full one would never exit. Until the join, text belongs to
        // this thread alone.
        std::thread reader ([&]
        {
            char buffer[4096];

            for (ssize_t n; (n = ::read (spawned.output, buffer, sizeof (buffer))) > 0;)
                text.append (buffer, (size_t) n);
        });

        Finished finished;
        int status = 0;
        std::chrono::steady_clock::time_point firstServer {};

        // With WNOHANG, 0 means the tool still runs; any other result ends the loop. Inside the
        // loop the tool is not yet reaped, so its pid cannot have passed to another process when
        // the signal is sent.
        while (::waitpid (spawned.pid, &status, WNOHANG) == 0)
        {
            for (const auto pid : serversStartedBy (spawned.pid))
                finished.servers.insert (pid);

            // A default time_point stands for "no server seen yet", so the time is taken once, at
            // the first sighting.
            if (! finished.servers.empty() && firstServer == std::chrono::steady_clock::time_point {})
                firstServer = std::chrono::steady_clock::now();

            if (stopAfter.count() > 0 && ! finished.servers.empty()
                 && std::chrono::steady_clock::now() - firstServer > stopAfter)
            {
                ::kill (target == Target::tool ? spawned.pid : *finished.servers.begin(), signal);
                // Zero disarms the condition above: the signal goes out once, not on each later
                // pass.
                stopAfter = {};
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        // Joined before the descriptor is closed and before text is read, as the thread uses both.
        reader.join();
        ::close (spawned.output);
        // An exit with 1 gives 1; an end by SIGKILL (9) gives 137, by SIGINT (2) 130.
        finished.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        // Decoded in one piece, since a read may have split a multi-byte character between two
        // buffers.
        finished.lines.addLines (juce::String::fromUTF8 (text.data(), (int) text.size()));
        finished.lines.removeEmptyStrings (false);
        return finished;
    }

    // The paths of the Unix sockets the process listens on (/tmp/.X11-unix/X<n> for an X server):
    // a server that ends cleanly removes its own.
    std::set<juce::String> socketFilesOf (pid_t process)
    {
        std::set<juce::String> inodes, paths;

        const auto folder = "/proc/" + std::to_string (process) + "/fd";

        // Two steps: the links under /proc/<pid>/fd give the inode numbers of the process's
        // sockets, then /proc/net/unix gives the paths for those numbers. For a process already
        // gone the folder does not open and the result is empty.
        if (auto* descriptors = ::opendir (folder.c_str()))
        {
            while (const auto* entry = ::readdir (descriptors))
            {
                // readlink writes no terminating zero; the zero fill and the size less one provide
                // it.
                char target[256] = {};

                if (::readlink ((folder + "/" + entry->d_name).c_str(), target, sizeof (target) - 1) > 0)
                    if (const juce::String link (target); link.startsWith ("socket:["))
                        inodes.insert (link.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
            }

            ::closedir (descriptors);
        }

        juce::StringArray table;
        table.addLines (juce::File ("/proc/net/unix").loadFileAsString());

        for (const auto& line : table)
        {
            juce::StringArray fields;
            fields.addTokens (line, " ", "");
            fields.removeEmptyStrings();

            // Field 6 is the inode, field 7 the path. A socket without a name has only seven
            // fields, and an abstract one starts with "@", so neither has a file to report.
            if (fields.size() >= 8 && inodes.count (fields[6]) > 0 && fields[7].startsWithChar ('/'))
                paths.insert (fields[7]);
        }

        return paths;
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
    // Counted from the end, so the number of progress lines before the summary does not matter.
    EXPECT_EQ (done.lines[done.lines.size() - 3],
               "RESULTAT 7 boutons enregistres, 1 reglages sans bouton visible, 2 ecartes (redessinent tout l'ecran), image 600x400");
    EXPECT_EQ (done.lines[done.lines.size() - 2], "  sans bouton : Smoothing");
    EXPECT_EQ (done.lines[done.lines.size() - 1], "  ecartes : Theme, Spread");
    EXPECT_TRUE (output.getChildFile ("demo.json").existsAsFile());

    EXPECT_EQ (done.servers.size(), 1u);
    // No grace: the tool has been reaped, and its server must already be gone.
    EXPECT_TRUE (endsWithin (done.servers, std::chrono::milliseconds (0)));
    output.deleteRecursively();
}

TEST (OwnDisplay, ADisplayWithNoServerIsReplacedToo)
{
    const auto output = freshPath ("dead-display");
    // The temporary string from deadDisplay() lives to the end of this whole statement, so the
    // pointer is valid while the tool is spawned.
    const auto done = finish (spawnTool ({ fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName() },
                                         deadDisplay().toRawUTF8()));

    EXPECT_EQ (done.exitCode, 0);
    EXPECT_EQ (done.lines, (juce::StringArray { "PROGRESSION 1/1 Bypass", patternSummary }));
    EXPECT_EQ (done.servers.size(), 1u);
    EXPECT_TRUE (endsWithin (done.servers, std::chrono::milliseconds (0)));
    output.deleteRecursively();
}

// Killed, or stopped from the terminal: the server ends too, and cleanly, its socket and lock
// file removed. Ctrl-C reaches the tool alone, the server having a process group of its own.
TEST (OwnDisplay, TheServerEndsCleanlyWithAToolThatIsKilled)
{
    for (const int signal : { SIGKILL, SIGINT })
    {
        SCOPED_TRACE (signal);
        const auto output = freshPath ("killed");
        const auto spawned = spawnTool ({ fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName() }, "");
        std::set<pid_t> groups;
        std::set<juce::String> sockets;
        std::atomic<bool> watching { true };
        // finish() records only pids. Group and sockets can be read only while the server lives,
        // so this thread collects them during the run.
        std::thread watcher ([&]
        {
            while (watching)
            {
                for (const auto server : serversStartedBy (spawned.pid))
                {
                    if (const auto group = ::getpgid (server); group > 0)
                        groups.insert (group);

                    for (const auto& socket : socketFilesOf (server))
                        sockets.insert (socket);
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });

        const auto done = finish (spawned, std::chrono::milliseconds (1500), signal);
        watching = false;
        // Joined before the sets are read and before the first ASSERT, which may return from the
        // test: destroying a joinable thread would terminate the program.
        watcher.join();

        EXPECT_EQ (done.exitCode, 128 + signal);
        ASSERT_EQ (done.servers.size(), 1u);
        EXPECT_TRUE (endsWithin (done.servers, std::chrono::seconds (5)));
        // Each look found the server in a group numbered like its own pid, so it leads that group.
        EXPECT_EQ (groups, std::set<pid_t> { *done.servers.begin() });
        // With no socket seen, the loop below would pass without checking anything.
        ASSERT_FALSE (sockets.empty());

        for (const auto& socket : sockets)
            EXPECT_FALSE (juce::File (socket).exists()) << socket;
        EXPECT_FALSE (output.exists());
    }
}

// The server dies under a run: one line, exit code 1, and the pair of an earlier run as it was.
TEST (OwnDisplay, AServerThatDiesEndsTheRunWithOneLineAndKeepsThePair)
{
    const auto output = freshPath ("server-died");
    output.createDirectory();
    // Plain text in place of an image and a document, so any rewrite by the tool shows in the
    // comparison.
    output.getChildFile ("base.png").replaceWithText ("earlier base");
    output.getChildFile ("demo.json").replaceWithText ("earlier demo");

    const auto done = finish (spawnTool ({ fixtureBundle ("BrelvanaExample").getFullPathName(), output.getFullPathName(), "4" }, ""),
                              std::chrono::milliseconds (2500), SIGKILL, Target::server);

    EXPECT_EQ (done.exitCode, 1) << done.lines.joinIntoString ("\n");
    ASSERT_FALSE (done.lines.isEmpty());
    EXPECT_EQ (done.lines[done.lines.size() - 1], "ERREUR connexion a l'affichage perdue") << done.lines.joinIntoString ("\n");
    EXPECT_EQ (output.getChildFile ("base.png").loadFileAsString(), "earlier base");
    EXPECT_EQ (output.getChildFile ("demo.json").loadFileAsString(), "earlier demo");
    EXPECT_EQ (output.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2); // nothing half-written left
    output.deleteRecursively();
}

TEST (OwnDisplay, NoDisplayAndNoServerToStartIsOneLine)
{
    const auto output = freshPath ("no-server");
    const auto done = finish (spawnTool ({ fixtureBundle ("fixture-pattern").getFullPathName(), output.getFullPathName() },
                                         "", "/nonexistent"));

    EXPECT_EQ (done.exitCode, 1);
    // The whole standard output is compared, so an extra progress or summary line fails too.
    EXPECT_EQ (done.lines, juce::StringArray { "ERREUR aucun affichage : definissez DISPLAY ou installez Xvfb" });
    EXPECT_TRUE (done.servers.empty());
    EXPECT_FALSE (output.exists());
}
