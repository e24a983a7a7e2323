#pragma once

// The tests' own X client (tests/x11/x11_test_client.cpp) on a session: the ids of the windows
// it made, by name, and its commands (destroying windows and making more).

#include "support/XSession.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <map>

namespace testing {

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

    // A titled window made on request, inside the window `parent` names (a top-level one
    // for none); its id, also under `name` from then on, or 0 if the client refused.
    // `wmClass` ("instance,class") sets WM_CLASS too.
    xcb_window_t make(const QString& name, const QString& parent, const QString& title,
                      const QString& wmClass = {}) {
        const QString answer = command("make " + name + '|' + parent + '|' + title +
                                       (wmClass.isEmpty() ? QString() : '|' + wmClass));
        const QString made = "made " + name + ' ';
        if (!answer.startsWith(made)) {
            return 0;
        }
        return windows_[name] = answer.mid(made.size()).toUInt(nullptr, 16);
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
