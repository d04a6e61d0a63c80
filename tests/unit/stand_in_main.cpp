// A program that the catalogue's tests run in place of its real children, on Linux and Windows
// alike. Copied under the name "probe" it behaves as its plug-in's name says, and notes its id in
// the output folder as it starts; otherwise its arguments are steps, done in order:
//   out <text>     writes the text on standard output     err <text>   on standard error
//   flood <count>  writes that many "x" and a line break   sleep <s>    waits that many seconds
//   exit <code>    exits with it                          crash        ends as a crash does
//   kill           ends as a process killed does (Linux: SIGKILL on itself)
//   chatter <s>    writes without a pause for that many seconds, or until nobody reads
//   leave <step>   starts a copy of itself that, holding standard output, sleeps 30 s ("sleep")
//                  or chatters 30 s ("chatter"); writes the copy's process id, and goes on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined (_WIN32)
 #include <fcntl.h>
 #include <io.h>
 #include <windows.h>
#else
 #include <cerrno>
 #include <csignal>
 #include <spawn.h>
 #include <sys/stat.h>
 #include <unistd.h>
extern char** environ;
#endif

namespace
{
    std::string ownPath (const char* argv0)
    {
       #if defined (_WIN32)
        (void) argv0;
        char path[MAX_PATH] {};
        GetModuleFileNameA (nullptr, path, MAX_PATH);
        return path;
       #else
        return argv0;
       #endif
    }

    std::string baseName (const std::string& path)
    {
        const auto slash = path.find_last_of ("/\\");
        auto name = slash == std::string::npos ? path : path.substr (slash + 1);

        if (name.size() > 4 && name.compare (name.size() - 4, 4, ".exe") == 0)
            name.resize (name.size() - 4);

        return name;
    }

    long processId()
    {
       #if defined (_WIN32)
        return (long) GetCurrentProcessId();
       #else
        return (long) ::getpid();
       #endif
    }

    void sleepSeconds (int seconds)
    {
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
    }

    [[noreturn]] void endAsKilled()
    {
       #if defined (_WIN32)
        TerminateProcess (GetCurrentProcess(), 128 + 9);
       #else
        std::raise (SIGKILL);
       #endif
        std::abort();
    }

    // Without the system's crash handler, which under wine would start a debugger.
    [[noreturn]] void endAsCrashed()
    {
       #if defined (_WIN32)
        TerminateProcess (GetCurrentProcess(), (UINT) EXCEPTION_ACCESS_VIOLATION);
       #else
        std::signal (SIGSEGV, SIG_DFL);
        std::raise (SIGSEGV);
       #endif
        std::abort();
    }

    // A copy of this program that sleeps or chatters, with this one's standard output; its
    // process id.
    long leaveACopyBehind (const std::string& self, const std::string& step)
    {
       #if defined (_WIN32)
        std::string commandLine = "\"" + self + "\" " + step + " 30";
        STARTUPINFOA startup {};
        startup.cb = sizeof (startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = GetStdHandle (STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle (STD_ERROR_HANDLE);
        SetHandleInformation (startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        PROCESS_INFORMATION started {};

        if (! CreateProcessA (nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
            return -1;

        CloseHandle (started.hThread);
        CloseHandle (started.hProcess);
        return (long) started.dwProcessId;
       #else
        char* arguments[] = { const_cast<char*> (self.c_str()), const_cast<char*> (step.c_str()), const_cast<char*> ("30"), nullptr };
        pid_t child = -1;
        return ::posix_spawn (&child, self.c_str(), nullptr, nullptr, arguments, environ) == 0 ? (long) child : -1;
       #endif
    }

    bool makeFolder (const std::string& path)
    {
       #if defined (_WIN32)
        return CreateDirectoryA (path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
       #else
        return ::mkdir (path.c_str(), 0755) == 0 || errno == EEXIST;
       #endif
    }

    // The folder and its missing parents.
    bool makeFolders (const std::string& path)
    {
        for (auto end = path.find_first_of ("/\\", 1); end != std::string::npos; end = path.find_first_of ("/\\", end + 1))
            makeFolder (path.substr (0, end));

        return makeFolder (path);
    }

    // brelvana-probe <plug-in> <folder> [frames]
    int probe (const std::vector<std::string>& arguments)
    {
        if (arguments.size() < 2)
            return 2;

        const auto& plugin = arguments[0];
        const auto& folder = arguments[1];

        if (! makeFolders (folder))
            return 1;

        if (auto* file = std::fopen ((folder + "/probe.pid").c_str(), "w"))
        {
            std::fprintf (file, "%ld\n", processId());
            std::fclose (file);
        }

        if (plugin.find ("hangs") != std::string::npos)
            sleepSeconds (30);

        if (plugin.find ("crashes") != std::string::npos)
            endAsKilled();

        // The smallest document the page is made of: the plug-in's name is the bundle's.
        const auto slash = plugin.find_last_of ("/\\");
        const auto bundle = slash == std::string::npos ? plugin : plugin.substr (slash + 1);

        if (auto* file = std::fopen ((folder + "/demo.json").c_str(), "wb"))
        {
            std::fprintf (file, "{\"format\": \"brelvana-demo-v1\", \"plugin\": \"%s\", \"pluginVersion\": \"1.0\", "
                                "\"width\": 10, \"height\": 10, \"base\": \"\", \"controls\": []}\n",
                         bundle.substr (0, bundle.find ('.')).c_str());
            std::fclose (file);
        }

        std::printf ("RESULTAT 1 boutons enregistres, 0 reglages sans bouton visible, 0 ecartes (redessinent tout l'ecran), image 10x10\n");
        return 0;
    }
}

int main (int argc, char* argv[])
{
   #if defined (_WIN32)
    // The bytes as written: no CR before each LF.
    _setmode (_fileno (stdout), _O_BINARY);
    _setmode (_fileno (stderr), _O_BINARY);
   #endif

    const auto self = ownPath (argv[0]);
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    const auto name = baseName (self);

    if (name == "probe")
        return probe (arguments);

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& step = arguments[i];
        const auto value = i + 1 < arguments.size() ? arguments[i + 1] : std::string();

        if (step == "out" || step == "err")
        {
            std::fputs (value.c_str(), step == "out" ? stdout : stderr);
            std::fflush (step == "out" ? stdout : stderr);
            ++i;
        }
        else if (step == "flood")
        {
            std::fputs ((std::string ((size_t) std::atoi (value.c_str()), 'x') + "\n").c_str(), stdout);
            std::fflush (stdout);
            ++i;
        }
        else if (step == "sleep")
        {
            sleepSeconds (std::atoi (value.c_str()));
            ++i;
        }
        else if (step == "exit")
        {
            return std::atoi (value.c_str());
        }
        else if (step == "crash")
        {
            endAsCrashed();
        }
        else if (step == "kill")
        {
            endAsKilled();
        }
        else if (step == "chatter")
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (value.c_str()));

            while (std::chrono::steady_clock::now() < until)
                if (std::fputs ("chatter\n", stdout) < 0 || std::fflush (stdout) != 0)
                    return 1;

            ++i;
        }
        else if (step == "leave")
        {
            std::printf ("%ld\n", leaveACopyBehind (self, value));
            std::fflush (stdout);
            ++i;
        }
        else
        {
            return 2;
        }
    }

    return 0;
}
