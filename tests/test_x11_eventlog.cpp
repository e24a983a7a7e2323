// The event log over the live X11 desktop of an Xvfb of the test's own, read as a screen
// reader reads it: a window renamed and destroyed by the tests' client shows in the log's
// lines in that order, a kind of event hidden by its check box goes from the lines, and the
// destroyed window ends the log with a status that says so.

#include "inspect/Quarrow_evlog.h"
#include "inspect/Quarrow_prop.h"
#include "support/TestClient.h"
#include "support/XChanges.h"
#include "vcl/Application.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "win16/x11/X11Desktop.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// What a screen reader reads of a widget: its text, through the accessibility interface.
QString readAloud(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face == nullptr) {
        return {};
    }
    if (QAccessibleTextInterface* text = face->textInterface()) {
        return text->text(0, text->characterCount());
    }
    return face->text(QAccessible::Name);
}

bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
        QTest::qWait(25);
    }
    return done();
}

} // namespace

class TestX11EventLog : public QObject {
    Q_OBJECT

private slots:
    void aWindowRenamedAndDestroyedIsLoggedAndEndsTheLog() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        const xcb_window_t xid = client.make("logged", "", "Logged window");
        QVERIFY(xid != 0);
        auto desktop = std::make_shared<win16::x11::X11Desktop>(session.display().toStdString());
        win16::InstallWindowSystem(desktop);
        desktop->enumWindows([](win16::HWND) { return true; });
        const auto handle = desktop->handleOf(xid);
        QVERIFY(handle);
        vcl::Application app(*qApp);

        auto* log = new TEventLog("Logged window", *handle);
        auto* lines = log->findChild<QPlainTextEdit*>(QStringLiteral("Events"));
        auto* status = log->findChild<QLabel*>(QStringLiteral("lblStatus"));
        auto* properties = log->findChild<QCheckBox*>(QStringLiteral("chkProperties"));
        QVERIFY(lines != nullptr && status != nullptr && properties != nullptr);
        const QString id = QString::fromStdString(desktop->nativeId(*handle));
        QCOMPARE(log->windowTitle(), "Events: " + id);

        // A child made inside it, and the window renamed: the log's first lines.
        QVERIFY(client.make("inside", "logged", "Inner") != 0);
        testing::XChanges changes(session.display());
        changes.retitle(xid, "Renamed window");
        QVERIFY2(waitUntil([&] { return readAloud(lines).contains(" create "); }),
                 qPrintable(readAloud(lines)));
        QVERIFY2(
            waitUntil([&] { return readAloud(lines).contains(" property atom=_NET_WM_NAME"); }),
            qPrintable(readAloud(lines)));

        // Hidden by its check box, shown again by it.
        properties->click();
        QVERIFY(!readAloud(lines).contains(" property "));
        QVERIFY(readAloud(lines).contains(" create "));
        properties->click();
        QVERIFY(readAloud(lines).contains(" property "));

        QCOMPARE(client.command("destroy logged"), QString("destroyed logged"));
        QVERIFY2(waitUntil(
                     [&] { return readAloud(status).startsWith("The window has been destroyed"); }),
                 qPrintable(readAloud(status)));
        const QStringList shown = readAloud(lines).split('\n');
        QVERIFY2(shown.back().contains(id + " \"Renamed window\" destroy"),
                 qPrintable(shown.back()));
        // Ctrl+C copies what the log shows.
        QCOMPARE(log->shownText(), readAloud(lines));
        delete log;
        win16::InstallWindowSystem(nullptr);
    }

    // "Watch events…" in the Properties window opens the log of that window.
    void thePropertiesWindowOpensTheLogOfItsWindow() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        const xcb_window_t xid = client.make("watched", "", "Watched window");
        QVERIFY(xid != 0);
        auto desktop = std::make_shared<win16::x11::X11Desktop>(session.display().toStdString());
        win16::InstallWindowSystem(desktop);
        desktop->enumWindows([](win16::HWND) { return true; });
        const auto handle = desktop->handleOf(xid);
        QVERIFY(handle);
        vcl::Application app(*qApp);
        auto* properties = app.createForm<TWindowProperties>("Watched window", *handle);
        auto* watch = properties->findChild<QPushButton*>(QStringLiteral("btnWatch"));
        QVERIFY(watch != nullptr && watch->isEnabled());
        watch->click();
        TEventLog* log = nullptr;
        for (QWidget* window : app.ownedWindows()) {
            if (auto* found = qobject_cast<TEventLog*>(window)) {
                log = found;
            }
        }
        QVERIFY(log != nullptr);
        const QString id = QString::fromStdString(desktop->nativeId(*handle));
        QCOMPARE(log->windowTitle(), "Events: " + id);
        testing::XChanges changes(session.display());
        // A title with control characters shows them as marks, as the tree does.
        changes.retitle(xid, "Watched\x1b[2J again\x07");
        auto* lines = log->findChild<QPlainTextEdit*>(QStringLiteral("Events"));
        const QString marked = "\"Watched<ESC>[2J again<BEL>\"";
        QVERIFY2(waitUntil([&] {
                     return readAloud(lines).contains(id + ' ' + marked +
                                                      " property atom=_NET_WM_NAME state=new value "
                                                      "type=UTF8_STRING value=" +
                                                      marked);
                 }),
                 qPrintable(readAloud(lines)));
        // The log goes on after the Properties window is closed.
        properties->btnCloseClick();
        QCOMPARE(client.command("destroy watched"), QString("destroyed watched"));
        auto* status = log->findChild<QLabel*>(QStringLiteral("lblStatus"));
        QVERIFY2(waitUntil(
                     [&] { return readAloud(status).startsWith("The window has been destroyed"); }),
                 qPrintable(readAloud(status)));
        win16::InstallWindowSystem(nullptr);
    }
};

QTEST_MAIN(TestX11EventLog)
#include "test_x11_eventlog.moc"
