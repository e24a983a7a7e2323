// Opening class-data windows from the main window: ClassInfo, Enter and Space on the tree,
// a new window per call for the entry selected at that moment, and Find on an empty tree.

#include "inspect/Quarrow_data.h"
#include "shell/Quarrow_main.h"
#include "support/BoxWatcher.h"
#include "support/ScopedDesktop.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/OutlineView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

// Drives a real main window with simulated clicks and keys and checks which class-data windows
// open as a result. Before each test init builds an application, a simulated desktop from
// small.json and the main form, in that order, and cleanup takes them down again, so no window
// carries over between tests. The tests find the opened windows through the application's list of
// owned windows and read what they show from their child widgets by name. Most tests first click
// btnFind, since the tree starts without entries.
class TestShowClassData : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::Application> app_;
    std::optional<testing::ScopedDesktop<>> desktop_;
    // Not deleted here: cleanup only sets it to null once app_ is gone. It is valid between init
    // and cleanup.
    TQuarrow_Main* form_ = nullptr;

    template <typename T = QWidget> T* child(QWidget* window, const char* name) const {
        return testing::namedChild<T>(window, name);
    }
    vcl::OutlineView* tree() const { return child<vcl::OutlineView>(form_, "Outline1"); }
    QPushButton* button(const char* name) const { return child<QPushButton>(form_, name); }

    // Keeps the order of ownedWindows(). The test with three windows relies on that being the
    // order in which they were opened.
    std::vector<TClassData*> classDataWindows() const {
        std::vector<TClassData*> windows;
        for (QWidget* window : app_->ownedWindows()) {
            if (auto* classData = qobject_cast<TClassData*>(window)) {
                windows.push_back(classData);
            }
        }
        return windows;
    }
    // The widget must be a QLineEdit, whatever the parameter name suggests, because its text is
    // read through that type.
    QString shown(TClassData* window, const char* memo) const {
        return child<QLineEdit>(window, memo)->text();
    }

    void showRestored() {
        form_->showNormal();
        form_->activateWindow();
        // QVERIFY returns from this helper only, not from its caller. The failure is still
        // recorded, and as init is the caller, Qt Test then skips the test function.
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }
    // Opens a class-data window the way `how` names.
    void showClassData(const QString& how) {
        if (how == "ClassInfo") {
            QTest::mouseClick(button("btnInfo"), Qt::LeftButton);
        } else {
            // Every value other than "ClassInfo" and "Enter" ends up as Space, so a misspelt row
            // name would quietly test the wrong key.
            QTest::keyClick(tree(), how == "Enter" ? Qt::Key_Return : Qt::Key_Space);
        }
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        desktop_.emplace(testing::fixtureDesktop("small.json"));
        form_ = app_->createForm<TQuarrow_Main>();
        showRestored();
    }
    void cleanup() {
        // The application goes while the desktop still stands. Left to the destructor, the members
        // would go in reverse order of declaration, the desktop first.
        app_.reset();
        form_ = nullptr;
        desktop_.reset();
    }

    void opensAWindowForTheSelectedEntry_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("child");
        QTest::addColumn<QString>("className");
        for (const char* how : {"ClassInfo", "Enter", "Space"}) {
            // The flag says whether the test moves to a child entry first; the last column is the
            // class name the window must then show.
            QTest::addRow("%s on a top-level entry", how) << how << false << "Small";
            QTest::addRow("%s on a child entry", how) << how << true << "Button";
        }
    }
    void opensAWindowForTheSelectedEntry() {
        QFETCH(QString, how);
        QFETCH(bool, child);
        QFETCH(QString, className);
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        // Find leaves entry 1 selected. For the child rows btnChildren adds entries below it, and
        // one Down moves the selection from 1 to 2.
        if (child) {
            QTest::mouseClick(button("btnChildren"), Qt::LeftButton);
            tree()->setFocus();
            QTest::keyClick(tree(), Qt::Key_Down);
        }
        // Taken before the window opens, because the selection moves on later while the window
        // must go on showing this entry.
        const vcl::Outline::Index selected = form_->outline1().selected();
        QCOMPARE(selected, child ? 2 : 1);
        tree()->setFocus();

        showClassData(how);
        const auto windows = classDataWindows();
        QCOMPARE(windows.size(), 1u);
        QVERIFY(windows.front()->isVisible());
        QCOMPARE(shown(windows.front(), "lblWinName"),
                 QString::fromStdString(form_->outline1().text(selected)));
        QCOMPARE(shown(windows.front(), "lblClsName"), className);
        // Not modal: the main window goes on working.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The selection moves from 1 to 2, or from 2 to 3, but the window is still compared with
        // the text of the old index: it does not follow the tree.
        QTest::keyClick(tree(), Qt::Key_Down);
        QCOMPARE(form_->outline1().selected(), selected + 1);
        QCOMPARE(shown(windows.front(), "lblWinName"),
                 QString::fromStdString(form_->outline1().text(selected)));
    }

    void everyCallOpensANewWindowThatKeepsItsEntry() {
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        QTest::mouseClick(button("btnInfo"), Qt::LeftButton);
        QTest::mouseClick(button("btnInfo"), Qt::LeftButton);
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Down);
        const vcl::Outline::Index last = form_->outline1().selected();
        QCOMPARE(last, 2);
        // Two windows were opened on entry 1 and this third one on entry 2, so the names expected
        // below are first, first, last.
        QTest::mouseClick(button("btnInfo"), Qt::LeftButton);

        const auto windows = classDataWindows();
        QCOMPARE(windows.size(), 3u);
        const QString first = QString::fromStdString(form_->outline1().text(1));
        QCOMPARE(shown(windows[0], "lblWinName"), first);
        QCOMPARE(shown(windows[1], "lblWinName"), first);
        QCOMPARE(shown(windows[2], "lblWinName"),
                 QString::fromStdString(form_->outline1().text(last)));
    }

    // A key held down on the tree repeats into the window it opened, which is the active
    // one by then: one window opens, and the repeats neither close it nor open more.
    void aHeldKeyOpensOneWindowThatStaysOpen_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("marked");
        QTest::newRow("Enter") << int{Qt::Key_Return} << true;
        QTest::newRow("Enter, repeats unmarked") << int{Qt::Key_Return} << false;
        QTest::newRow("Space") << int{Qt::Key_Space} << true;
        QTest::newRow("Space, repeats unmarked") << int{Qt::Key_Space} << false;
    }
    void aHeldKeyOpensOneWindowThatStaysOpen() {
        QFETCH(int, key);
        QFETCH(bool, marked);
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        tree()->setFocus();
        // Presses the key with five repeats. The repeats must arrive at the opened window without
        // closing it, whether or not they are marked.
        testing::holdKey(static_cast<Qt::Key>(key), 5, marked);
        QTest::qWait(20); // a window the repeats closed would be gone by now
        const auto windows = classDataWindows();
        QCOMPARE(windows.size(), 1u);
        QVERIFY(windows.front()->isVisible());
        QCOMPARE(QApplication::activeWindow(), windows.front());
    }

    // A key held in one window still repeats there: Down moves on entry by entry.
    void aHeldKeyRepeatsInTheWindowItWasPressedIn() {
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        tree()->setFocus();
        testing::holdKey(Qt::Key_Down, 2, true);
        // Find selects entry 1; the press and its two repeats make three steps down, which gives
        // 4.
        QCOMPARE(form_->outline1().selected(), 4);
    }

    // Closed from the keyboard, a window gives the keyboard back to the one it was opened
    // from, also where the window manager gives it to none (twm, the pointer elsewhere).
    void theKeyboardGoesBackToTheMainWindowWhenTheWindowCloses() {
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Return);
        const auto windows = classDataWindows();
        QCOMPARE(windows.size(), 1u);
        // A QPointer turns null when its object is destroyed, which is how the test sees that the
        // window is deleted and not just hidden.
        QPointer<TClassData> window = windows.front();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Waits with QTRY_VERIFY because the deletion may come only in a later round of the event
        // loop.
        QTRY_VERIFY(!window);
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QCOMPARE(QApplication::focusWidget(), tree());
    }

    // The same key that opens a window on a filled tree fills an empty one instead, and must not
    // do both in one press.
    void anEmptyTreeRunsFindAndOpensNoWindow() {
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Return);
        QVERIFY(form_->outline1().count() > 0);
        QVERIFY(classDataWindows().empty());
    }

    void exitClosesTheClassDataWindowsToo() {
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        QTest::mouseClick(button("btnInfo"), Qt::LeftButton);
        QTest::mouseClick(button("btnInfo"), Qt::LeftButton);
        // Raw pointers would dangle once run() has returned; these become null as the windows are
        // destroyed.
        std::vector<QPointer<TClassData>> windows;
        for (TClassData* window : classDataWindows()) {
            windows.emplace_back(window);
        }
        QCOMPARE(windows.size(), 2u);
        // The click has to happen inside the event loop that run() starts, as run() blocks until
        // the program ends. A timer of 0 ms fires as soon as that loop turns.
        QTimer::singleShot(0, form_,
                           [this] { QTest::mouseClick(button("btnExit"), Qt::LeftButton); });
        QCOMPARE(app_->run(), 0);
        for (const auto& window : windows) {
            QVERIFY(!window);
        }
    }
};

// Creates the QApplication that init passes on as *qApp, so it has to exist before the first test.
QTEST_MAIN(TestShowClassData)
#include "test_showclassdata.moc"
