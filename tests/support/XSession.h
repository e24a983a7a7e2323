#pragma once

// An X server of a test's or a benchmark's own: an Xvfb on a free display, a window manager
// (twm) when asked, and X clients (the tests' own client, Debian's xlogo, xclock, xterm), all
// stopped when the session goes. Tests that find no Xvfb skip.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace testing {

// True when the root window of the display has its children redirected: a window manager
// runs there.
inline bool windowManagerRuns(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool managed = false;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, root), nullptr);
        managed = reply != nullptr &&
                  (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
        std::free(reply);
    }
    xcb_disconnect(connection);
    return managed;
}

// A process that goes when the test does, even one that dies without its destructors.
inline void endWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

class XSession {
public:
    // Starts the server; `problem()` says why when it could not.
    XSession() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            problem_ = QStringLiteral("Xvfb is not installed (make deps installs it)");
            return;
        }
        // Xvfb writes the number of the display it found free to the descriptor named. A server
        // that resets when its last client leaves refuses the next one for a moment.
        endWithParent(server_);
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-noreset")});
        for (int i = 0; i < 40 && server_.state() != QProcess::NotRunning && !server_.canReadLine();
             ++i) {
            server_.waitForReadyRead(500);
        }
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (number.isEmpty()) {
            problem_ = QStringLiteral("Xvfb did not start: ") +
                       QString::fromLocal8Bit(server_.readAllStandardError());
            return;
        }
        display_ = QLatin1Char(':') + number;
    }
    ~XSession() {
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            stop(**it);
        }
        stop(server_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return problem_.isEmpty(); }
    const QString& problem() const { return problem_; }
    const QString& display() const { return display_; }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    // Starts a program on the display; null when it is not installed or would not start.
    QProcess* start(const QString& program, const QStringList& arguments = {}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::SeparateChannels);
        endWithParent(*process);
        process->start(program, arguments);
        if (!process->waitForStarted(10000)) {
            return nullptr;
        }
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }

    // twm, on Xvfb's own fonts; true once it manages the screen, false when it is not
    // installed (hasWindowManager() tells) or did not start.
    static bool hasWindowManager() {
        return !QStandardPaths::findExecutable(QStringLiteral("twm")).isEmpty();
    }
    bool startWindowManager() {
        if (!hasWindowManager() || !files_.isValid()) {
            return false;
        }
        const QString rc = files_.filePath(QStringLiteral("twmrc"));
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        file.write("RandomPlacement\nNoGrabServer\nTitleFont \"fixed\"\nResizeFont \"fixed\"\n"
                   "MenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n");
        file.close();
        QProcess* twm = start(QStringLiteral("twm"), {QStringLiteral("-f"), rc});
        if (twm == nullptr) {
            return false;
        }
        for (int i = 0; i < 200 && !windowManagerRuns(display_); ++i) {
            QTest::qWait(50);
        }
        if (!windowManagerRuns(display_)) {
            qWarning("twm did not start: %s", twm->readAllStandardError().constData());
            return false;
        }
        return true;
    }

    // Stops the server at once, as a display that closes under a running program.
    void stopServer() { stop(server_); }

private:
    static void stop(QProcess& process) {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess server_;
    QString display_;
    QString problem_;
    QTemporaryDir files_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace testing
