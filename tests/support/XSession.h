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

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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

namespace detail {

inline std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    std::vector<xcb_window_t> children;
    if (tree != nullptr) {
        const xcb_window_t* first = xcb_query_tree_children(tree);
        children.assign(first, first + xcb_query_tree_children_length(tree));
    }
    std::free(tree);
    return children;
}

// The property's bytes (at most 1 KiB); null when the window has none.
inline QByteArray propertyOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    QByteArray value;
    if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
        if (value.isNull()) {
            value = QByteArray("");
        }
    }
    std::free(reply);
    return value;
}

inline bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool shown = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
}

} // namespace detail

// True when the top-level client titled `title` (WM_NAME) is where a listing looks for it:
// under a window manager managed by it (WM_STATE on the client, inside its frame), without
// one mapped.
inline bool clientSettled(const QString& display, const QString& title, bool managed) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    xcb_intern_atom_reply_t* wmState =
        xcb_connection_has_error(connection) != 0
            ? nullptr
            : xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 8, "WM_STATE"),
                                    nullptr);
    bool settled = false;
    if (wmState != nullptr) {
        // The root's children, and under a window manager the windows inside the frames.
        std::vector<xcb_window_t> level{
            xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root};
        for (int depth = 0; depth < 3 && !settled; ++depth) {
            std::vector<xcb_window_t> next;
            for (const xcb_window_t window : level) {
                const auto children = detail::childrenOf(connection, window);
                next.insert(next.end(), children.begin(), children.end());
            }
            for (const xcb_window_t window : next) {
                if (!settled &&
                    detail::propertyOf(connection, window, XCB_ATOM_WM_NAME) == title.toUtf8()) {
                    settled = managed
                                  ? !detail::propertyOf(connection, window, wmState->atom).isNull()
                                  : detail::viewable(connection, window);
                }
            }
            level = std::move(next);
        }
    }
    std::free(wmState);
    xcb_disconnect(connection);
    return settled;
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

    // twm, on Xvfb's own fonts; true once it manages the screen and its own icon manager,
    // false when it is not installed (hasWindowManager() tells) or did not start.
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
        // Its icon manager is a client of its own, which listings show.
        return waitForClients({QStringLiteral("TWM Icon Manager")});
    }

    // Waits (at most 20 s) until each top-level client titled so is where a listing looks
    // for it: managed under a window manager, mapped without one. A client shows its title
    // before the window manager takes it in (twm: some 40 ms later), so a title alone is
    // not enough.
    bool waitForClients(const QStringList& titles) const {
        const bool managed = windowManagerRuns(display_);
        for (const QString& title : titles) {
            for (int i = 0; i < 400 && !clientSettled(display_, title, managed); ++i) {
                QTest::qWait(50);
            }
            if (!clientSettled(display_, title, managed)) {
                qWarning("the client \"%s\" did not settle", qPrintable(title));
                return false;
            }
        }
        return true;
    }

    // While it lives every process the session started (the window manager, the clients)
    // is stopped, and what they had sent the server is done: nothing changes the windows,
    // so the server's account and a listing read meanwhile describe the same desktop.
    class Paused {
    public:
        explicit Paused(XSession& session) : session_(session) {
            session_.signalAll(SIGSTOP);
            // A round trip of a connection of our own: the server has read what the
            // stopped clients had written by the time it answers.
            xcb_connection_t* connection =
                xcb_connect(session_.display_.toLocal8Bit().constData(), nullptr);
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            xcb_disconnect(connection);
        }
        ~Paused() { session_.signalAll(SIGCONT); }
        Paused(const Paused&) = delete;
        Paused& operator=(const Paused&) = delete;

    private:
        XSession& session_;
    };

    // Stops the server at once, as a display that closes under a running program.
    void stopServer() { stop(server_); }

private:
    // Sends every process the session started a signal; for SIGSTOP, waits (at most 2 s)
    // until each one has stopped.
    void signalAll(int signal) {
        for (const auto& process : processes_) {
            const qint64 pid = process->processId();
            if (process->state() == QProcess::NotRunning || pid <= 0) {
                continue;
            }
            ::kill(static_cast<pid_t>(pid), signal);
            for (int i = 0; signal == SIGSTOP && i < 200 && !stopped(pid); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    // True when /proc says the process is stopped.
    static bool stopped(qint64 pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
    }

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
