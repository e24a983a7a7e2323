/*
 * Decides which part of the program a command line needs, and carries out the runs that need no
 * Qt. The two predicates sort the command line, and runWithoutQt() then prints a text or installs
 * an X11 desktop and lists from it. Results go through a BlockOutput to standard output and
 * notices go to standard error, so a listing can be piped without them. A write error stays in the
 * BlockOutput until finish() is done, and standardOutputStatus() then makes the exit status of it.
 */
#include "shell/Front.h"

#include "win16/EscapedText.h"
#include "win16/WindowSystem.h"
#include "winlist/BlockOutput.h"
#include "winlist/FactListing.h"
#include "winlist/TreeListing.h"

#if QUARROW_HAVE_X11
#include "win16/x11/X11Windows.h"
#endif

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <utility>

namespace shell {

// A run that opens no window still needs that library for the accessibility desktop: --list with
// --atspi gives true, --list alone false.
bool needsWindowsLibrary(const CommandLine& commandLine) {
    switch (commandLine.action) {
    case CommandLine::Action::Run:
        return true;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
    case CommandLine::Action::Error:
        return false;
    default:
        return commandLine.atspi;
    }
}

// Only --list and --id have a way without Qt, and only with --x11. The test is has_value(), since
// an empty display name is a choice too: the one DISPLAY names.
bool runsWithoutQt(const CommandLine& commandLine) {
    switch (commandLine.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
    case CommandLine::Action::Error:
        return true;
    case CommandLine::Action::List:
    case CommandLine::Action::Facts:
        return commandLine.x11Display.has_value();
    default:
        return false;
    }
}

namespace {

#if QUARROW_HAVE_X11
// A listing or --id reads the desktop and ends: the windows as they are read, no event loop.
std::shared_ptr<win16::WindowSystem> openX11Windows(const std::string& displayName) {
    return std::make_shared<win16::x11::X11Windows>(displayName, printNotice);
}
#endif

} // namespace

// Expects a command line that runsWithoutQt() accepts; any other ends in the message at the bottom
// and kBadUsage.
int runWithoutQt(const CommandLine& commandLine) {
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return writeStandardOutput(usageText());
    case CommandLine::Action::Version:
        return writeStandardOutput(versionText());
    case CommandLine::Action::Error:
        printLine(commandLine.error + " (try 'quarrow --help')");
        return kBadUsage;
    case CommandLine::Action::List:
    case CommandLine::Action::Facts:
        if (commandLine.x11Display) {
#if QUARROW_HAVE_X11
            if (!installX11Desktop(*commandLine.x11Display, openX11Windows)) {
                return kBadUsage;
            }
            return commandLine.action == CommandLine::Action::List
                       ? listInstalledDesktop(commandLine)
                       : printInstalledWindowFacts(commandLine);
#else
            printNotice("this Quarrow was built without the X11 desktop (--x11)");
            return kBadUsage;
#endif
        }
        break;
    default:
        break;
    }
    printLine("this run needs Qt, which the command library loads");
    return kBadUsage;
}

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

void printLine(const std::string& line) {
    std::fprintf(stderr, "quarrow: %s\n", win16::terminalText(line).c_str());
}

void printNotice(std::string message) {
    // Lowers the first capital only when a small letter follows, so "Cannot open" becomes "cannot
    // open" while "X11 display" keeps its X.
    if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' && message[1] >= 'a' &&
        message[1] <= 'z') {
        message[0] = static_cast<char>(message[0] - 'A' + 'a');
    }
    printLine(message);
}

// The directory of the running executable without a trailing slash: "/opt/q/quarrow" gives
// "/opt/q". Empty when the link cannot be read.
std::string programDirectory() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    // readlink() writes no terminating zero, so the length has to bound the string.
    std::string directory(path, static_cast<std::size_t>(length));
    return directory.substr(0, directory.rfind('/'));
}

// With descriptor 1 closed, the next file or socket opened could take that number and receive the
// program's output. /dev/null is opened for reading only, so that writing to it still fails and is
// reported instead of vanishing.
void keepStandardOutputInPlace() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) {
        return;
    }
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // open() returns the lowest free number: 1 is already in place, but 0 comes back when standard
    // input is closed too, and is then moved to 1.
    if (fd >= 0 && fd != STDOUT_FILENO) {
        ::dup3(fd, STDOUT_FILENO, 0);
        ::close(fd);
    }
}

int standardOutputStatus(int error) {
    if (error == 0) {
        return 0;
    }
    if (error == EPIPE) {
        // installX11Desktop() may have set SIGPIPE to be ignored, so the default comes back before
        // the raise, and the parent sees the usual death by signal. Should the signal be blocked,
        // the exit status is 128 + 13 = 141 instead.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        std::_Exit(128 + SIGPIPE);
    }
    // The system's reason in the user's language, as the other runs give it.
    std::setlocale(LC_ALL, "");
    std::fprintf(stderr, "quarrow: standard output: %s\n", std::strerror(error));
    return 1;
}

int writeStandardOutput(std::string text) {
    winlist::BlockOutput out(STDOUT_FILENO);
    out.buffer() = std::move(text);
    out.finish();
    return standardOutputStatus(out.error());
}

// The opener is passed in, so that runs with an event loop and runs without one share this code.
// When it throws WindowSystemError, nothing has been installed.
bool installX11Desktop(const std::string& displayName, X11Opener open) {
    try {
        auto desktop = open(displayName);
        // A server that goes away must not take the program with it when it is written to.
        std::signal(SIGPIPE, SIG_IGN);
        const char* const wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland != nullptr && *wayland != '\0') {
            printNotice("this is a Wayland session: only the windows of X clients (XWayland) "
                        "can be seen");
        }
        win16::InstallWindowSystem(std::move(desktop));
        return true;
    } catch (const win16::WindowSystemError& e) {
        printNotice(e.what());
        return false;
    }
}

int listInstalledDesktop(const CommandLine& commandLine) {
    winlist::BlockOutput out(STDOUT_FILENO);
    int status = 0;
    try {
        winlist::listDesktop(out, {.tree = commandLine.tree, .json = commandLine.json});
    } catch (const win16::WindowSystemError& e) {
        // A live server that went away: what was read is written, and the run fails.
        printNotice(e.what());
        status = 1;
    }
    // Runs after a failed read as well, so the part already listed is still written; a failure of
    // the output then outranks the status of the read.
    out.finish();
    const int outputStatus = standardOutputStatus(out.error());
    return outputStatus != 0 ? outputStatus : status;
}

int printInstalledWindowFacts(const CommandLine& commandLine) {
    winlist::BlockOutput out(STDOUT_FILENO);
    std::string problem;
    int status = 0;
    try {
        // A false return leaves its reason in problem, which goes to standard error and makes the
        // status 1.
        if (!winlist::appendWindowFacts(out.buffer(), commandLine.nativeId, commandLine.json,
                                        problem)) {
            printNotice(problem);
            status = 1;
        }
    } catch (const win16::WindowSystemError& e) {
        printNotice(e.what());
        status = 1;
    }
    out.finish();
    const int outputStatus = standardOutputStatus(out.error());
    return outputStatus != 0 ? outputStatus : status;
}

} // namespace shell
