// `quarrow --x11 --watch` run as a user runs it, on an Xvfb of the test's own: a window the
// tests' client makes, renames, moves and destroys appears in the events in that order, with
// its geometry and title, as lines and as JSON; the watch selects masks on its own connection
// only; a display that goes away ends it with one line and status 1.

#include "support/TestClient.h"
#include "support/XChanges.h"
#include "win16/x11/EventWatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The program watching, its output read as it comes.
class Watch {
public:
    Watch(testing::XSession& session, const QStringList& arguments) {
        process_.setProcessEnvironment(session.environment());
        process_.start(QStringLiteral(QUARROW_PROGRAM),
                       QStringList{"--x11", "--watch"} + arguments);
        process_.waitForStarted(10000);
    }
    ~Watch() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Waits (at most `ms`) for a line that holds `text`; the lines read so far are kept.
    bool waitFor(const QString& text, int ms = 20000) {
        for (int i = 0; i < ms / 100; ++i) {
            while (process_.canReadLine()) {
                lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
            }
            if (!lines_.filter(text).isEmpty()) {
                return true;
            }
            if (process_.state() == QProcess::NotRunning) {
                return false;
            }
            process_.waitForReadyRead(100);
        }
        return false;
    }
    const QStringList& lines() const { return lines_; }

    // Ends it as Ctrl+C does; its exit status, or -1 when it had to be killed.
    int interrupt() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
        return finished();
    }
    int finished() {
        if (!process_.waitForFinished(20000) || process_.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        while (process_.canReadLine()) {
            lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
        }
        return process_.exitCode();
    }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    QStringList lines_;
};

