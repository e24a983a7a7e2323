#pragma once

// An accessibility session of a test's or a benchmark's own, on a display of its own: a
// private session bus (dbus-daemon), the accessibility bus started on it (at-spi2-core's
// bus launcher, which starts the registry), a private XDG_RUNTIME_DIR, and, when asked, a
// headless Wayland compositor (weston). The test process joins it (its environment is set)
// and every program started through it does too; all of it stops when the session goes.
// Tests that find the packages missing skip.

#include "support/XSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace testing {

inline constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

class AtspiSession {
public:
    AtspiSession() {
        if (!x_.ok()) {
            problem_ = x_.problem();
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            !QFile::exists(QString::fromLatin1(kBusLauncher))) {
            problem_ = QStringLiteral("dbus-daemon or at-spi2-core is not installed (make deps "
                                      "installs them)");
            return;
        }
        if (!runtime_.isValid()) {
            problem_ = QStringLiteral("no private XDG_RUNTIME_DIR");
            return;
        }
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        environment_ = x_.environment();
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment_.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                            QStringLiteral("1"));
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment_.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
        environment_.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess& session = own(QStringLiteral("dbus-daemon"),
                                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        for (int i = 0; i < 40 && session.state() != QProcess::NotRunning && !session.canReadLine();
             ++i) {
            session.waitForReadyRead(250);
        }
        const QString address = QString::fromLatin1(session.readLine()).trimmed();
        if (address.isEmpty()) {
            problem_ = QStringLiteral("the session bus did not start");
            return;
        }
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        join();
        own(QString::fromLatin1(kBusLauncher), {QStringLiteral("--launch-immediately")});
        if (!waitForAccessibilityBus()) {
            problem_ = QStringLiteral("the accessibility bus did not start");
        }
    }
    ~AtspiSession() {
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            stop(**it);
        }
    }
    AtspiSession(const AtspiSession&) = delete;
    AtspiSession& operator=(const AtspiSession&) = delete;

    bool ok() const { return problem_.isEmpty(); }
    const QString& problem() const { return problem_; }
    const QString& display() const { return x_.display(); }
    const QProcessEnvironment& environment() const { return environment_; }

    // Starts a program in the session; null when it would not start.
    QProcess* start(const QString& program, const QStringList& arguments = {},
                    const QProcessEnvironment& changed = {}) {
        QProcessEnvironment environment = environment_;
        for (const QString& key : changed.keys()) {
            environment.insert(key, changed.value(key));
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        leadGroup(*process);
        process->start(program, arguments);
        if (!process->waitForStarted(10000)) {
            return nullptr;
        }
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }

    // A Wayland compositor with no screen (weston's headless backend); the name of its
    // socket, or empty when weston is missing or would not start.
    QString startWayland() {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
            return {};
        }
        const QString name = QStringLiteral("quarrow-test-%1").arg(::getpid());
        QProcess& weston = own(QStringLiteral("weston"),
                               {QStringLiteral("--backend=headless-backend.so"),
                                QStringLiteral("--socket=") + name, QStringLiteral("--idle-time=0"),
                                QStringLiteral("--no-config")});
        const QString socket = runtime_.filePath(name);
        for (int i = 0; i < 100 && !QFile::exists(socket) && weston.state() != QProcess::NotRunning;
             ++i) {
            QTest::qWait(50);
        }
        return QFile::exists(socket) ? name : QString();
    }

    static void stop(QProcess& process) {
        if (process.state() == QProcess::NotRunning) {
            return;
        }
        // Each started program leads a process group of its own: what it started goes too.
        const auto group = static_cast<pid_t>(process.processId());
        ::kill(-group, SIGCONT);
        ::kill(-group, SIGTERM);
        if (!process.waitForFinished(5000)) {
            ::kill(-group, SIGKILL);
            process.waitForFinished(5000);
        }
    }

private:
    static void leadGroup(QProcess& process) {
        process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
    }

    QProcess& own(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        leadGroup(*process);
        process->start(program, arguments);
        process->waitForStarted(10000);
        processes_.push_back(std::move(process));
        return *processes_.back();
    }

    // The test process is in the session too: its own connections find its buses.
    void join() {
        for (const char* key : {"DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"}) {
            qputenv(key, environment_.value(QString::fromLatin1(key)).toLocal8Bit());
        }
        qunsetenv("AT_SPI_BUS_ADDRESS");
        qunsetenv("WAYLAND_DISPLAY");
    }

    bool waitForAccessibilityBus() {
        const QString name = QStringLiteral("quarrow-test-session");
        QElapsedTimer waited;
        waited.start();
        bool found = false;
        while (!found && waited.elapsed() < 10000) {
            {
                QDBusConnection bus = QDBusConnection::connectToBus(
                    environment_.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), name);
                const QDBusMessage reply =
                    bus.call(QDBusMessage::createMethodCall(
                                 QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                 QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                             QDBus::Block, 1000);
                found = reply.type() == QDBusMessage::ReplyMessage;
            }
            QDBusConnection::disconnectFromBus(name);
            if (!found) {
                QTest::qWait(100);
            }
        }
        return found;
    }

    XSession x_;
    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    QString problem_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace testing
