// X11 preparation for hosting. Kept apart from the framework's headers: Xlib's Window, Display,
// Font, Time and None clash with the framework's names.

#include "host/display_session.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined (__linux__)
 #include <sys/prctl.h>
#endif

namespace brelvana
{

namespace
{
    // Without a window manager, atoms such as WM_STATE do not exist; both the host's and the
    // plug-in's copies of the framework look them up "if they exist" and pass the missing atom on,
    // which makes the server answer with an error. Interning them up front avoids those errors.
    const char* const windowManagerAtoms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
        "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"
    };

    // The private server's screen: room for a 4K editor, or a large one drawn at twice its size.
    // Capture reads the window's own storage, so an editor larger still is photographed whole.
    const char* const privateScreen = "3840x2160x24";
    // A loaded machine can take a while to start a server: fifty started at once beside a
    // compiler took over 20 s here. One that has not answered by then is not coming.
    constexpr int serverStartTimeoutMs = 60000;
    constexpr int serverStopTimeoutMs = 3000;
    constexpr int maxInheritedDescriptor = 4096;

    // The server forgets atoms once its last client disconnects, so this connection stays open
    // for the whole run.
    Display* atomKeeper = nullptr;
    pid_t privateServer = -1;

    // An X error must not end the process: the framework installs a forgiving handler only for
    // its own applications, and a hosted editor can provoke errors of its own.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    void (*displayLossHandler)() = nullptr;

    // A broken connection: Xlib calls exit() once this returns, which runs the destructors of
    // objects that threads still use. The run's handler ends the process instead.
    int onDisplayLost (Display*)
    {
        if (displayLossHandler != nullptr)
            displayLossHandler();

        ::_exit (1);
    }

    std::string findOnPath (const char* program)
    {
        const char* path = std::getenv ("PATH");

        if (path == nullptr)
            return {};

        const std::string folders (path);

        for (size_t start = 0; start <= folders.size();)
        {
            const auto end = std::min (folders.find (':', start), folders.size());
            const auto folder = folders.substr (start, end - start);

            if (! folder.empty())
            {
                const auto candidate = folder + "/" + program;

                if (::access (candidate.c_str(), X_OK) == 0)
                    return candidate;
            }

            start = end + 1;
        }

        return {};
    }

    bool waitForExit (pid_t pid, int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 10)
        {
            if (::waitpid (pid, nullptr, WNOHANG) != 0)
                return true;

            ::usleep (10000);
        }

        return false;
    }

    void stopPrivateServer()
    {
        if (privateServer <= 0)
            return;

        ::kill (privateServer, SIGTERM);

        if (! waitForExit (privateServer, serverStopTimeoutMs))
        {
            ::kill (privateServer, SIGKILL);
            ::waitpid (privateServer, nullptr, 0);
        }

        privateServer = -1;
    }

    // Reads the display number that the server writes once it accepts connections; -1 when it
    // exits or stays silent.
    int readDisplayNumber (int descriptor)
    {
        std::string text;
        int waited = 0;

        while (text.find ('\n') == std::string::npos && waited < serverStartTimeoutMs)
        {
            pollfd ready { descriptor, POLLIN, 0 };
            const int result = ::poll (&ready, 1, 100);

            if (result < 0 && errno != EINTR)
                return -1;

            if (result <= 0)
            {
                waited += 100;
                continue;
            }

            char buffer[32];
            const auto count = ::read (descriptor, buffer, sizeof (buffer));

            if (count <= 0)
                return -1;

            text.append (buffer, (size_t) count);
        }

        char* end = nullptr;
        const long number = std::strtol (text.c_str(), &end, 10);
        return end != text.c_str() && number >= 0 && number < 65536 ? (int) number : -1;
    }

    // Starts a headless server on a free display and points this process at it. Its life is tied
    // to ours: it receives SIGTERM when we end, whatever ends us.
    bool startPrivateServer()
    {
        const auto server = findOnPath ("Xvfb");

        if (server.empty())
            return false;

        int ready[2];

        if (::pipe (ready) != 0)
            return false;

        const auto readyDescriptor = std::to_string (ready[1]);
        std::vector<const char*> arguments { server.c_str(), "-displayfd", readyDescriptor.c_str(),
                                             "-nolisten", "tcp", "-screen", "0", privateScreen };
       #if ! defined (__linux__)
        // Without a parent-death signal, the server ends when its last client (us) disconnects.
        arguments.push_back ("-terminate");
       #endif
        arguments.push_back (nullptr);

        const pid_t parent = ::getpid();
        const pid_t child = ::fork();

        if (child < 0)
        {
            ::close (ready[0]);
            ::close (ready[1]);
            return false;
        }

        if (child == 0)
        {
            // Only async-signal-safe calls from here to exec.

            // A process group of its own: a terminal's Ctrl-C reaches the probe, not the server
            // under it, which would otherwise die first and take the run's display with it.
            ::setpgid (0, 0);

           #if defined (__linux__)
            // However the probe ends, even killed, the server is asked to end in the way that
            // lets it remove its socket and lock file; SIGKILL would leave both behind.
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);

            if (::getppid() != parent)
                ::_exit (127);
           #endif

            // The server keeps none of our descriptors but the ready pipe: one that held our
            // standard output open would keep a reader of it waiting for the server's end.
            const int quiet = ::open ("/dev/null", O_RDWR);

            if (quiet >= 0)
            {
                ::dup2 (quiet, STDIN_FILENO);
                ::dup2 (quiet, STDOUT_FILENO);
                ::dup2 (quiet, STDERR_FILENO);
            }

            for (int descriptor = STDERR_FILENO + 1; descriptor < maxInheritedDescriptor; ++descriptor)
                if (descriptor != ready[1])
                    ::close (descriptor);

            ::execv (server.c_str(), const_cast<char* const*> (arguments.data()));
            ::_exit (127);
        }

        ::close (ready[1]);
        privateServer = child;
        const int displayNumber = readDisplayNumber (ready[0]);
        ::close (ready[0]);

        if (displayNumber < 0)
        {
            stopPrivateServer();
            return false;
        }

        ::setenv ("DISPLAY", (":" + std::to_string (displayNumber)).c_str(), 1);
        return true;
    }
}

bool openDisplaySession()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (onDisplayLost);

    if (atomKeeper != nullptr)
        return true;

    // No DISPLAY, or no server answering there: the run brings its own.
    atomKeeper = XOpenDisplay (nullptr);

    if (atomKeeper == nullptr && startPrivateServer())
        atomKeeper = XOpenDisplay (nullptr);

    if (atomKeeper == nullptr)
    {
        stopPrivateServer();
        return false;
    }

    for (auto* name : windowManagerAtoms)
        XInternAtom (atomKeeper, name, False);

    XSync (atomKeeper, False);
    return true;
}

void closeDisplaySession()
{
    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    atomKeeper = nullptr;
    stopPrivateServer();
}

void setDisplayLossHandler (void (*handler)())
{
    displayLossHandler = handler;
}

void keepDisplayLossHandler()
{
    XSetIOErrorHandler (onDisplayLost);
}

} // namespace brelvana