QString hexId(xcb_window_t window) {
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

// Until the watch has selected its events on the root, a window made now could be missed. The
// root's masks alone do not tell: the program's desktop watches the root too, on a connection
// of its own, before the watch has made its connection. A window made once the watch is
// watching is told as made: windows are made until one is.
bool waitUntilWatching(Watch& watch, testing::TestClient& client) {
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("probe%1").arg(i);
        const QString id = hexId(client.make(name, "", name));
        if (watch.waitFor(id, 2000) &&
            !watch.lines()
                 .filter(id)
                 .filter(QRegularExpression("\" create |\"event\": \"create\""))
                 .isEmpty()) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestX11Watch : public QObject {
    Q_OBJECT

private slots:
    void aWindowIsSeenFromItsBirthToItsEnd_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("lines") << false;
        QTest::newRow("JSON") << true;
    }
    void aWindowIsSeenFromItsBirthToItsEnd() {
        QFETCH(bool, json);
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        testing::XChanges connection(session.display());
        QVERIFY(connection.ok());
        // Nobody else watches the root of a display without a window manager.
        QCOMPARE(connection.allEventMasks(connection.root()) & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 0u);
        Watch watch(session, json ? QStringList{"root", "--json"} : QStringList{"root"});
        QVERIFY2(waitUntilWatching(watch, client), qPrintable(watch.lines().join('\n')));

        const xcb_window_t window = client.make("watched", "", "First title");
        QVERIFY(window != 0);
        // A new top-level window's properties are watched once the watch has learnt of it.
        for (int i = 0;
             i < 200 && (connection.allEventMasks(window) & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0;
             ++i) {
            QTest::qWait(50);
        }
        // Each change once the one before has been seen, so that each is read as it was.
        const QString id = hexId(window);
        connection.retitle(window, "Second title");
        QVERIFY2(
            watch.waitFor(json ? "\"value\": \"\\\"Second title\\\"\"" : "value=\"Second title\""),
            qPrintable(watch.lines().join('\n')));
        connection.place(window, 33, 44, 120, 80);
        QVERIFY2(watch.waitFor(json ? "\"x\": \"33\"" : " configure x=33 "),
                 qPrintable(watch.lines().join('\n')));
        QCOMPARE(client.command("destroy watched"), QString("destroyed watched"));
        QVERIFY2(watch.waitFor(json ? "\"event\": \"destroy\"" : id + " \"Second title\" destroy"),
                 qPrintable(watch.lines().join('\n')));
        QCOMPARE(watch.interrupt(), 0);

        // This window's events, in the order they came.
        QStringList kinds;
        for (const QString& line : watch.lines()) {
            if (json) {
                const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
                QVERIFY2(!event.isEmpty(), qPrintable(line));
                if (event["window"].toString() != id) {
                    continue;
                }
                const QString kind = event["event"].toString();
                const QJsonObject details = event["details"].toObject();
                if (kind == "property" && details["atom"].toString() == "_NET_WM_NAME" &&
                    details["value"].toString() == "\"Second title\"") {
                    kinds << "renamed";
                } else if (kind == "configure") {
                    QCOMPARE(details["x"].toString(), QString("33"));
                    QCOMPARE(details["y"].toString(), QString("44"));
                    QCOMPARE(details["width"].toString(), QString("120"));
                    QCOMPARE(details["height"].toString(), QString("80"));
                    QCOMPARE(event["title"].toString(), QString("Second title"));
                    kinds << kind;
                } else if (kind == "create" || kind == "destroy") {
                    kinds << kind;
                }
            } else if (line.contains(" " + id + " ")) {
                if (line.contains(" property atom=_NET_WM_NAME ") &&
                    line.endsWith(" value=\"Second title\"")) {
                    kinds << "renamed";
                } else if (line.contains(" configure ")) {
                    QVERIFY2(line.contains(" \"Second title\" configure x=33 y=44 width=120 "
                                           "height=80 "),
                             qPrintable(line));
                    kinds << "configure";
                } else if (line.contains(" create ") || line.contains(" destroy")) {
                    kinds << (line.contains(" create ") ? "create" : "destroy");
                }
            }
        }
        // A title set twice in a row may be read after the second time, twice the same.
        kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
        QCOMPARE(kinds, QStringList({"create", "renamed", "configure", "destroy"}));
        // What the watch selected went with its connection.
        QCOMPARE(connection.allEventMasks(connection.root()) & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 0u);
    }

    // A window that sends events without end: the watch keeps what it can and counts the rest.
    void eventsPastWhatIsKeptAreCounted() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        const xcb_window_t window = client.make("flooding", "", "Flood");
        QVERIFY(window != 0);
        win16::x11::EventWatch watch(session.display().toStdString(), window, 10);
        testing::XChanges connection(session.display());
        for (int i = 0; i < 100; ++i) {
            connection.retitle(window, "Title " + QByteArray::number(i));
        }
        // Reading without taking fills what the watch keeps and counts the rest, however
        // the server spreads its events over the socket.
        for (int i = 0; i < 2000 && watch.dropped() < 90; ++i) {
            watch.take(0);
            QTest::qWait(10);
        }
        const std::vector<win16::WindowEvent> events = watch.take(1000);
        QCOMPARE(events.size(), 10u);
        QCOMPARE(watch.dropped(), 90u);
        QCOMPARE(events.front().kind, std::string("property"));
        QVERIFY(!watch.ended());
        QCOMPARE(client.command("destroy flooding"), QString("destroyed flooding"));
        for (int i = 0; i < 1000 && !watch.ended(); ++i) {
            watch.take(1000);
            QTest::qWait(20);
        }
        QVERIFY(watch.ended());
    }

    void aDisplayThatGoesAwayIsSaidOnceAndStatus1() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        Watch watch(session, {"root"});
        QVERIFY2(waitUntilWatching(watch, client), qPrintable(watch.lines().join('\n')));
        session.stopServer();
        QCOMPARE(watch.finished(), 1);
        const QString errors = watch.errors();
        QVERIFY2(errors.startsWith("quarrow: the connection to the X display") &&
                     errors.count('\n') == 1,
                 qPrintable(errors));
    }

    void aWindowThatIsNotThereIsStatus2() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        Watch watch(session, {"0x7ffffff"});
        QCOMPARE(watch.finished(), 2);
        QCOMPARE(watch.errors(), QString("quarrow: no window \"0x7ffffff\" on this desktop\n"));
    }
};

QTEST_GUILESS_MAIN(TestX11Watch)
#include "test_x11_watch.moc"
