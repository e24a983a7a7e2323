// The application object: the standard error box, the guard around handlers, ownership
// of windows and release.

#include "support/BoxWatcher.h"
#include "vcl/Application.h"
#include "vcl/Checked.h"
#include "vcl/MessageDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Exercises the application object through real Qt events. Each test gets its own vcl::Application
// around the shared qApp, destroyed again afterwards. The error tests put a BoxWatcher in place
// first, then throw inside the guard or a connected handler, and compare what the watcher
// recorded. The window tests create forms through the application and hold them in QPointers,
// which turn null on destruction and so show when each window dies.
struct Handlers : QObject {
    int runs = 0;
    void overflow() {
        ++runs;
        // -32768 - 1 is -32769, one below the signed 16-bit range, so this throws; the run is
        // counted first so that it shows even then.
        vcl::sub16(-32768, 1);
    }
};

class TestApplication : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that a test can destroy the application midway; the reset in cleanup()
    // then does nothing.
    std::unique_ptr<vcl::Application> app_;

private slots:
    // Qt Test calls this before each test function and each data row; the title set here is the
    // caption the error box test expects.
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
    }
    void cleanup() { app_.reset(); }

    void errorBoxShowsMessageWithFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("range") << "Range check error"
                               << "Range check error.";
        QTest::newRow("overflow") << "Integer overflow"
                                  << "Integer overflow.";
        // The full stop is added without looking at the last character, so "Done." is shown with
        // two.
        QTest::newRow("already ends in a full stop") << "Done."
                                                     << "Done..";
        QTest::newRow("empty") << ""
                               << ".";
        // The message travels as UTF-8 in a std::string, so these rows fail if it is read back in
        // another encoding.
        QTest::newRow("a file name beyond ASCII")
            << "/tmp/café.json: cannot be read: No such file or directory"
            << "/tmp/café.json: cannot be read: No such file or directory.";
        QTest::newRow("an X title beyond ASCII") << "the window \"Grüß Gott ✓ 漢字 🚀\" is gone"
                                                 << "the window \"Grüß Gott ✓ 漢字 🚀\" is gone.";
    }
    void errorBoxShowsMessageWithFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        testing::BoxWatcher watcher;
        vcl::Application::guard([&] { throw vcl::ConvertError(message.toStdString()); });
        QCOMPARE(watcher.boxes().size(), 1u);
        const auto& box = watcher.boxes().front();
        QCOMPARE(box.text, shown);
        QCOMPARE(box.caption, QStringLiteral("Quarrow"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.applicationModal);
    }

    void checkedArithmeticInAHandlerIsReportedAndTheProgramGoesOn() {
        testing::BoxWatcher watcher;
        QPushButton button;
        Handlers handlers;
        vcl::onEvent(&button, &QPushButton::clicked, &handlers, &Handlers::overflow);
        button.click();
        // The second click shows that the first exception left the connection working: two runs,
        // two boxes.
        button.click();
        QCOMPARE(handlers.runs, 2);
        QCOMPARE(watcher.boxes().size(), 2u);
        QCOMPARE(watcher.boxes().back().text, QStringLiteral("Integer overflow."));
    }

    void previouslyActiveWindowIsActiveAgain() {
        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        testing::BoxWatcher watcher;
        vcl::Application::guard([] { throw vcl::RangeError(); });
        QCOMPARE(watcher.boxes().size(), 1u);
        // Activation returns through the window system, so it is polled for.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
    }

    void errorDialogIsCaptionedError() {
        testing::BoxWatcher watcher;
        // Unlike the guard's box, this one is captioned "Error", not with the title, and its text
        // gets no full stop.
        vcl::showErrorDialog(QStringLiteral("Bad Icon"));
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes().front().caption, QStringLiteral("Error"));
        QCOMPARE(watcher.boxes().front().text, QStringLiteral("Bad Icon"));
        QCOMPARE(watcher.boxes().front().icon, QMessageBox::Critical);
    }

    void releaseDestroysAfterTheCurrentEvent() {
        auto* window = app_->createForm<QWidget>();
        QPointer<QWidget> watched = window;
        app_->release(window);
        QVERIFY(watched); // still alive until the event is handled
        // Ownership ends at once, while destruction waits for the event loop, which QTRY_VERIFY
        // keeps running.
        QVERIFY(app_->ownedWindows().empty());
        QTRY_VERIFY(!watched);
    }

    void destroyingTheApplicationDestroysEveryWindowHiddenOnesToo() {
        QPointer<QWidget> mainForm = app_->createForm<QWidget>();
        QPointer<QWidget> shown = app_->createForm<QWidget>();
        QPointer<QWidget> hidden = app_->createForm<QWidget>();
        shown->show();
        // The first form created is the main form.
        QCOMPARE(app_->mainForm(), mainForm.data());
        QCOMPARE(app_->ownedWindows().size(), 3u);
        app_.reset();
        QVERIFY(!mainForm && !shown && !hidden);
    }

    void closingTheMainFormEndsTheLoopAndDestroysEverything() {
        QPointer<QWidget> mainForm = app_->createForm<QWidget>();
        QPointer<QWidget> other = app_->createForm<QWidget>();
        mainForm->show();
        other->show();
        // The zero timer fires only once run() is processing events. The other window is still
        // open when the main form closes, yet the loop must end, with both destroyed by the time
        // run() returns.
        QTimer::singleShot(0, mainForm, [&] { mainForm->close(); });
        QCOMPARE(app_->run(), 0);
        QVERIFY(!mainForm && !other);
    }
};

QTEST_MAIN(TestApplication)
#include "test_application.moc"
