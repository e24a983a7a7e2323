// The main window and the splash, driven as a user would: clicks, keys and double-clicks on
// the real forms, read back from their widgets, with the real error box.

#include "quarrow_version.h"
#include "shell/Quarrow_abt.h"
#include "shell/Quarrow_main.h"
#include "shell/Quarrow_open.h"
#include "shell/ShellResources.h"
#include "snapshot/Snapshot.h"
#include "support/BoxWatcher.h"
#include "support/CountingDesktop.h"
#include "support/ScopedDesktop.h"
#include "support/ViewRows.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/OutlineView.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "winlist/TreeListing.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing::CountingDesktop;
using testing::TestWindow;

namespace {

// The tests count on this desktop's order: Find lists five windows, with Notepad as entry 3 and
// two child windows below it. Clock, entry 2, and Program Manager, entry 1, have none. Changing
// the fixture shifts the entry numbers used throughout.
const QString kTreeFixture = QStringLiteral(QUARROW_TEST_DATA "/mainwin-tree.json");
// A desktop on which Find lists nothing, for the cases where the tree stays empty although Find
// has run.
const QString kEmptyFixture = QStringLiteral(QUARROW_TEST_DATA "/empty.json");
// The built-in desktop's titles longer than the tree's 127 bytes.
constexpr int kBuiltInLongTitles = 1;

// Records the order in which watched widgets become enabled.
class EnableOrder : public QObject {
public:
    // Object names in the order their events arrived. A widget that is enabled twice appears
    // twice.
    std::vector<QString> enabled;
    // EnabledChange is sent after the state has changed, so isEnabled() already gives the new
    // state, and widgets being disabled are left out. The cast holds because the filter is
    // installed on widgets alone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled()) {
            enabled.push_back(watched->objectName());
        }
        // False passes the event on to the widget; true would swallow it and keep the button from
        // reacting to its own change of state.
        return false;
    }
};

} // namespace

// Each test gets a fresh application, main form and desktop from init(). It works the form through
// click(), clickEntry() and the key calls, then compares the two outlines behind the form with
// what the tree view shows. Entry numbers count from 1, top to bottom, children included.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::Application> app_;
    // Does not own the form: the form goes when the application is reset, or when run() returns in
    // the exit test. It must not be used after either.
    TQuarrow_Main* form_ = nullptr;
    // Optional so that a test can swap desktops halfway: emplace() destroys the old holder before
    // it builds the new one. A reference to the earlier desktop is dead from then on.
    std::optional<testing::ScopedDesktop<CountingDesktop>> desktop_;

    // A snapshot file, or the built-in desktop for an empty path.
    void installSnapshot(const QString& path) {
        desktop_.emplace(path.isEmpty() ? win16::builtinDesktop()
                                        : win16::readSnapshotFile(path.toStdString()));
    }
    // Builds a desktop from windows written out in the test. The reference returned lets the test
    // add windows later and count walks, and it holds until the next install or cleanup().
    CountingDesktop& installWindows(const std::vector<TestWindow>& windows) {
        desktop_.emplace(windows);
        // The first star opens the optional, the second the ScopedDesktop inside it.
        return **desktop_;
    }

    template <typename T = QWidget> T* child(const char* name) const {
        return testing::namedChild<T>(form_, name);
    }
    vcl::OutlineView* tree() const { return child<vcl::OutlineView>("Outline1"); }
    const vcl::Outline& entries() const { return form_->outline1(); }
    // Runs parallel to entries(): entry n here is the handle, in decimal text, of the window
    // titled at entry n there. Whatever is inserted in one has to be inserted at the same place in
    // the other.
    const vcl::Outline& handles() const { return form_->outline2(); }
    // Joins both outlines into one text, a line per entry: two spaces of indent for a child, the
    // title, a tab and the handle. A single comparison therefore checks titles, levels and handles
    // together.
    std::string listing() const { return winlist::treeListing(entries(), handles()); }

    // The form is created minimized and not shown, so tests that need layout, focus or clicks call
    // this first. Focus checks need the window active, hence the wait. A failed QVERIFY here
    // returns from this helper alone; the failure is recorded, but the calling test runs on.
    void showRestored() {
        form_->showNormal();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }
    // The events are delivered before this returns, so a test can read the outcome on its next
    // line. A disabled button ignores the click, which is why most tests press Find before
    // Children or Collapse.
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }

    // Turns a 1-based entry number into the view's model index. Ask again after each change to the
    // tree: an inserted child shifts the numbers below it, and a kept QModelIndex may no longer be
    // valid.
    QModelIndex rowOf(vcl::Outline::Index index) const {
        return testing::viewRowOf(*tree(), entries(), index);
    }
    // Scrolling comes first because visualRect() can lie outside the viewport for an entry further
    // down, such as 32768, and the click would then miss. The viewport is the target since an item
    // view gets its mouse events there.
    void clickEntry(vcl::Outline::Index index) {
        const QModelIndex row = rowOf(index);
        tree()->scrollTo(row);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(row).center());
    }
    void doubleClickEntry(vcl::Outline::Index index) {
        const QModelIndex row = rowOf(index);
        tree()->scrollTo(row);
        const QPoint at = tree()->visualRect(row).center();
        // A real double-click starts with an ordinary click, which selects the entry. Both go to
        // the same point, worked out before either is sent.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
    }
    // The point lies where the first row will appear once the tree is filled. The double-click
    // that runs Find thus ends up over entry 1, and a test checks that this does not open it.
    void doubleClickEmptyTree() {
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(40, 8));
    }

