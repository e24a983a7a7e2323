#pragma once

// An X server of a test's own: an Xvfb on a free display, a window manager (twm) when asked,
// and X clients (the tests' own client, Debian's xlogo, xclock, xterm), all stopped when the
// session goes. Tests that find no Xvfb skip.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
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

class XSession {
public:
    // Starts the server; `problem()` says why when it could not.
    XSession() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            problem_ = QStringLiteral("Xvfb is not installed (make deps installs it)");
            return;
        }
        // Xvfb writes the number of the display it found free to the descriptor named.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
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
        process->start(program, arguments);
        if (!process->waitForStarted(10000)) {
            return nullptr;
        }
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }

    // twm, on Xvfb's own fonts; true once it manages the screen.
    bool startWindowManager() {
        if (QStandardPaths::findExecutable(QStringLiteral("twm")).isEmpty() || !files_.isValid()) {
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
        if (start(QStringLiteral("twm"), {QStringLiteral("-f"), rc}) == nullptr) {
            return false;
        }
        for (int i = 0; i < 200 && !windowManagerRuns(display_); ++i) {
            QTest::qWait(50);
        }
        return windowManagerRuns(display_);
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

// The tests' own X client (tests/x11/x11_test_client.cpp) on a session: the ids of the windows
// it made, by name, and its commands.
class TestClient {
public:
    TestClient(XSession& session, const QStringList& arguments = {})
        : process_(session.start(QStringLiteral(QUARROW_X11_CLIENT), arguments)) {
        if (process_ == nullptr) {
            return;
        }
        for (QString line; (line = readLine()) != QLatin1String("ready");) {
            if (line.isNull()) {
                process_ = nullptr;
                return;
            }
            const auto split = line.lastIndexOf(QLatin1Char(' '));
            windows_[line.left(split)] = line.mid(split + 1).toUInt(nullptr, 16);
        }
    }

    // Its windows go with it.
    ~TestClient() {
        if (process_ != nullptr && process_->state() != QProcess::NotRunning) {
            process_->write("quit\n");
            process_->waitForFinished(10000);
        }
    }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool ok() const { return process_ != nullptr; }
    xcb_window_t window(const QString& name) const { return windows_.at(name); }
    qint64 pid() const { return process_->processId(); }

    // Sends a command and waits for the line that answers it.
    QString command(const QString& line) {
        process_->write((line + QLatin1Char('\n')).toUtf8());
        process_->waitForBytesWritten(5000);
        return readLine();
    }

private:
    QString readLine() {
        while (!process_->canReadLine()) {
            if (process_->state() == QProcess::NotRunning || !process_->waitForReadyRead(30000)) {
                return {};
            }
        }
        return QString::fromUtf8(process_->readLine()).trimmed();
    }

    QProcess* process_ = nullptr;
    std::map<QString, xcb_window_t> windows_;
};

} // namespace testing
