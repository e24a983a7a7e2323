// The tree's own menu and the commands it holds, driven as a user would: the right button,
// the context-menu key and Shift+F10, the keys of each command, read back from the widgets,
// the clipboard and the real error box.

#include "shell/Quarrow_main.h"
#include "shell/Quarrow_srch.h"
#include "snapshot/Snapshot.h"
#include "support/BoxWatcher.h"
#include "support/CountingDesktop.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/OutlineView.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "winlist/TreeListing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

// Drives a real main window over a simulated desktop, one fresh application per test or data row,
// and checks the menu, search, copy and refresh commands. A test installs a backend and creates
// the form through the start helpers, lists the windows with the btnFind button, sends mouse or
// key events, then reads the result from the outline, the tree view, the clipboard or a watched
// box. The order matters, because the form finds its backend through a global installation and the
// tree stays empty until btnFind is clicked. The declaration below lets a capabilities value be a
// column of test data.
Q_DECLARE_METATYPE(win16::ScreenCapabilities)

namespace {

const QString kTreeFixture = QStringLiteral(QUARROW_TEST_DATA "/mainwin-tree.json");

// The simulated desktop as a live backend would present itself.
class ScreenDesktop : public win16::SimulatedDesktop {
public:
    // The capabilities are fixed at construction. To change them during a test, another backend is
    // installed, as theMenuAsksTheBackendThatIsInstalledNow does.
    ScreenDesktop(win16::Desktop desktop, win16::ScreenCapabilities capabilities)
        : SimulatedDesktop(std::move(desktop)), capabilities_(capabilities) {}
    win16::ScreenCapabilities screenCapabilities() const override { return capabilities_; }

private:
    win16::ScreenCapabilities capabilities_;
};

// A made-up desktop that tells of its changes as a live one does, when the test says so.
class FollowedDesktop : public testing::CountingDesktop {
public:
    using CountingDesktop::CountingDesktop;
    bool followsChanges() const override { return true; }
    void followChanges(std::function<void()> changed) override { changed_ = std::move(changed); }
    bool followed() const { return static_cast<bool>(changed_); }
    void tellChanged() {
        if (changed_) {
            changed_();
        }
    }

private:
    std::function<void()> changed_;
};

// The checks return from this helper only: after a failure the test is marked as failed, but the
// caller's next lines still run.
void writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    // Truncate matters because the tests write the same path more than once: a shorter snapshot
    // must not keep the tail of a longer one. Without the Text flag the bytes reach the disk
    // unchanged.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The count catches a short write. The file is closed, and its buffer flushed, when the local
    // QFile goes out of scope, so the content is complete before a later F5 reads it.
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
}

// Fields not set here keep the defaults of win16::Window. Callers pick handles that the fixture's
// listing does not show, so that an entry can be told by its handle.
win16::Window window(win16::HWND handle, const char* className, const char* title) {
    win16::Window made;
    made.handle = handle;
    made.className = className;
    made.title = title;
    return made;
}

} // namespace

class TestTreeMenu : public QObject {
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, which QTest runs around each test function and
    // each of its data rows, so no open entry or dialog carries over.
    std::unique_ptr<vcl::Application> app_;
    // Not owned here: the form is made by app_, and the pointer is null until start has run. The
    // accessors below need it set.
    TQuarrow_Main* form_ = nullptr;

    template <typename T = QWidget> T* child(const char* name) const {
        return testing::namedChild<T>(form_, name);
    }
    vcl::OutlineView* tree() const { return child<vcl::OutlineView>("Outline1"); }
    QMenu* menu() const { return child<QMenu>("TreeMenu"); }
    QAction* action(const char* name) const { return child<QAction>(name); }
    const vcl::Outline& entries() const { return form_->outline1(); }
    // One line per entry in tree order: two spaces for each level below the top, the text, a tab
    // and the handle. Tabs and backslashes in a text are escaped, so C:\TEMP reads C:\\TEMP here,
    // while selectedText gives the raw text.
    std::string listing() const { return winlist::treeListing(entries(), form_->outline2()); }
    std::string selectedText() const { return entries().text(entries().selected()); }