private slots:
    // QTest runs this before each test function and again for each data row. The desktop is in
    // place before the form is created, and the title set here is the caption the error-box tests
    // expect.
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        installSnapshot(kTreeFixture);
        form_ = app_->createForm<TQuarrow_Main>();
    }
    // Runs after a failed test too. The application goes first, while the desktop its forms were
    // reading is still there; the bare pointer is cleared next, and the desktop goes last.
    void cleanup() {
        app_.reset();
        form_ = nullptr;
        desktop_.reset();
    }

    void createdMinimizedAndNotShown() {
        QVERIFY(form_->isMinimized());
        QVERIFY(!form_->isVisible());
    }

    void laidOutAsDesigned() {
        showRestored();
        // Adjacent literals are joined by the compiler, so the expected title follows the version
        // header. The two spaces before the V are part of it.
        QCOMPARE(form_->windowTitle(), QStringLiteral("Quarrow  V" QUARROW_VERSION));
        QCOMPARE(form_->size(), QSize(458, 327));
        QCOMPARE(form_->font().family(), QStringLiteral("System"));
        QCOMPARE(form_->font().pointSize(), 10);
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("Window List"));
        QCOMPARE(child<QLabel>("Label1")->font().pointSize(), 14);
        // The caption is shown whole, from the label's laid-out corner.
        QCOMPARE(child("Label1")->pos(), QPoint(184, 64));
        QVERIFY(child("Label1")->width() >= child("Label1")->sizeHint().width());
        QVERIFY(child("Label1")->height() >= child("Label1")->sizeHint().height());
        QVERIFY(!child("Outline2")->isVisible());
        QCOMPARE(child("Outline2")->focusPolicy(), Qt::NoFocus);
    }

    // Neighbouring buttons share a one-pixel edge: btnFind covers x 88 to 176 and btnAbout starts
    // at 176; the upper row covers y 8 to 32 and the lower one starts at 32. The three lower
    // buttons start disabled.
    void controlsAsLaidOut_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("btnFind") << "btnFind" << QRect(88, 8, 89, 25) << "Find 'em" << true;
        QTest::newRow("btnAbout") << "btnAbout" << QRect(176, 8, 89, 25) << "About" << true;
        QTest::newRow("btnExit") << "btnExit" << QRect(264, 8, 89, 25) << "Exit" << true;
        QTest::newRow("btnInfo") << "btnInfo" << QRect(88, 32, 89, 25) << "ClassInfo" << false;
        QTest::newRow("btnChildren")
            << "btnChildren" << QRect(176, 32, 89, 25) << "Children" << false;
        QTest::newRow("btnCollapse")
            << "btnCollapse" << QRect(264, 32, 89, 25) << "Collapse" << false;
        QTest::newRow("Outline1") << "Outline1" << QRect(16, 88, 425, 209) << "" << true;
        QTest::newRow("Outline2") << "Outline2" << QRect(8, 120, 137, 113) << "" << true;
    }
    void controlsAsLaidOut() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        showRestored();
        // The temporary byte array lives until the end of this full expression, long enough for
        // the lookup to read the name.
        QWidget* widget = child(name.toLatin1().constData());
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->isEnabled(), enabled);
        // The outlines are no push buttons, so the empty text in their rows is not compared.
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
        }
    }

    void tabOrderStartsAtTheTreeAndSkipsTheHiddenOne() {
        // The hidden tree takes no focus, so it holds no place among the tab stops.
        QCOMPARE(child("Outline2")->focusPolicy(), Qt::NoFocus);
        QStringList chain;
        // The focus chain is a ring, so starting at the tree and stopping on the way back to it
        // visits each widget once. Disabled buttons are still in it, since their focus policy does
        // not depend on being enabled.
        QWidget* widget = tree();
        do {
            if (widget->focusPolicy() & Qt::TabFocus) {
                chain << widget->objectName();
            }
            widget = widget->nextInFocusChain();
        } while (widget != tree());
        QCOMPARE(chain, QStringList({"Outline1", "btnFind", "btnAbout", "btnExit", "btnInfo",
                                     "btnChildren", "btnCollapse"}));

        showRestored();
        QCOMPARE(QApplication::focusWidget(), tree());
        // The Tab key passes over disabled widgets. Find enables the lower three buttons, so that
        // seven presses from the tree visit six buttons and end on the tree again.
        click("btnFind");
        tree()->setFocus();
        QCOMPARE(testing::tabThrough(7), QStringList({"btnFind", "btnAbout", "btnExit", "btnInfo",
                                                      "btnChildren", "btnCollapse", "Outline1"}));
    }

    // From the keyboard a button is pressed as in any dialog: Tab to it, then Enter or Space.
    void enterOrSpacePressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int{Qt::Key_Return};
        QTest::newRow("keypad Enter") << int{Qt::Key_Enter};
        QTest::newRow("Space") << int{Qt::Key_Space};
    }
    void enterOrSpacePressesTheFocusedButton() {
        QFETCH(int, key);
        showRestored();
        tree()->setFocus();
        QCOMPARE(testing::tabThrough(1), QStringList({"btnFind"}));
        // A key on the keypad arrives with this modifier set, so the keypad case is sent the way a
        // keyboard would send it.
        const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(entries().count(), 5);
        child("btnChildren")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(entries().count(), 5); // Program Manager has no children
        tree()->setFocus();
        // Find selected entry 1, and two steps down bring the selection to entry 3, Notepad.
        // Children then works on that entry, and the count goes from 5 to 7.
        QTest::keyClick(tree(), Qt::Key_Down);
        QTest::keyClick(tree(), Qt::Key_Down);
        child("btnChildren")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(entries().count(), 7); // the notepad's two child windows
    }

    void findEnablesChildrenInfoCollapseInThatOrderForGood() {
        showRestored();
        EnableOrder order;
        // The filters go on in an order different from the expected one, so the recorded names can
        // match only through the order of the events. Qt removes the filters when the local object
        // is destroyed, before cleanup() takes the form.
        for (const char* name : {"btnInfo", "btnChildren", "btnCollapse"}) {
            child(name)->installEventFilter(&order);
        }
        click("btnFind");
        QCOMPARE(order.enabled, std::vector<QString>({"btnChildren", "btnInfo", "btnCollapse"}));
        // The desktop changes under the open form. The second Find reads the new one and empties
        // the tree, and the three buttons must nevertheless stay enabled.
        installSnapshot(kEmptyFixture);
        click("btnFind");
        QCOMPARE(entries().count(), 0);
        for (const char* name : {"btnInfo", "btnChildren", "btnCollapse"}) {
            QVERIFY(child(name)->isEnabled());
        }
    }

    void findListsTheTopLevelWindows() {
        showRestored();
        click("btnFind");
        // The handles 40001 and 65535 lie above 32767, so they also check that a handle is printed
        // as an unsigned number: as signed 16-bit values they would read -25535 and -1.
        QCOMPARE(listing(), std::string("Program Manager\t101\n"
                                        "Clock\t103\n"
                                        "Untitled - Notepad\t104\n"
                                        "Bug #42 report\t40001\n"
                                        "Last handle\t65535\n"));
        QCOMPARE(tree()->currentIndex(), rowOf(1));
    }

    void anEmptyTreeRunsFindOnEnterSpaceOrDoubleClick_data() {
        QTest::addColumn<int>("how"); // 0 Enter, 1 Space, 2 double-click
        QTest::newRow("Enter") << 0;
        QTest::newRow("Space") << 1;
        QTest::newRow("double-click") << 2;
    }
    void anEmptyTreeRunsFindOnEnterSpaceOrDoubleClick() {
        QFETCH(int, how);
        showRestored();
        tree()->setFocus();
        if (how == 2) {
            doubleClickEmptyTree();
        } else {
            QTest::keyClick(tree(), how == 0 ? Qt::Key_Return : Qt::Key_Space);
        }
        QCOMPARE(entries().count(), 5);
        QVERIFY(child("btnChildren")->isEnabled());
        QCOMPARE(entries().selected(), 1);
        if (how == 2) {
            QVERIFY(!entries().expanded(1)); // a double-click that filled the tree opens nothing
        }
    }

    // Children opens entry 3 and Collapse closes it while its child entries remain. Enter must
    // open it again; a count of 7 shows that Find was not run, as that would have cut the tree
    // back to 5 entries.
    void enterOnAFilledTreeStillReachesTheTree() {
        showRestored();
        click("btnFind");
        clickEntry(3);
        click("btnChildren");
        click("btnCollapse");
        QVERIFY(!entries().expanded(3));
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Return);
        QVERIFY(entries().expanded(3));
        QCOMPARE(entries().count(), 7);
    }

    void childrenRightAfterFindOpensTheFirstEntry() {
        installSnapshot(QString());
        showRestored();
        click("btnFind");
        const auto count = entries().count();
        // The children go in below entry 1, so the first handle has to stay where it was. An
        // insert at the wrong place in the hidden outline would change it.
        const std::string firstHandle = handles().text(1);
        click("btnChildren");
        QVERIFY(entries().expanded(1));
        QVERIFY(entries().count() > count);
        QCOMPARE(entries().level(2), 2);
        QCOMPARE(handles().text(1), firstHandle);
    }

    void childrenOnEntry3ShiftsLaterEntriesWhileHandlesFollow() {
        showRestored();
        click("btnFind");
        clickEntry(3);
        click("btnChildren");
        // In the expected text the doubled backslash stands for a backslash and a t inside a
        // title, while the plain escape is the tab that separates title and handle.
        QCOMPARE(listing(), std::string("Program Manager\t101\n"
                                        "Clock\t103\n"
                                        "Untitled - Notepad\t104\n"
                                        "  { ClassName: Edit }\t141\n"
                                        "  Ln 1\\tCol 1\t142\n"
                                        "Bug #42 report\t40001\n"
                                        "Last handle\t65535\n"));
        QVERIFY(tree()->isExpanded(rowOf(3)));
        QCOMPARE(entries().selected(), 3);
        // Entry 6 (was 4) still opens its own window: descendants all become its children.
        clickEntry(6);
        // Bug #42 report gains three entries, 7 to 9, which pushes Last handle from 7 to 10. The
        // handle at entry 7 shows that the right window was walked although its entry had moved
        // from 4 to 6.
        click("btnChildren");
        QCOMPARE(entries().text(7), std::string("{ ClassName: #42 }"));
        QCOMPARE(handles().text(7), std::string("40011"));
        QCOMPARE(entries().text(8), std::string("OK"));
        QCOMPARE(entries().text(9), std::string("C:\\TEMP"));
        QCOMPARE(entries().level(9), 2);
        QCOMPARE(entries().count(), 10);
    }

    void findTwiceGivesTheSameTreeWithTheFirstEntrySelected() {
        showRestored();
        click("btnFind");
        const std::string once = listing();
        clickEntry(3);
        click("btnChildren");
        // Entry 5 also exists in the rebuilt tree, so a selection of 1 afterwards shows that Find
        // sets it and does not merely correct a number that is out of range.
        clickEntry(5);
        click("btnFind");
        QCOMPARE(listing(), once);
        QCOMPARE(entries().selected(), 1);
        QCOMPARE(tree()->currentIndex(), rowOf(1));
    }

    void collapse_data() {
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("notepadOpenAfter");
        // Notepad (3) is opened first and gets entries 4 and 5.
        QTest::newRow("top-level entry with children closes") << 3 << 3 << false;
        QTest::newRow("level-2 entry closes its parent, which is selected") << 5 << 3 << false;
        QTest::newRow("childless top-level entry: nothing") << 2 << 2 << true;
    }
    void collapse() {
        QFETCH(int, select);
        QFETCH(int, selectedAfter);
        QFETCH(bool, notepadOpenAfter);
        showRestored();
        click("btnFind");
        clickEntry(3);
        click("btnChildren");
        clickEntry(select);
        click("btnCollapse");
        QCOMPARE(entries().selected(), selectedAfter);
        QCOMPARE(tree()->currentIndex(), rowOf(selectedAfter));
        // The outline and the view each have their own open state, so both are compared; a change
        // made to one alone would show here.
        QCOMPARE(entries().expanded(3), notepadOpenAfter);
        QCOMPARE(tree()->isExpanded(rowOf(3)), notepadOpenAfter);
    }

    void doubleClick_data() {
        QTest::addColumn<int>("prepare"); // 0 nothing, 1 Notepad opened, 2 opened and closed
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("openAfter");
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<int>("walksOfNotepad");
        // The last column counts walks of window 104, Notepad. With prepare 2 the one walk comes
        // from Children during preparation, so opening the entry again must add none. The row for
        // entry 2 leaves Notepad alone, hence 0.
        QTest::newRow("entry without children: listed and opened") << 0 << 3 << true << 7 << 1;
        QTest::newRow("entry whose window has none: nothing changes") << 0 << 2 << false << 5 << 0;
        QTest::newRow("entry with children, closed: opens, no second set")
            << 2 << 3 << true << 7 << 1;
        QTest::newRow("entry with children, open: closes") << 1 << 3 << false << 7 << 1;
    }
    void doubleClick() {
        QFETCH(int, prepare);
        QFETCH(int, entry);
        QFETCH(bool, openAfter);
        QFETCH(int, countAfter);
        QFETCH(int, walksOfNotepad);
        showRestored();
        click("btnFind");
        if (prepare != 0) {
            clickEntry(3);
            click("btnChildren");
            if (prepare == 2) {
                click("btnCollapse");
            }
        }
        doubleClickEntry(entry);
        QCOMPARE(entries().count(), countAfter);
        QCOMPARE(entries().selected(), entry);
        // A childless entry can be marked expanded as well, so an entry counts as open here only
        // if it has children to show.
        QCOMPARE(tree()->isExpanded(rowOf(entry)) && entries().hasChildren(entry), openAfter);
        QCOMPARE((*desktop_)->childWalks(104), walksOfNotepad);
    }

    // Child entries already in the tree are reused, whereas an entry without any is looked up
    // again on each press of Children, since its window may have gained a child in the meantime.
    void anEntryWithChildrenIsNeverWalkedTwiceAChildlessOneAlways() {
        CountingDesktop& desktop =
            installWindows({{1, "A", "Alpha", {{11, "B", "Beta", {}}}}, {2, "C", "Gamma", {}}});
        showRestored();
        click("btnFind");
        clickEntry(1);
        click("btnChildren");
        // Window 12 arrives after the first walk and must not show up: the second Children and the
        // two double-clicks, which close and reopen the entry, leave the walk count at 1. The tree
        // stays at Alpha, Beta and Gamma.
        desktop.addChild(1, {12, "B", "Late", {}});
        click("btnChildren");
        doubleClickEntry(1);
        doubleClickEntry(1);
        QCOMPARE(desktop.childWalks(1), 1);
        QCOMPARE(entries().count(), 3);

        // Gamma is entry 3 now that Beta sits above it. The first press finds nothing, the second
        // finds Delta, which makes two walks and puts Delta at entry 4.
        clickEntry(3);
        click("btnChildren");
        desktop.addChild(2, {21, "D", "Delta", {}});
        click("btnChildren");
        QCOMPARE(desktop.childWalks(2), 2);
        QCOMPARE(entries().text(4), std::string("Delta"));
    }

    void childrenAndCollapseOnAnEmptyTreeShowTheErrorBox_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Children") << "btnChildren";
        QTest::newRow("Collapse") << "btnCollapse";
    }
    void childrenAndCollapseOnAnEmptyTreeShowTheErrorBox() {
        QFETCH(QString, button);
        installSnapshot(kEmptyFixture);
        showRestored();
        // Find has to run even though it lists nothing, because it enables the two buttons; before
        // that a click on them would have no effect.
        click("btnFind");
        QCOMPARE(entries().count(), 0);
        // Set up before the click so that it is already watching when the box appears in the
        // course of it.
        testing::BoxWatcher watcher;
        click(button.toLatin1().constData());
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes().front().caption, QStringLiteral("Quarrow"));
        QCOMPARE(watcher.boxes().front().text, QStringLiteral("Invalid outline index."));
        QCOMPARE(watcher.boxes().front().icon, QMessageBox::Critical);
        QCOMPARE(entries().count(), 0);
        QCOMPARE(handles().count(), 0);
        // The program goes on.
        installSnapshot(kTreeFixture);
        click("btnFind");
        QCOMPARE(entries().count(), 5);
    }

    // The limit is that of a signed 16-bit number: 32768 is the first entry number past 32767. The
    // error must come before anything is inserted, so both outlines keep their 32770 entries and
    // the entry stays closed.
    void childrenBelowEntry32768ShowsRangeCheckErrorAndChangesNothing() {
        std::vector<TestWindow> windows;
        for (int h = 1; h <= 32770; ++h) {
            windows.push_back(
                {static_cast<win16::HWND>(h), "W", "Window " + std::to_string(h), {}});
        }
        // Index 32767 counts from 0, so this is the window shown as entry 32768. Handle 40000 is
        // beyond the 1 to 32770 given out above and clashes with none of them.
        windows[32767].children = {{40000, "Kid", "Kid", {}}};
        installWindows(windows);
        showRestored();
        click("btnFind");
        clickEntry(32768);
        QCOMPARE(entries().selected(), 32768);
        testing::BoxWatcher watcher;
        click("btnChildren");
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes().front().caption, QStringLiteral("Quarrow"));
        QCOMPARE(watcher.boxes().front().text, QStringLiteral("Range check error."));
        QCOMPARE(entries().count(), 32770);
        QCOMPARE(handles().count(), 32770);
        QVERIFY(!entries().expanded(32768));
        // A childless entry up there opens as usual.
        clickEntry(32769);
        click("btnChildren");
        // Still the one box from before: without children to insert, entry 32769 raises no error
        // although its number is past the limit too.
        QCOMPARE(watcher.boxes().size(), 1u);
        QVERIFY(entries().expanded(32769));
    }

    // The tree keeps its margins: its width is the client's less 33, its height the client's less
    // 118. So 700 by 500 gives 667 by 382, while 20 by 100 would give -13 by -18 and is held at 0
    // by 0.
    void resizeMovesOnlyTheTreeEdges_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QSize>("tree");
        QTest::newRow("as laid out") << QSize(458, 327) << QSize(425, 209);
        QTest::newRow("larger") << QSize(700, 500) << QSize(667, 382);
        QTest::newRow("smaller") << QSize(300, 200) << QSize(267, 82);
        QTest::newRow("narrower and lower than the margins") << QSize(20, 100) << QSize(0, 0);
    }
    void resizeMovesOnlyTheTreeEdges() {
        QFETCH(QSize, client);
        QFETCH(QSize, tree);
        showRestored();
        const QRect find = child("btnFind")->geometry();
        const QRect label = child("Label1")->geometry();
        form_->resize(client);
        // The local size named tree hides the method of that name, hence the explicit this.
        QCOMPARE(this->tree()->geometry(), QRect(QPoint(16, 88), tree));
        QCOMPARE(child("btnFind")->geometry(), find);
        QCOMPARE(child("Label1")->geometry(), label);
        QCOMPARE(child("Outline2")->geometry(), QRect(8, 120, 137, 113));
    }

    void aClientWiderThan32767ShowsRangeCheckError() {
        showRestored();
        testing::BoxWatcher watcher;
        // Only the width is past 32767; the height is an ordinary one, so the single box comes
        // from the width.
        form_->resize(40000, 400);
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes().front().text, QStringLiteral("Range check error."));
        QCOMPARE(watcher.boxes().front().caption, QStringLiteral("Quarrow"));
    }

    void aboutOpensANewBoxEachTime() {
        showRestored();
        const auto before = app_->ownedWindows().size();
        click("btnAbout");
        // The second click reaches the main window while the first box is still open, so the box
        // does not block it, and both count as windows the application owns.
        click("btnAbout");
        int abouts = 0;
        for (QWidget* window : app_->ownedWindows()) {
            abouts += qobject_cast<TQuarrow_About*>(window) != nullptr ? 1 : 0;
        }
        QCOMPARE(abouts, 2);
        QCOMPARE(app_->ownedWindows().size(), before + 2);
    }

    void exitEndsTheProgramAndClosesEveryWindow() {
        showRestored();
        click("btnAbout");
        // A plain widget, neither shown by the shell nor known to it, to check that Exit ends
        // whatever the application created. The QPointers turn null when their widgets are
        // deleted, so they can be tested after run().
        QPointer<QWidget> other = app_->createForm<QWidget>();
        other->show();
        QPointer<QWidget> mainForm = form_;
        // A zero timer fires once the event loop is running, so the click on Exit happens inside
        // run(); clicked beforehand, it would have had no loop to end.
        QTimer::singleShot(0, form_, [this] { click("btnExit"); });
        QCOMPARE(app_->run(), 0);
        QVERIFY(!mainForm);
        QVERIFY(!other);
        QVERIFY(app_->ownedWindows().empty());
    }

    void splashAsLaidOut() {
        auto* splash = app_->createForm<TQuarrow_open>();
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->size(), QSize(399, 300));
        const Qt::WindowFlags flags = splash->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(splash->pos(), QPoint(screen.x() + (screen.width() - 399) / 2,
                                       screen.y() + (screen.height() - 300) / 2));
        auto* image = splash->findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(image != nullptr);
        QCOMPARE(image->geometry(), QRect(0, 0, 399, 300));
        // The picture is one pixel wider than the label, 400 against 399, so its alignment in the
        // label matters and is checked below.
        QCOMPARE(image->pixmap().size(), QSize(400, 300));
        // The picture of the file, to the pixel, as Qt's own reader has it.
        QCOMPARE(
            image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
            QImage(QStringLiteral(":/shell/splash.png")).convertToFormat(QImage::Format_ARGB32));
        QVERIFY(image->alignment().testFlag(Qt::AlignHCenter));
        QVERIFY(image->alignment().testFlag(Qt::AlignVCenter));
        auto* timer = splash->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer != nullptr);
        QCOMPARE(timer->interval(), 2000);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer); // never a tick before the 2 s
        QVERIFY(timer->isActive());
    }

    void splashTickRestoresAMinimizedMainWindowOnce() {
        form_->showMinimized();
        QPointer<TQuarrow_open> splash = app_->createForm<TQuarrow_open>();
        QVERIFY(form_->isMinimized());
        // The limit leaves room for the splash's two-second timer. The pointer turns null when the
        // splash is deleted, and waiting this way keeps the event loop running so that the timer
        // can fire.
        QTRY_VERIFY_WITH_TIMEOUT(!splash, 5000);
        QVERIFY(!form_->isMinimized());
        QVERIFY(form_->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), form_);
        QCOMPARE(form_->size(), QSize(458, 327));
    }

    void splashTickLeavesAMainWindowTheUserRestoredAlone() {
        form_->showMinimized();
        QPointer<TQuarrow_open> splash = app_->createForm<TQuarrow_open>();
        form_->showNormal(); // the user restores the icon early
        // A size other than the designed 458 by 327, so that a tick which restored or laid out the
        // window again would show in the comparison.
        form_->setGeometry(QRect(QPoint(30, 40), QSize(500, 400)));
        const QRect before = form_->geometry();
        // Called directly instead of waiting for the timer. The splash may be deleted a little
        // later from the event loop, so its end is waited for below.
        splash->Timer1Timer();
        QCOMPARE(form_->geometry(), before);
        QVERIFY(!form_->isMinimized());
        QTRY_VERIFY(!splash);
    }

    void artworkHasItsSizesAndColourDepths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("colours");
        QTest::newRow("program icon") << ":/shell/quarrow.png" << QSize(32, 32) << 16;
        QTest::newRow("splash picture") << ":/shell/splash.png" << QSize(400, 300) << 256;
    }
    void artworkHasItsSizesAndColourDepths() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(int, colours);
        app_->createForm<TQuarrow_open>(); // registers the pictures
        const QImage image(path);
        QCOMPARE(image.size(), size);
        // Both pictures are read as palette images in the same format; the number of palette
        // colours is what tells the 16-colour icon from the 256-colour splash.
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QVERIFY(image.colorCount() <= colours);
        // The windows decode it with libpng, not Qt's reader: the same picture.
        QCOMPARE(shellPicture(path).convertToFormat(QImage::Format_ARGB32),
                 image.convertToFormat(QImage::Format_ARGB32));
    }

    // The command line's listing is the tree the window builds with Find, then Children on
    // every top-level entry, but for the titles the tree cuts to 127 bytes: the listing
    // prints those whole.
    void listingOnTheCommandLineMatchesTheWindow_data() {
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<int>("cutInTheTree");
        QTest::newRow("built-in desktop") << QString() << kBuiltInLongTitles;
        QTest::newRow("fixture") << kTreeFixture << 0;
        QTest::newRow("300-byte titles")
            << QStringLiteral(QUARROW_TEST_DATA "/long-titles.json") << 2;
    }
    void listingOnTheCommandLineMatchesTheWindow() {
        QFETCH(QString, snapshot);
        QFETCH(int, cutInTheTree);
        installSnapshot(snapshot);
        showRestored();
        click("btnFind");
        // Item ids are collected before anything is opened, because each Children press shifts the
        // entry numbers below it. indexOf() then gives each item's current number just before the
        // click.
        std::vector<vcl::Outline::ItemId> topLevel;
        for (int row = 0; row < entries().childCount(vcl::Outline::kRoot); ++row) {
            topLevel.push_back(entries().childAt(vcl::Outline::kRoot, row));
        }
        for (const auto item : topLevel) {
            clickEntry(entries().indexOf(item));
            click("btnChildren");
        }
        QProcess program;
        QStringList arguments;
        // With no snapshot argument the program lists its built-in desktop, the same one
        // installSnapshot() sets up for an empty path.
        if (!snapshot.isEmpty()) {
            arguments << QStringLiteral("--snapshot") << snapshot;
        }
        program.start(QStringLiteral(QUARROW_PROGRAM), arguments << QStringLiteral("--list"));
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardError(), QByteArray());
        // Makes sure at least one child was added, as otherwise the comparison would cover
        // top-level entries alone.
        QVERIFY(static_cast<std::size_t>(entries().count()) > topLevel.size());
        // Both texts end in a newline, so both splits have an empty last element; it is equal on
        // both sides and is skipped, so the loop looks up no entry for it.
        const QList<QByteArray> printed = program.readAllStandardOutput().split('\n');
        const QList<QByteArray> shown = QByteArray::fromStdString(listing()).split('\n');
        QCOMPARE(printed.size(), shown.size());
        int cut = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (printed[i] == shown[i]) {
                continue;
            }
            // Line i is entry i + 1; its handle follows the last tab.
            const qsizetype tab = shown[i].lastIndexOf('\t');
            QCOMPARE(printed[i].mid(printed[i].lastIndexOf('\t')), shown[i].mid(tab));
            // A differing line must be a cut title and nothing else: the same handle after the
            // last tab, the tree's text as the start of the printed one, and exactly 127 bytes in
            // the entry.
            QVERIFY2(printed[i].startsWith(shown[i].left(tab)), printed[i].constData());
            QCOMPARE(entries().text(static_cast<vcl::Outline::Index>(i + 1)).size(),
                     std::size_t{127});
            ++cut;
        }
        // The exact number is compared, so a title that should have been cut and was not fails the
        // test just as an extra difference does.
        QCOMPARE(cut, cutInTheTree);
    }
};

// Creates the QApplication that init() wraps through qApp; widgets cannot be made without one.
QTEST_MAIN(TestMainWindow)
#include "test_mainwin.moc"
