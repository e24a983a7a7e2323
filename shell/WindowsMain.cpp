// The windows of the program, a library of their own (quarrow-windows.so) that the program
// loads only for a run that opens them (or reads the accessibility desktop, which needs
// D-Bus): the window-less runs never load Qt Widgets, Gui or D-Bus. Its one entry takes the
// program's command line as main() does, and starts the windows in their order (title, splash
// on top and painted, main window as an icon, message loop).

#include "shell/AgentStartWindow.h"
#include "shell/Commands.h"
#include "shell/DisplayGuard.h"
#include "shell/FirstPaintExit.h"
#include "shell/Quarrow_main.h"
#include "shell/Quarrow_open.h"
#include "shell/ShellResources.h"
#include "vcl/Application.h"
#include "win16/WindowSystem.h"

#if QUARROW_HAVE_X11
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif
#if QUARROW_HAVE_ATSPI
#include "win16/atspi/AtspiDesktop.h"
#endif

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using shell::CommandLine;

// The accessibility tree of the running applications, on a connection of its own to the
// accessibility bus; it needs the application object made first. No bus is told in one line.
bool installAtspiDesktop() {
#if QUARROW_HAVE_ATSPI
    try {
        win16::InstallWindowSystem(
            std::make_shared<win16::atspi::AtspiDesktop>(shell::printNotice));
        return true;
    } catch (const win16::WindowSystemError& e) {
        shell::printNotice(e.what());
        return false;
    }
#else
    shell::printNotice("this Quarrow was built without the accessibility desktop (--atspi)");
    return false;
#endif
}

// False when the program's own X display has no window manager: no client redirects the
// root window's children there. True elsewhere (Wayland has a compositor).
bool windowManagerRuns() {
#if QUARROW_HAVE_X11
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return true;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr);
    const bool redirected =
        reply == nullptr || (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    std::free(reply);
    return redirected;
#else
    return true;
#endif
}

int runWindows(int argc, char** argv, const CommandLine& commandLine) {
    // Read the desktop first: a bad file is reported even where no display can be opened. A
    // snapshot file is read while Qt starts, and its desktop installed before the splash. The
    // accessibility bus is reached once the application object is there. The built-in
    // desktop, which no bad file can spoil, is read once the splash is on the screen.
    const bool builtInDesktop = !commandLine.wine && !commandLine.atspi &&
                                !commandLine.x11Display && commandLine.snapshotFile.empty();
    std::optional<shell::SnapshotReadAside> snapshot;
    if (!commandLine.wine && !commandLine.atspi && !commandLine.x11Display &&
        !commandLine.snapshotFile.empty()) {
        snapshot.emplace(commandLine.snapshotFile);
    } else if (!commandLine.wine && !commandLine.atspi && !builtInDesktop &&
               !shell::installDesktop(commandLine)) {
        return shell::kBadUsage;
    }
    // The agent starts under Wine while Qt starts; it is waited for once its waiting window
    // is on the screen.
    std::shared_ptr<win16::WineDesktop> wine;
    std::string wineProblem;
    if (commandLine.wine) {
        try {
            wine = shell::startWineDesktop();
        } catch (const win16::WindowSystemError& e) {
            wineProblem = e.what();
        }
    }
    std::optional<DisplayGuard> displayGuard(std::in_place, [&snapshot] {
        if (snapshot && !snapshot->install()) {
            std::_Exit(shell::kBadUsage);
        }
    });
    QApplication qapp(argc, argv);
    if (snapshot && !snapshot->install()) {
        displayGuard->dropHeldMessages(); // as when the file was read before Qt started
        return shell::kBadUsage;
    }
    displayGuard.reset();
    vcl::Application app(qapp);
    app.setTitle(QStringLiteral("Quarrow"));
    if (qEnvironmentVariableIsSet("QUARROW_EXIT_AFTER_SPLASH_PAINT")) {
        // The start-up benchmark (bench/run): the first of the splash and the agent's waiting
        // window painted.
        FirstPaintExit::arm({QStringLiteral("Quarrow_open"), QStringLiteral("AgentStartWindow")});
    }
    if (commandLine.atspi && !installAtspiDesktop()) {
        return shell::kBadUsage;
    }
    if (commandLine.wine) {
        try {
            if (!wineProblem.empty()) {
                throw win16::WindowSystemError(wineProblem);
            }
            AgentStartWindow waiting;
            waiting.paintNow();
            if (FirstPaintExit::requested()) {
                return 0;
            }
            wine->shakeHands(&AgentStartWindow::keepPainting);
            wine->setAnswerWait(
                {&AgentStartWindow::keepPaintingUnderWaitCursor, &AgentStartWindow::answerCame});
            win16::InstallWindowSystem(std::move(wine));
        } catch (const win16::WindowSystemError& e) {
            app.showError(e.what());
            return shell::kBadUsage;
        }
    }
    QApplication::setWindowIcon(programIcon());
    // Desktop shells match the running program to its launcher by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quarrow.Quarrow"));
    // The splash comes first: it is on the screen while the main window's form is built,
    // which takes longer than the splash itself. The main window is still the main form.
    auto splash = std::make_unique<TQuarrow_open>();
    splash->paintNow();
    if (FirstPaintExit::requested()) {
        return 0;
    }
    if (builtInDesktop && !shell::installDesktop(commandLine)) {
        return shell::kBadUsage;
    }
    auto* mainWindow = app.createForm<TQuarrow_Main>();
    app.adopt(splash.release());
    if (const std::string& snapshotFile = commandLine.snapshotFile; !snapshotFile.empty()) {
        // Refresh reads the file again; the built-in and the live desktops are listed as
        // they stand.
        mainWindow->setDesktopSource([snapshotFile] { shell::reinstallDesktop(snapshotFile); });
    }
    // The live desktops are followed from the start (only they can be).
    mainWindow->setFollowing(true);
    // As an icon, so that it does not take the focus from the splash. With no window manager
    // there are no icons, and a window shown as one shows as it is, beside the splash: there
    // it stays unseen until the splash restores it.
    if (windowManagerRuns()) {
        mainWindow->showMinimized();
    } else {
        mainWindow->setWindowState(Qt::WindowMinimized);
    }
    return app.run();
}

} // namespace

// The program's main() calls it with its own arguments once the command line asks for
// windows or the accessibility desktop.
extern "C" __attribute__((visibility("default"))) int quarrow_windows_main(int argc, char** argv) {
    const CommandLine commandLine = shell::parseCommandLine(shell::argumentsOf(argc, argv));
    shell::setAtspiInstaller(&installAtspiDesktop);
    if (commandLine.action != CommandLine::Action::Run) {
        return shell::runCommand(argc, argv, commandLine);
    }
    shell::QtWords qt(argc, argv, commandLine);
    return runWindows(qt.argc, qt.argv(), commandLine);
}