    void start(std::shared_ptr<win16::WindowSystem> backend) {
        // The backend goes in before the form is made, because
        // screenCommandsAreOfferedOnlyWithAScreen reads the enabled state and tooltips without
        // opening the menu or refreshing first.
        win16::InstallWindowSystem(std::move(backend));
        form_ = app_->createForm<TQuarrow_Main>();
        form_->showNormal();
        form_->activateWindow();
        // Window shortcuts such as F5 and Ctrl+F fire only in the active window, so keys sent
        // before activation could be lost.
        QVERIFY(QTest::qWaitForWindowActive(form_));
        tree()->setFocus();
    }
    // Leaves the tree empty: a test that needs entries clicks btnFind afterwards, and
    // copyOnAnEmptyTreeLeavesTheClipboardAlone relies on not doing so.
    void startOnFixture() {
        start(std::make_shared<win16::SimulatedDesktop>(
            win16::readSnapshotFile(kTreeFixture.toStdString())));
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    // The entry's row made current, as a click on it would.
    void selectEntry(vcl::Outline::Index index) {
        // Indices start at 1 and run depth first through the listed entries, so opening one moves
        // those after it: with two children listed below entry 3, the old entry 4 becomes entry 6.
        tree()->setCurrentIndex(tree()->adapter().modelIndexAt(index));
    }
    // Refresh reads the snapshot file at `path` again, as with --snapshot.
    void readAgainOnRefresh(const QString& path) {
        // The path is captured by value because the function runs later, at each refresh. The file
        // is read while the argument is being built, so a read that throws never reaches the
        // installation and the earlier desktop stays in place.
        form_->setDesktopSource([path] {
            win16::InstallWindowSystem(std::make_shared<win16::SimulatedDesktop>(
                win16::readSnapshotFile(path.toStdString())));
        });
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
    }
    void cleanup() {
        // The application goes first, while the backend is still installed, so whatever runs
        // during its teardown can still reach one. form_ is cleared next because it would
        // otherwise dangle.
        app_.reset();
        form_ = nullptr;
        win16::InstallWindowSystem(nullptr);
    }

    void theMenuHoldsTheNewCommandsWithTheirKeys() {
        startOnFixture();
        QStringList items;
        for (QAction* item : menu()->actions()) {
            items << (item->isSeparator()
                          ? QStringLiteral("-")
                          : item->text() + QLatin1Char(' ') + item->shortcut().toString());
        }
        QCOMPARE(items,
                 QStringList({"Pick a window on screen F3", "Highlight on screen F4", "-",
                              "Refresh F5", "Search windows\u2026 Ctrl+F", "Copy Ctrl+C", "-",
                              "Properties\u2026 Alt+Return", "Watch events\u2026 Ctrl+E",
                              "Watch the whole desktop\u2026 Ctrl+Shift+E"}));
        // Every command works from the whole main window, not only from the tree.
        for (QAction* item : menu()->actions()) {
            QVERIFY(item->isSeparator() || form_->actions().contains(item));
            QCOMPARE(item->shortcutContext(), Qt::WindowShortcut);
        }
    }

    void theMenuOpensOnTheRightButtonTheMenuKeyAndShiftF10_data() {
        QTest::addColumn<int>("how"); // 0 right button, 1 context-menu key, 2 Shift+F10
        QTest::newRow("right button") << 0;
        QTest::newRow("context-menu key") << 1;
        QTest::newRow("Shift+F10") << 2;
    }
    void theMenuOpensOnTheRightButtonTheMenuKeyAndShiftF10() {
        QFETCH(int, how);
        startOnFixture();
        click("btnFind");
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Down);
        QTest::keyClick(tree(), Qt::Key_Down);
        // btnFind leaves the first entry selected, so two steps down reach entry 3.
        QCOMPARE(entries().selected(), 3);
        const QRect row = tree()->visualRect(tree()->currentIndex());
        // For the two keyboard ways the menu belongs just under the current row, at its bottom
        // left corner; the right button case replaces this point with the mouse position.
        QPoint expectedAt = tree()->viewport()->mapToGlobal(row.bottomLeft());
        if (how == 0) {
            // The right button makes the row under it current, then asks for the menu.
            const QPoint at = row.center() + QPoint(0, 16);
            // Synthetic mouse events do not bring a context-menu request with them here, so the
            // press that moves the selection and the request that opens the menu are sent
            // separately, at the same point 16 pixels below the centre of row 3, which lies in row
            // 4.
            QTest::mousePress(tree()->viewport(), Qt::RightButton, {}, at);
            QTest::mouseRelease(tree()->viewport(), Qt::RightButton, {}, at);
            QContextMenuEvent request(QContextMenuEvent::Mouse, at,
                                      tree()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(tree()->viewport(), &request);
            QCOMPARE(entries().selected(), 4);
            expectedAt = tree()->viewport()->mapToGlobal(at);
        } else if (how == 1) {
            testing::pressContextMenuKey(tree());
        } else {
            QTest::keyClick(tree(), Qt::Key_F10, Qt::ShiftModifier);
        }
        QVERIFY(menu()->isVisible());
        // Compared in global coordinates, which is why both expected points went through
        // mapToGlobal on the viewport rather than on the tree, whose frame and header would shift
        // them.
        QCOMPARE(menu()->pos(), expectedAt);
        // The menu is worked from the keyboard: Down to Refresh (the screen commands are
        // disabled and passed over), Enter runs it.
        QTest::keyClick(menu(), Qt::Key_Down);
        // Refresh is the fourth item, after two disabled commands and a separator, yet a single
        // Down reaches it. Escape then closes the menu without running anything, so the tree is
        // left as it was.
        QCOMPARE(menu()->activeAction(), action("actRefresh"));
        QTest::keyClick(menu(), Qt::Key_Escape);
        QVERIFY(!menu()->isVisible());
    }

    // Only a desktop that tells of its changes can be followed: a snapshot has no such item.
    void followTheDesktopIsOfferedOnlyWhereTheDesktopTellsItsChanges() {
        startOnFixture();
        form_->setFollowing(true);
        QVERIFY(!menu()->actions().contains(action("actFollow")));
        QVERIFY(!form_->following());
        auto followed = std::make_shared<FollowedDesktop>(
            std::vector<testing::TestWindow>{{1, "A", "Alpha", {}}});
        win16::InstallWindowSystem(followed);
        form_->setFollowing(true);
        QCOMPARE(menu()->actions().indexOf(action("actFollow")),
                 menu()->actions().indexOf(action("actRefresh")) + 1);
        QVERIFY(action("actFollow")->isChecked());
        QVERIFY(followed->followed());
        action("actFollow")->trigger();
        QVERIFY(!followed->followed());
    }

    // Many changes told at once cost one Refresh, once the desktop has been quiet a moment; it
    // keeps what was open and selected, and lists the window that appeared in its place.
    void manyChangesToldAtOnceAreOneRefresh() {
        auto desktop = std::make_shared<FollowedDesktop>(std::vector<testing::TestWindow>{
            {1, "A", "Alpha", {{11, "B", "Beta", {}}}}, {2, "C", "Gamma", {}}});
        start(desktop);
        form_->setFollowing(true);
        desktop->tellChanged(); // nothing listed yet: nothing to refresh
        QTest::qWait(TQuarrow_Main::kFollowQuietMs * 3);
        QCOMPARE(form_->followedRefreshes(), 0);
        click("btnFind");
        selectEntry(1);
        click("btnChildren");
        selectEntry(2);
        QCOMPARE(selectedText(), std::string("Beta"));
        desktop->addChild(1, {12, "B", "Delta", {}});
        for (int i = 0; i < 1000; ++i) {
            desktop->tellChanged();
        }
        QCOMPARE(entries().count(), 3); // not yet: changes are gathered first
        QTRY_COMPARE(form_->followedRefreshes(), 1);
        QCOMPARE(listing(), std::string("Alpha\t1\n  Beta\t11\n  Delta\t12\nGamma\t2\n"));
        QCOMPARE(selectedText(), std::string("Beta"));
        QTest::qWait(TQuarrow_Main::kFollowMostWaitMs);
        QCOMPARE(form_->followedRefreshes(), 1);
    }

    void screenCommandsAreOfferedOnlyWithAScreen_data() {
        QTest::addColumn<win16::ScreenCapabilities>("capabilities");
        QTest::addColumn<bool>("pickEnabled");
        QTest::addColumn<bool>("highlightEnabled");
        QTest::addColumn<QString>("pickTip");
        QTest::addColumn<QString>("highlightTip");
        // The three flags are, in order, whether there is a screen at all, whether windows can be
        // picked and whether they can be highlighted. The first decides between two reasons in the
        // tooltip: no screen, or a screen whose desktop lacks that command.
        QTest::newRow("simulated desktop")
            << win16::ScreenCapabilities{} << false << false
            << "Not available: the windows listed are on no screen that Quarrow can see to pick "
               "from (the built-in desktop and snapshot files are simulated)."
            << "Not available: the windows listed are on no screen that Quarrow can see to "
               "highlight on (the built-in desktop and snapshot files are simulated).";
        QTest::newRow("screen, neither")
            << win16::ScreenCapabilities{true, false, false} << false << false
            << "Not available: this desktop's windows cannot be picked on screen."
            << "Not available: this desktop's windows cannot be highlighted on screen.";
        QTest::newRow("screen, both")
            << win16::ScreenCapabilities{true, true, true} << true << true
            << "Click a window on screen to select its entry (Esc or a right click cancels)"
            << "Flash a frame around the selected window on screen";
    }
    void screenCommandsAreOfferedOnlyWithAScreen() {
        QFETCH(win16::ScreenCapabilities, capabilities);
        QFETCH(bool, pickEnabled);
        QFETCH(bool, highlightEnabled);
        QFETCH(QString, pickTip);
        QFETCH(QString, highlightTip);
        start(std::make_shared<ScreenDesktop>(win16::readSnapshotFile(kTreeFixture.toStdString()),
                                              capabilities));
        QCOMPARE(action("actPick")->isEnabled(), pickEnabled);
        QCOMPARE(action("actHighlight")->isEnabled(), highlightEnabled);
        QCOMPARE(action("actPick")->toolTip(), pickTip);
        QCOMPARE(action("actHighlight")->toolTip(), highlightTip);
        // QMenu does not show the tooltips of its actions unless told to, and the reason why a
        // command is disabled would then stay hidden.
        QVERIFY(menu()->toolTipsVisible());
    }

    // A backend installed after the main window was made is asked again when the menu opens.
    void theMenuAsksTheBackendThatIsInstalledNow() {
        startOnFixture();
        QVERIFY(!action("actPick")->isEnabled());
        // Nothing tells the form about this change; opening the menu is what makes it ask. Pick is
        // allowed and highlight is not, so the check also shows that the two flags are not mixed
        // up.
        win16::InstallWindowSystem(
            std::make_shared<ScreenDesktop>(win16::readSnapshotFile(kTreeFixture.toStdString()),
                                            win16::ScreenCapabilities{true, true, false}));
        testing::pressContextMenuKey(tree());
        QVERIFY(action("actPick")->isEnabled());
        QVERIFY(!action("actHighlight")->isEnabled());
        QTest::keyClick(menu(), Qt::Key_Escape);
    }

    // The dialog opens entries on the way to what it finds and says in its own status line
    // what it did not find.
    void searchFindsWindowsAndSaysNotFoundInTheDialog() {
        startOnFixture();
        click("btnFind");
        tree()->setFocus();
        // Set up before the first search so that an error box opened by any of them is noticed;
        // the test expects none.
        testing::BoxWatcher watcher;
        QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
        auto* dialog = form_->findChild<TQuarrow_Search*>();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Search windows"));
        auto* text = testing::namedChild<QLineEdit>(dialog, "edtSearch");
        auto* status = testing::namedChild<QLabel>(dialog, "lblStatus");
        // Focus arrives through the event loop after the dialog is shown, hence the retrying
        // comparison.
        QTRY_COMPARE(QApplication::focusWidget(), text);

        QTest::keyClicks(text, "temp");
        QTest::keyClick(text, Qt::Key_Return);
        // The typed "temp" is lower case and the title is not, so the match ignores case. It also
        // lies below an entry that was never opened, so the search has to list children on its
        // way.
        QCOMPARE(selectedText(), std::string("C:\\TEMP"));
        // Window 40014 can be listed twice, straight below the report and again below its OK
        // button. With OK unopened, the entry found is the one straight below the report.
        QCOMPARE(entries().text(entries().parent(entries().selected())),
                 std::string("Bug #42 report"));
        QVERIFY(tree()->isExpanded(tree()->currentIndex().parent()));
        QCOMPARE(status->text(), QStringLiteral("Found: C:\\TEMP (40014)"));

        text->clear();
        // A number in hexadecimal is matched against handles. The target lies above the selected
        // entry, so the search must not stop at the end of the tree.
        QTest::keyClicks(text, "0x9c41"); // 40001, the entry above
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(selectedText(), std::string("Bug #42 report"));

        text->clear();
        QTest::keyClicks(text, "no such window");
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(status->text(), QStringLiteral("\"no such window\" not found."));
        QCOMPARE(selectedText(), std::string("Bug #42 report"));
        QVERIFY(dialog->isVisible());
        // Lets the event loop run for a moment, so that a box opened with a delay would be seen
        // before the list is checked for being empty.
        QTest::qWait(20);
        QVERIFY(watcher.boxes().empty());

        // Esc puts it away; the next Ctrl+F brings the same dialog back with its text selected.
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        // Hiding the dialog need not make the main window active again at once, and Ctrl+F works
        // only when it is.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(form_->findChildren<TQuarrow_Search*>().size(), 1);
        QVERIFY(dialog->isVisible());
        QCOMPARE(text->selectedText(), QStringLiteral("no such window"));

        // Close had the focus once: Enter in the box still searches, and never closes.
        auto* close = testing::namedChild<QPushButton>(dialog, "btnClose");
        // Leaves the focus on Close as the dialog is hidden, so the next opening has to move it
        // back to the text box; otherwise Enter would go to the button.
        close->setFocus();
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), text);
        text->setText(QStringLiteral("Clock"));
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(selectedText(), std::string("Clock"));
    }

    // A window found far down a long tree is scrolled into view, inside its opened entry.
    void aWindowFoundIsScrolledIntoView() {
        win16::Desktop desktop = win16::readSnapshotFile(kTreeFixture.toStdString());
        for (win16::HWND handle = 300; handle < 360; ++handle) {
            desktop.windows.push_back(window(handle, "Notepad", "Filler"));
        }
        win16::Window holder = window(400, "Static", "Holder");
        // Needle goes into holder before holder is added to the last filler, because push_back
        // stores a copy and later changes to holder would not reach the desktop. The result is
        // Filler (359), then Holder, then Needle, two levels down.
        holder.children.push_back(window(401, "Static", "Needle"));
        desktop.windows.back().children.push_back(holder);
        start(std::make_shared<win16::SimulatedDesktop>(std::move(desktop)));
        click("btnFind");
        selectEntry(1);
        // The viewport's rectangle is in its own coordinates and does not move with scrolling,
        // while visualRect does, so the same value serves before and after the search.
        const QRect shown = tree()->viewport()->rect();
        // Indices start at 1, so count() is also the index of the last entry. Were its row already
        // visible, the scrolling check below would prove nothing.
        QVERIFY(!shown.intersects(tree()->visualRect(
            tree()->adapter().modelIndexAt(entries().count())))); // the last row is out of view

        QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
        auto* text =
            testing::namedChild<QLineEdit>(form_->findChild<TQuarrow_Search*>(), "edtSearch");
        QTest::keyClicks(text, "needle");
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(selectedText(), std::string("Needle"));
        // Retried because the view may lay out and scroll after the selection has changed.
        // contains asks for the whole row, not just an edge of it.
        QTRY_VERIFY(shown.contains(tree()->visualRect(tree()->currentIndex())));
    }

    void copyPutsTheSelectedEntryAndItsHandleOnTheClipboard_data() {
        QTest::addColumn<int>("how"); // 0 Ctrl+C in the tree, 1 on a button, 2 the menu
        QTest::newRow("Ctrl+C in the tree") << 0;
        QTest::newRow("Ctrl+C on a button") << 1;
        QTest::newRow("menu") << 2;
    }
    void copyPutsTheSelectedEntryAndItsHandleOnTheClipboard() {
        QFETCH(int, how);
        startOnFixture();
        click("btnFind");
        selectEntry(3);
        click("btnChildren");
        // Opening entry 3 put its children at 4 and 5.
        selectEntry(5); // "Ln 1<tab>Col 1", 142
        // A known text on the clipboard shows that the copy really happened, and keeps the result
        // of an earlier data row from passing for this one.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        if (how == 0) {
            QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
        } else if (how == 1) {
            // About has the focus and its label could claim the letter C, so this case shows that
            // the window-wide shortcut gets the key.
            child<QPushButton>("btnAbout")->setFocus();
            QTest::keyClick(child<QPushButton>("btnAbout"), Qt::Key_C, Qt::ControlModifier);
        } else {
            testing::pressContextMenuKey(tree());
            menu()->setActiveAction(action("actCopy"));
            QTest::keyClick(menu(), Qt::Key_Return);
        }
        // The tab inside the title is written \t, so that the one before the handle is the
        // only tab of the line.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ln 1\\tCol 1\t142"));
        // The main window is the one owned window expected.
        QCOMPARE(app_->ownedWindows().size(), std::size_t(1)); // no About box: Ctrl+C only copied
    }

    void copyOnAnEmptyTreeLeavesTheClipboardAlone() {
        startOnFixture();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // The snapshot file is rewritten between two Refreshes: a window gone, one new at the top,
    // one new below an open entry; the open entries and the selected one are kept.
    void refreshReadsTheSnapshotAgainAndKeepsOpenEntriesAndTheSelection() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        win16::Desktop desktop = win16::readSnapshotFile(kTreeFixture.toStdString());
        // The file starts out with the same desktop as the fixture, so the differences after F5
        // come from the edits below alone.
        writeFile(path, win16::writeSnapshot(desktop));
        startOnFixture();
        readAgainOnRefresh(path);
        click("btnFind");
        selectEntry(3);
        click("btnChildren"); // Notepad: Edit, "Ln 1<tab>Col 1"
        // Notepad's two children moved the report from entry 4 to 6. Its own children then take 7
        // to 9, with OK at 8.
        selectEntry(6);
        click("btnChildren"); // Bug #42 report: #42, OK, C:\TEMP
        selectEntry(8);       // OK
        click("btnChildren"); // C:\TEMP below OK
        // OK's child is inserted at 9 and pushes the report's direct C:\TEMP to 10, so the same
        // window 40014 now has two entries and the deeper one is selected.
        selectEntry(9);       // C:\TEMP below OK

        desktop.windows.erase(desktop.windows.begin() + 2); // Clock
        desktop.windows.insert(desktop.windows.begin(), window(107, "Notepad", "New - Notepad"));
        // Positions in the vector are not entry numbers: a window ahead of Notepad has no entry,
        // so Notepad is windows[3] after the erase and the insert, yet entry 3 in the listing. The
        // three edits depend on their order.
        desktop.windows[3].children.push_back(window(143, "Static", "Status")); // in Notepad
        writeFile(path, win16::writeSnapshot(desktop));
        QTest::keyClick(tree(), Qt::Key_F5);

        QCOMPARE(listing(), std::string("New - Notepad\t107\n"
                                        "Program Manager\t101\n"
                                        "Untitled - Notepad\t104\n"
                                        "  { ClassName: Edit }\t141\n"
                                        "  Ln 1\\tCol 1\t142\n"
                                        "  Status\t143\n"
                                        "Bug #42 report\t40001\n"
                                        "  { ClassName: #42 }\t40011\n"
                                        "  OK\t40013\n"
                                        "    C:\\\\TEMP\t40014\n"
                                        "  C:\\\\TEMP\t40014\n"
                                        "Last handle\t65535\n"));
        // The selection was 9: the new top window adds one, the lost Clock takes one away and
        // Status adds one, giving 10. Entry 11 has the same text and handle one level higher, so
        // the level check tells that the selection followed its place in the tree and not just the
        // handle.
        QCOMPARE(entries().selected(), 10);
        QCOMPARE(entries().level(10), 3);
        QVERIFY(tree()->isExpanded(tree()->currentIndex().parent()));
        QCOMPARE(tree()->currentIndex().data().toString(), QStringLiteral("C:\\TEMP"));
    }

    // Sixty windows, more than the tree shows; one far down is selected and its window goes:
    // the entry above it is selected and the rows stay where they were on the screen.
    void refreshKeepsTheScrollPositionAndSelectsTheEntryAboveAGoneOne() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.json"));
        win16::Desktop desktop;
        win16::WindowClass generic;
        generic.name = "Generic";
        desktop.classes.push_back(generic);
        for (int i = 1; i <= 60; ++i) {
            const std::string title = "Window " + std::to_string(i);
            desktop.windows.push_back(
                window(static_cast<win16::HWND>(100 + i), "Generic", title.c_str()));
        }
        writeFile(path, win16::writeSnapshot(desktop));
        start(
            std::make_shared<win16::SimulatedDesktop>(win16::readSnapshotFile(path.toStdString())));
        readAgainOnRefresh(path);
        click("btnFind");
        tree()->scrollTo(tree()->adapter().modelIndexAt(31), QAbstractItemView::PositionAtTop);
        const int scrolled = tree()->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        selectEntry(34);
        QCOMPARE(selectedText(), std::string("Window 34"));
        QCOMPARE(tree()->verticalScrollBar()->value(), scrolled);

        desktop.windows.erase(desktop.windows.begin() + 33);
        writeFile(path, win16::writeSnapshot(desktop));
        QTest::keyClick(tree(), Qt::Key_F5);
        QCOMPARE(entries().count(), 59);
        QCOMPARE(selectedText(), std::string("Window 33"));
        QCOMPARE(tree()->verticalScrollBar()->value(), scrolled);
        QCOMPARE(tree()->currentIndex().data().toString(), QStringLiteral("Window 33"));
        QVERIFY(tree()->viewport()->rect().contains(tree()->visualRect(tree()->currentIndex())));
        // Find starts afresh: the first entry, at the top.
        click("btnFind");
        QCOMPARE(tree()->verticalScrollBar()->value(), 0);
    }

    void refreshOnAFileThatHasBecomeBadShowsItsErrorAndKeepsTheTree_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ASCII") << "desktop.json";
        QTest::newRow("beyond ASCII") << "café ✓.json";
    }
    void refreshOnAFileThatHasBecomeBadShowsItsErrorAndKeepsTheTree() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(QFile::copy(kTreeFixture, path));
        startOnFixture();
        readAgainOnRefresh(path);
        click("btnFind");
        selectEntry(3);
        click("btnChildren");
        selectEntry(4);
        const std::string before = listing();
        writeFile(path, "{\"format\": \"quarrow-snapshot\", \"version\": 1, \"windows\": [{}]}");
        testing::BoxWatcher watcher;
        QTest::keyClick(tree(), Qt::Key_F5);
        QTRY_COMPARE(watcher.boxes().size(), std::size_t(1));
        const testing::SeenBox& box = watcher.boxes().front();
        QCOMPARE(box.caption, QStringLiteral("Quarrow"));
        QVERIFY2(box.text.startsWith(path + QStringLiteral(": windows[0]")), qPrintable(box.text));
        QVERIFY(box.text.endsWith(QLatin1Char('.')));
        QCOMPARE(listing(), before);
        QCOMPARE(entries().selected(), 4);
        // The desktop that was listed is still the one installed.
        click("btnFind");
        QCOMPARE(entries().count(), 5);
    }
};

// Creates the QApplication that init wraps through qApp, so it exists before a test starts and
// outlives each vcl::Application.
QTEST_MAIN(TestTreeMenu)
#include "test_tree_menu.moc"
