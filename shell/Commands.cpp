#include "shell/Commands.h"

#include "shell/ProcessMemory.h"

#include "compare/DesktopDiff.h"
#include "compare/DiffReport.h"
#include "snapshot/AtomicFile.h"
#include "snapshot/LargeBlockAllocator.h"
#include "snapshot/Snapshot.h"
#include "win16/EscapedText.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/DesktopRecorder.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "win16/wine/AgentLocation.h"
#include "win16/wine/WineDesktop.h"
#include "winlist/BlockOutput.h"
#include "winlist/WatchOutput.h"

#if QUARROW_HAVE_X11
#include "win16/x11/X11Desktop.h"
#endif

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace shell {

namespace {

bool (*atspiInstaller)() = nullptr;

#if QUARROW_HAVE_X11
// The live X11 desktop with the program's event loop: it reads the server while the program
// waits, picks and highlights windows.
std::shared_ptr<win16::WindowSystem> openX11Desktop(const std::string& displayName) {
    return std::make_shared<win16::x11::X11Desktop>(displayName, printNotice);
}
#endif

} // namespace

QtWords::QtWords(int count, char** words, const CommandLine& commandLine)
    : words_{count > 0 ? words[0] : "quarrow"} {
    words_.insert(words_.end(), commandLine.qtArguments.begin(), commandLine.qtArguments.end());
    for (std::string& word : words_) {
        pointers_.push_back(word.data());
    }
    pointers_.push_back(nullptr);
    argc = static_cast<int>(words_.size());
}

void setAtspiInstaller(bool (*install)()) {
    atspiInstaller = install;
}

void reinstallDesktop(const std::string& snapshotFile) {
    win16::InstallWindowSystem(win16::loadSimulatedDesktop(snapshotFile));
}

SnapshotReadAside::SnapshotReadAside(const std::string& snapshotFile)
    : reading_(std::async(std::launch::async, [snapshotFile] {
          return std::shared_ptr<win16::WindowSystem>(win16::loadSimulatedDesktop(snapshotFile));
      })) {}

bool SnapshotReadAside::install() {
    try {
        win16::InstallWindowSystem(reading_.get());
        return true;
    } catch (const win16::WindowSystemError& e) {
        printLine(e.what()); // a snapshot's starts with the file name
        return false;
    }
}

std::shared_ptr<win16::WineDesktop> startWineDesktop() {
    const win16::AgentCommand command =
        win16::wineAgentCommand(QString::fromStdString(programDirectory()));
    return std::make_shared<win16::WineDesktop>(command, win16::AgentLink::Limits{},
                                                win16::AgentLink::Deferred{});
}

bool installDesktop(const CommandLine& commandLine) {
    if (commandLine.x11Display) {
#if QUARROW_HAVE_X11
        return installX11Desktop(*commandLine.x11Display, openX11Desktop);
#else
        printNotice("this Quarrow was built without the X11 desktop (--x11)");
        return false;
#endif
    }
    if (commandLine.atspi) {
        return atspiInstaller != nullptr && atspiInstaller();
    }
    if (commandLine.wine) {
        try {
            auto desktop = startWineDesktop();
            desktop->shakeHands({});
            win16::InstallWindowSystem(std::move(desktop));
            return true;
        } catch (const win16::WindowSystemError& e) {
            printNotice(e.what());
            return false;
        }
    }
    const std::string& snapshotFile = commandLine.snapshotFile;
    try {
        reinstallDesktop(snapshotFile);
        return true;
    } catch (const win16::SnapshotError& e) {
        printLine(e.what()); // it starts with the file name
        return false;
    }
}

namespace {

// The lines Find and then Children on every top-level entry build, without a window.
int listWindowTree(int argc, char** argv, const CommandLine& commandLine) {
    QCoreApplication app(argc, argv);
    if (!installDesktop(commandLine)) {
        return kBadUsage;
    }
    return listInstalledDesktop(commandLine);
}

// One window's native facts, as lines or JSON (printInstalledWindowFacts).
int printWindowFacts(int argc, char** argv, const CommandLine& commandLine) {
    QCoreApplication app(argc, argv);
    if (!installDesktop(commandLine)) {
        return kBadUsage;
    }
    return printInstalledWindowFacts(commandLine);
}

// The desktop the backend shows, written as a snapshot. The document is read back before it
// is written, so that a recording that --snapshot would refuse is never left behind.
int recordDesktop(int argc, char** argv, const CommandLine& commandLine) {
    const std::string& snapshotFile = commandLine.snapshotFile;
    const std::string& recordFile = commandLine.recordFile;
    // Named in messages with its control characters escaped, as a file's texts are.
    const std::string shownFile = win16::escapedText(recordFile, win16::CodePage::Utf8);
    QCoreApplication app(argc, argv);
    if (!snapshotFile.empty() && win16::isSameFile(snapshotFile, recordFile)) {
        std::fprintf(stderr, "quarrow: %s: not written: it is the snapshot being read\n",
                     shownFile.c_str());
        return kBadUsage;
    }
    if (!installDesktop(commandLine)) {
        return kBadUsage;
    }
    win16::DesktopRecorder recorder(win16::InstalledWindowSystem());
    try {
        // Each window's facts are written as they are read, and not kept.
        win16::SnapshotWriter writer;
        const win16::Desktop desktop = recorder.record([&](win16::RecordedFacts&& facts) {
            writer.addFacts(facts.window, facts.nativeId, facts.facts);
        });
        const std::string document = writer.finish(desktop);
        win16::checkSnapshot(document, ""); // its messages then name only the place
        win16::writeFileAtomically(recordFile, document);
    } catch (const win16::SnapshotError& e) {
        printLine(shownFile + ": not written: " + e.what());
        return kBadUsage;
    } catch (const win16::WindowSystemError& e) {
        // The file cannot be written, or the desktop stopped answering while it was read.
        printLine(shownFile + ": cannot be written (" + e.what() + ")");
        return kBadUsage;
    }
    if (recorder.windowsGone() > 0) {
        std::fprintf(stderr,
                     "quarrow: %zu windows closed while they were recorded; the "
                     "recording leaves them out\n",
                     recorder.windowsGone());
    }
    return 0;
}

// Two snapshot files compared, as diff compares two texts: 0 equal, 1 different, 2 trouble.
int diffSnapshots(int argc, char** argv, const CommandLine& commandLine) {
    QCoreApplication app(argc, argv);
    win16::Desktop desktops[2];
    bool readable = true;
    const std::string* files[2] = {&commandLine.diffOld, &commandLine.diffNew};
    for (int k = 0; k < 2; ++k) {
        try {
            desktops[k] = win16::readSnapshotFile(*files[k]);
        } catch (const win16::SnapshotError& e) {
            printLine(e.what());
            readable = false;
        }
    }
    if (!readable) {
        return kBadUsage;
    }
    const compare::DesktopDiff diff =
        compare::diffDesktops(desktops[0], desktops[1], {.allFacts = commandLine.allFacts});
    const std::string report =
        commandLine.json ? compare::diffJson(diff, commandLine.diffOld, commandLine.diffNew)
                         : compare::diffText(diff);
    if (writeStandardOutput(report) != 0) {
        return kBadUsage;
    }
    return diff.equal() ? 0 : 1;
}

volatile std::sig_atomic_t watchStopped = 0;
volatile std::sig_atomic_t signalsCome = 0; // SIGINT, SIGTERM and SIGCONT, counted

extern "C" void stopWatching(int) {
    watchStopped = 1;
    signalsCome = signalsCome + 1;
}

extern "C" void countSignal(int) {
    signalsCome = signalsCome + 1;
}

// Ctrl+C and `kill` end the watch from the start on, however far it has gone.
void stopWatchingOnSignals() {
    struct sigaction stop {};
    stop.sa_handler = stopWatching;
    sigemptyset(&stop.sa_mask);
    for (const int each : {SIGINT, SIGTERM, SIGCONT}) {
        sigaddset(&stop.sa_mask, each); // one handler at a time
    }
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
    struct sigaction count = stop;
    count.sa_handler = countSignal;
    ::sigaction(SIGCONT, &count, nullptr);
}

// Who stops a watch may not have done sending: `timeout` follows its SIGINT or SIGTERM with a
// SIGCONT, to the program and again to its process group. The program ends once signals have
// stopped coming for 100 ms (at most a second after it was stopped), so that its end runs
// with none on its way: the leak check of the sanitizer build stops the process with SIGSTOP
// while it looks, and a SIGCONT that came then would undo that stop and leave the check
// waiting for it for ever.
void waitUntilSignalsStop() {
    for (int wait = 0; wait < 10; ++wait) {
        const std::sig_atomic_t seen = signalsCome;
        timespec left{0, 100'000'000};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        if (signalsCome == seen) {
            return;
        }
    }
}

// The events of one window, or of the whole desktop, printed as they come: 0 when the window
// is destroyed or the user stops it (Ctrl+C), 1 when the display goes or standard output
// cannot be written, 2 for a window that is not there.
int watchWindow(int argc, char** argv, const CommandLine& commandLine) {
    stopWatchingOnSignals();
    QCoreApplication app(argc, argv);
    if (!installDesktop(commandLine)) {
        return kBadUsage;
    }
    win16::WindowSystem& desktop = win16::InstalledWindowSystem();
    const std::string& target = commandLine.watchTarget;
    const win16::HWND window = target == "root" ? 0 : desktop.windowOfNativeId(target);
    const std::string shownTarget = win16::quotedMessageText(target);
    if (target != "root" && window == 0) {
        printNotice("no window " + shownTarget + " on this desktop");
        return kBadUsage;
    }
    std::unique_ptr<win16::EventWatch> watch;
    try {
        watch = desktop.watchEvents(window);
    } catch (const win16::WindowSystemError& e) {
        printNotice(e.what());
        return kBadUsage;
    }
    if (!watch) {
        printNotice("the window " + shownTarget + " cannot be watched on this desktop");
        return kBadUsage;
    }
    winlist::BlockOutput out(STDOUT_FILENO);
    const winlist::WatchEnd end = winlist::printEvents(*watch, out, commandLine.json, watchStopped);
    switch (end.reason) {
    case winlist::WatchEnd::Reason::Destroyed:
        return 0;
    case winlist::WatchEnd::Reason::Stopped:
        waitUntilSignalsStop();
        return 0;
    case winlist::WatchEnd::Reason::Lost:
        printNotice(end.message);
        return 1;
    case winlist::WatchEnd::Reason::OutputFailed:
        break;
    }
    return standardOutputStatus(out.error());
}

// A snapshot takes about five times its file's size in memory once read; below a few
// megabytes the large pages would cost more than they save.
void growHeapForTheFilesRead(const CommandLine& commandLine) {
    std::size_t bytes = 0;
    for (const std::string* file :
         {&commandLine.snapshotFile, &commandLine.diffOld, &commandLine.diffNew}) {
        struct stat status {};
        if (!file->empty() && ::stat(file->c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            bytes += static_cast<std::size_t>(status.st_size);
        }
    }
    constexpr std::size_t kWorthIt = 4 * 1024 * 1024;
    constexpr std::size_t kAtMost = std::size_t(1) << 30;
    // Where the kernel has no huge pages free, every fault of the heap would compact memory.
    if (bytes >= kWorthIt && win16::hugePagesAreFree(std::min(6 * bytes, kAtMost))) {
        growHeapInLargePages(std::min(6 * bytes, kAtMost));
    }
}

} // namespace

int runCommand(int argc, char** argv, const CommandLine& commandLine) {
    QtWords qt(argc, argv, commandLine);
    growHeapForTheFilesRead(commandLine);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
    case CommandLine::Action::Error:
        return runWithoutQt(commandLine);
    case CommandLine::Action::List:
        return listWindowTree(qt.argc, qt.argv(), commandLine);
    case CommandLine::Action::Facts:
        return printWindowFacts(qt.argc, qt.argv(), commandLine);
    case CommandLine::Action::Record:
        return recordDesktop(qt.argc, qt.argv(), commandLine);
    case CommandLine::Action::Diff:
        return diffSnapshots(qt.argc, qt.argv(), commandLine);
    case CommandLine::Action::Watch:
        return watchWindow(qt.argc, qt.argv(), commandLine);
    case CommandLine::Action::Run:
        break;
    }
    printLine("this run opens windows, which the windows library does");
    return kBadUsage;
}

} // namespace shell
