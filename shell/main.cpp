// The program's entry: reads the command line, installs the desktop to inspect, and either
// prints the window tree or starts the windows in their order (title, main window as an
// icon, splash on top, message loop).

#include "quarrow_version.h"
#include "shell/CommandLine.h"
#include "shell/DisplayGuard.h"
#include "shell/FirstPaintExit.h"
#include "shell/Quarrow_main.h"
#include "shell/Quarrow_open.h"
#include "shell/ShellResources.h"
#include "vcl/Application.h"
#include "vcl/Outline.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "win16/simulated/Snapshot.h"
#include "winlist/TreeListing.h"
#include "winlist/WindowList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kBadUsage = 2;

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

// Installs the desktop to inspect. A snapshot that cannot be read is reported with the
// reader's message, and nothing is installed.
bool installDesktop(const std::string& snapshotFile) {
    try {
        win16::Desktop desktop =
            snapshotFile.empty() ? win16::builtinDesktop() : win16::readSnapshotFile(snapshotFile);
        win16::InstallWindowSystem(std::make_shared<win16::SimulatedDesktop>(std::move(desktop)));
        return true;
    } catch (const win16::SnapshotError& e) {
        std::fprintf(stderr, "quarrow: %s\n", e.what());
        return false;
    }
}

// The tree that Find and then Children on every top-level entry build, without a window.
int listWindowTree(int argc, char** argv, const std::string& snapshotFile) {
    QCoreApplication app(argc, argv);
    if (!installDesktop(snapshotFile)) {
        return kBadUsage;
    }
    vcl::Outline entries;
    vcl::Outline handles;
    winlist::WindowList list(entries, handles);
    winlist::setMainWindowList(&list);
    const int failures = winlist::openEveryTopLevelEntry(list, [](const std::string& message) {
        std::fprintf(stderr, "quarrow: %s.\n", message.c_str());
    });
    const std::string listing = winlist::treeListing(entries, handles);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    winlist::setMainWindowList(nullptr);
    return failures == 0 ? 0 : 1;
}

int runWindows(int argc, char** argv, const std::string& snapshotFile) {
    // Read the desktop first: a bad file is reported even where no display can be opened.
    if (!installDesktop(snapshotFile)) {
        return kBadUsage;
    }
    std::optional<DisplayGuard> displayGuard(std::in_place);
    QApplication qapp(argc, argv);
    displayGuard.reset();
    vcl::Application app(qapp);
    app.setTitle(QStringLiteral("Quarrow"));
    initShellResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/quarrow.png")));
    // Desktop shells match the running program to its launcher by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quarrow.Quarrow"));
    if (qEnvironmentVariableIsSet("QUARROW_EXIT_AFTER_SPLASH_PAINT")) {
        FirstPaintExit::arm(QStringLiteral("Quarrow_open")); // start-up benchmark (bench/run)
    }
    auto* mainWindow = app.createForm<TQuarrow_Main>();
    app.createForm<TQuarrow_open>();
    // As an icon, so that it does not take the focus from the splash.
    mainWindow->showMinimized();
    return app.run();
}

} // namespace

int main(int argc, char** argv) {
    const shell::CommandLine commandLine = shell::parseCommandLine(argumentsOf(argc, argv));
    switch (commandLine.action) {
    case shell::CommandLine::Action::Help:
        std::fputs(shell::usageText().c_str(), stdout);
        return 0;
    case shell::CommandLine::Action::Version:
        std::printf("quarrow %s\n", QUARROW_VERSION);
        return 0;
    case shell::CommandLine::Action::Error:
        std::fprintf(stderr, "quarrow: %s (try 'quarrow --help')\n", commandLine.error.c_str());
        return kBadUsage;
    case shell::CommandLine::Action::List:
        return listWindowTree(argc, argv, commandLine.snapshotFile);
    case shell::CommandLine::Action::Run:
        break;
    }
    return runWindows(argc, argv, commandLine.snapshotFile);
}
