// The outline control: its model adapter under QAbstractItemModelTester, the current row
// as the outline's selected index, the program's double-click and key handlers and the
// toggle after them, expanding and collapsing through the outline, rows, lines and
// pictures.

#include "support/BoxWatcher.h"
#include "support/SampleOutline.h"
#include "vcl/Application.h"
#include "vcl/Exception.h"
#include "vcl/OutlineView.h"
#include "win16/Codepage.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using vcl::Outline;
using vcl::OutlineModelAdapter;
using vcl::OutlinePicture;
using vcl::OutlineView;

namespace {

// As the window system delivers a double-click: press, release, double-click, release.
void doubleClick(OutlineView& view, QPoint inViewport) {
    // The events go to the native window rather than to the viewport, so the point is mapped from
    // viewport to window coordinates first. The window handle exists once the view has been shown,
    // so callers show the view and wait for its exposure before calling this.
    QTest::mouseDClick(view.window()->windowHandle(), Qt::LeftButton, {},
                       view.viewport()->mapTo(view.window(), inViewport));
}

// QIcon has no comparison of its own, so a decoration is rendered at 16 x 16 and the tests compare
// pixels.
QImage pictureImage(const QVariant& decoration) {
    return decoration.value<QIcon>().pixmap(QSize(16, 16)).toImage();
}

// A shown view with the sample tree, sized so that every row fits.
struct Fixture {
    // Declared before the reference below, because members are initialised in declaration order
    // and the reference binds to the outline inside this view.
    OutlineView view;
    Outline& outline = view.outline();

    // The tree is filled before the view is shown, and the wait for exposure means that clicks and
    // grabs in a test meet a real window on screen.
    Fixture() {
        view.resize(300, 200);
        testing::buildSampleOutline(outline);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // Looks the index up afresh on each call. Item numbers shift when something is added in front
    // of them, so tests ask again by number after a change instead of keeping an index.
    QModelIndex at(Outline::Index index) const { return view.adapter().modelIndexAt(index); }
    // Goes from the view's current row back to the item and then to its number, without asking the
    // outline what is selected. A test can therefore compare the two sides independently.
    Outline::Index currentRowIndex() {
        return outline.indexOf(OutlineModelAdapter::itemOf(view.currentIndex()));
    }
    QPoint textPoint(Outline::Index index) const { return view.visualRect(at(index)).center(); }
    // The visual rectangle starts where the row's content starts, and the box sits in the
    // indentation column just left of it. With an indentation of 16 and content starting at 32, x
    // would be 32 - 8 = 24. The row must be on show, since a hidden row has an empty rectangle.
    QPoint boxPoint(Outline::Index index) const {
        const QRect text = view.visualRect(at(index));
        return QPoint(text.left() - view.indentation() / 2, text.top() + text.height() / 2);
    }
    // A tree view puts off its layout to the event loop. Running the pending events brings rows to
    // their final places before a test reads a position or clicks on one.
    void layOut() { QApplication::processEvents(); }
};

} // namespace

class TestOutlineView : public QObject {
    Q_OBJECT

private:
    // Exists from initTestCase to cleanupTestCase, so the tests run with it in place and it is
    // gone while the QApplication it was built on still stands.
    std::unique_ptr<vcl::Application> app_;

private slots:
    void initTestCase() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
    }
    void cleanupTestCase() { app_.reset(); }

    void adapterStaysConsistentThroughRandomChanges() {
        OutlineView view;
        view.resize(300, 400);
        view.show();
        // Attached before the first change, so it checks each signal the adapter sends. In Fatal
        // mode it aborts at the change that breaks the model's contract, not at some later
        // symptom.
        QAbstractItemModelTester tester(&view.adapter(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        Outline& outline = view.outline();
        // A fixed seed gives the same sequence of actions on each run, so a failure can be
        // repeated.
        std::mt19937 random(7);
        std::optional<Outline::BatchUpdate> batch; // open for steps 200-399, 600-799, ...
        for (int step = 1; step <= 1500; ++step) {
            // For step 200 the remainder is 200 and a batch opens; for step 400 it is 0 and the
            // batch closes. Steps 400 to 599 then run unbatched, so both ways of telling the view
            // are exercised.
            if (step % 400 == 200) {
                batch.emplace(outline);
            } else if (step % 400 == 0) {
                batch.reset();
            }
            const auto count = static_cast<std::uint32_t>(outline.count());
            // Gives a number from 1 to count. With a count of 0 the remainder would be undefined,
            // which is why the branches below call it only after the test for an empty outline has
            // been passed.
            const auto any = [&] { return static_cast<Outline::Index>(1 + random() % count); };
            // Out of 100 draws, about 15 add a top item, 45 add a child, 15 expand, 10 collapse
            // and 15 select. Additions outweigh the rest, so the tree grows between clearings.
            const auto action = random() % 100;
            // Step 500 clears outside a batch, while step 1000 clears just after a batch has
            // opened, so clearing is tried in both situations.
            if (step % 500 == 0) {
                outline.clear();
            } else if (action < 15 || count == 0) {
                // The byte 0xE9 is an accented letter in Windows-1252, which sends the text
                // through the code page conversion. The space after it ends the hex escape.
                outline.add("top \xe9 " + std::to_string(step));
            } else if (action < 60) {
                outline.addChild(any(), "child " + std::to_string(step));
            } else if (action < 75) {
                outline.expand(any());
            } else if (action < 85) {
                outline.collapse(any());
            } else {
                outline.setSelected(any());
            }
            if (step % 100 == 0) {
                QApplication::processEvents(); // let the view lay out and paint
            }
        }
        // Step 1400 opened a batch that would next be closed at step 1600, beyond the end of the
        // loop. It is closed here so that the view hears of the remaining changes.
        batch.reset();
        QApplication::processEvents();
        // The view shows exactly what the outline holds; a childless item shows no expansion.
        for (Outline::Index i = 1; i <= outline.count(); ++i) {
            const QModelIndex index = view.adapter().modelIndexAt(i);
            QCOMPARE(view.isExpanded(index), outline.expanded(i) && outline.hasChildren(i));
            QCOMPARE(index.data().toString().toStdString(),
                     win16::cp1252ToUnicode(outline.text(i)).toStdString());
        }
        QCOMPARE(view.currentIndex(), view.adapter().modelIndexAt(outline.selected()));
    }

    void batchShowsARunOfAddsAsOneInsertion() {
        OutlineView view;
        Outline& outline = view.outline();
        OutlineModelAdapter& adapter = view.adapter();
        QAbstractItemModelTester tester(&adapter,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Counts the insertions the adapter announces, which is how the test tells one signal for
        // a run of adds from a signal for each add.
        QSignalSpy inserted(&adapter, &QAbstractItemModel::rowsInserted);
        {
            // The block bounds the batch: its destructor ends it at the closing brace, and the
            // checks after the brace see the finished model.
            Outline::BatchUpdate batch(outline);
            for (int i = 0; i < 1000; ++i) {
                outline.add("top");
            }
            // The first add selected item 1, which views hear of when the batch ends.
            QCOMPARE(adapter.rowCount(), 0);
            QVERIFY(!view.currentIndex().isValid());
            // The parent changes from the root to item 500, so the adapter first announces the
            // thousand waiting top rows as one insertion. This child then begins a new run that
            // waits in turn.
            outline.addChild(500, "child");
            QCOMPARE(adapter.rowCount(), 1000); // a run ends where an add goes elsewhere
            outline.addChild(500, "child");
            outline.addChild(500, "child");
            // The outline already holds three children here, but the model must go on answering as
            // if there were none until it announces them. Telling a view of rows before their
            // insertion signal would break the model's contract.
            QCOMPARE(adapter.rowCount(adapter.modelIndexAt(500)), 0);
            QVERIFY(!adapter.hasChildren(adapter.modelIndexAt(500)));
        }
        QCOMPARE(adapter.rowCount(adapter.modelIndexAt(500)), 3);
        QCOMPARE(inserted.size(), 2); // rows 1-1000; the three children
        // The arguments of rowsInserted are parent, first row and last row, counted from 0. A
        // thousand rows therefore read 0 to 999, and the last of three children is row 2.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 999);
        QCOMPARE(inserted.at(1).at(2).toInt(), 2);
        QCOMPARE(view.currentIndex(), adapter.modelIndexAt(1));
        // Outside a batch every add is told by itself.
        outline.add("last");
        QCOMPARE(adapter.rowCount(), 1001);
    }

    void currentRowFollowsTheOutlineSelection() {
        Fixture f;
        QCOMPARE(f.currentRowIndex(), 1); // the first item, from the first add
        // C is opened first so that item 6, its child C2, is a row on show when it is selected.
        f.outline.expand(3);
        f.outline.setSelected(6);
        QCOMPARE(f.view.currentIndex(), f.at(6));
        QCOMPARE(f.view.selectionModel()->selectedRows(), QModelIndexList{f.at(6)});
        // Clearing leaves no current row at all. The next add then selects item 1 again, just as
        // the first add to a new outline does.
        f.outline.clear();
        QVERIFY(!f.view.currentIndex().isValid());
        f.outline.add("again");
        QCOMPARE(f.view.currentIndex(), f.at(1));
    }

    // Find and Refresh refill the outline in one batch: the rows on view stay on view where
    // the selected row is among them, for a view hidden meanwhile too, once it is shown.
    void refillKeepsTheScrollPosition_data() {
        QTest::addColumn<bool>("hiddenMeanwhile");
        QTest::newRow("shown") << false;
        QTest::newRow("hidden while refilled") << true;
    }
    void refillKeepsTheScrollPosition() {
        QFETCH(bool, hiddenMeanwhile);
        OutlineView view;
        Outline& outline = view.outline();
        view.resize(300, 200);
        const auto fill = [&outline] {
            const Outline::BatchUpdate batch(outline);
            outline.clear();
            for (int i = 1; i <= 1000; ++i) {
                outline.add("row " + std::to_string(i));
            }
            outline.setSelected(500);
        };
        fill();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int kept = 495; // scrolled by rows: row 500 on view, not at the top
        view.verticalScrollBar()->setValue(kept);
        if (hiddenMeanwhile) {
            view.hide();
        }
        fill();
        if (hiddenMeanwhile) {
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
        }
        QApplication::processEvents();
        QCOMPARE(view.verticalScrollBar()->value(), kept);
        QCOMPARE(view.currentIndex(), view.adapter().modelIndexAt(500));
        QVERIFY(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
    }

    // The scroll bar on screen is the one the outline's rows make, whether or not opening an
    // entry moved its slider (thousands of rows below a slider at its shortest do not).
    void scrollBarShowsTheRowsThereAre_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("children");
        QTest::newRow("a short list grows") << 20 << 20;
        QTest::newRow("a long list grows") << 30000 << 10000;
        QTest::newRow("no scroll bar, then one") << 2 << 100;
    }
    void scrollBarShowsTheRowsThereAre() {
        QFETCH(int, rows);
        QFETCH(int, children);
        QWidget window;
        window.resize(300, 200);
        auto* view = new OutlineView(&window);
        view->setGeometry(0, 0, 300, 200);
        Outline& outline = view->outline();
        {
            const Outline::BatchUpdate batch(outline);
            for (int i = 0; i < rows; ++i) {
                outline.add("row");
            }
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        QApplication::processEvents();
        {
            // As Children opens the first entry.
            const Outline::BatchUpdate batch(outline);
            for (int i = 0; i < children; ++i) {
                outline.addChild(1, "child");
            }
            outline.expand(1);
        }
        QApplication::processEvents();
        QApplication::processEvents();
        QScrollBar* bar = view->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), rows + children - view->viewport()->height() / 16);
        const QRect onWindow(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        const QImage shown = window.screen()
                                 ->grabWindow(window.winId(), onWindow.x(), onWindow.y(),
                                              onWindow.width(), onWindow.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, drawn);
    }

    void outlineSelectionFollowsTheCurrentRow() {
        Fixture f;
        f.outline.expand(3);
        f.layOut();
        // With C open, D's row stands below those of C1 and C2. The three key presses that follow
        // walk from 7 to 6, then to 4, then to 3.
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.textPoint(7));
        QCOMPARE(f.outline.selected(), 7);
        QTest::keyClick(&f.view, Qt::Key_Up);
        QCOMPARE(f.outline.selected(), 6);
        QTest::keyClick(&f.view, Qt::Key_Up);
        QTest::keyClick(&f.view, Qt::Key_Up); // C1 is collapsed: C1a is not a row
        QCOMPARE(f.outline.selected(), 3);
        // A current row set from code must reach the outline as a click or a key does.
        f.view.setCurrentIndex(f.at(8));
        QCOMPARE(f.outline.selected(), 8);
    }

    void selectionIsNeverEmpty_data() {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("click on empty space") << "empty";
        QTest::newRow("ctrl+click on the selected row") << "ctrl-click";
        QTest::newRow("ctrl+space") << "ctrl-space";
        QTest::newRow("program clears the selection") << "clearSelection";
    }
    void selectionIsNeverEmpty() {
        QFETCH(QString, gesture);
        Fixture f;
        f.outline.setSelected(2);
        f.layOut();
        if (gesture == "empty") {
            // Rows are 16 pixels high and start at the top, so a height of 190 would fall in the
            // twelfth row, below the last row of the unexpanded sample.
            QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, QPoint(150, 190));
        } else if (gesture == "ctrl-click") {
            // In Qt's single selection mode a click with Control on the selected row would
            // normally deselect it.
            QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                              f.textPoint(2));
        } else if (gesture == "ctrl-space") {
            QTest::keyClick(&f.view, Qt::Key_Space, Qt::ControlModifier);
        } else {
            // This empties Qt's selection but leaves its current index alone, so the two could
            // drift apart here.
            f.view.clearSelection();
        }
        // Both sides are checked, since Qt keeps the selection apart from the current index: the
        // outline still names item 2, and row 2 is still the one highlighted.
        QCOMPARE(f.outline.selected(), 2);
        QCOMPARE(f.view.selectionModel()->selectedRows(), QModelIndexList{f.at(2)});
    }

    void doubleClickRunsTheHandlerThenToggles_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("expandedFirst");
        QTest::addColumn<bool>("onTheBox");
        QTest::addColumn<bool>("expandedAfter");
        QTest::newRow("collapsed entry with children expands") << 3 << false << false << true;
        QTest::newRow("expanded entry collapses") << 3 << true << false << false;
        QTest::newRow("childless entry is flagged expanded") << 2 << false << false << true;
        // The first press on the box toggles it as a click does; the double-click then
        // runs the handler and toggles once more.
        QTest::newRow("on the box of a collapsed entry") << 3 << false << true << false;
    }
    void doubleClickRunsTheHandlerThenToggles() {
        QFETCH(int, entry);
        QFETCH(bool, expandedFirst);
        QFETCH(bool, onTheBox);
        QFETCH(bool, expandedAfter);
        Fixture f;
        if (expandedFirst) {
            f.outline.expand(entry);
        }
        f.layOut();
        std::vector<std::pair<Outline::Index, bool>> calls; // selected, and its flag
        // The handler reads the outline while the double-click is being handled, so what it
        // records is the selection as the program's own handler would find it.
        f.view.onDoubleClick([&] {
            calls.emplace_back(f.outline.selected(), f.outline.expanded(f.outline.selected()));
        });
        doubleClick(f.view, onTheBox ? f.boxPoint(entry) : f.textPoint(entry));
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(calls.front().first, entry); // the row under the mouse, made current first
        QCOMPARE(f.outline.selected(), entry);
        QCOMPARE(f.outline.expanded(entry), expandedAfter);
        // The outline keeps its flag even for an entry without children, but the view can show an
        // expansion only where there are rows. For entry 2 the flag ends true while the view
        // answers false.
        QCOMPARE(f.view.isExpanded(f.at(entry)), expandedAfter && f.outline.hasChildren(entry));
    }

    void doubleClickToggleIsTheOutlineCollapse() {
        Fixture f;
        f.outline.expand(3);
        f.outline.expand(4);
        f.layOut();
        // QTreeView on its own would remember that C1 was open inside the collapsed C. The flags
        // of both entries going down shows that the toggle goes through the outline, whose
        // collapse reaches the entries below as well.
        doubleClick(f.view, f.textPoint(3));
        QVERIFY(!f.outline.expanded(3));
        QVERIFY(!f.outline.expanded(4)); // the grandchild's parent went with it
        QVERIFY(!f.view.isExpanded(f.at(4)));
    }

    void doubleClickOnAnEmptyOutlineFillsItWithoutToggling() {
        OutlineView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int calls = 0;
        // The handler itself fills the outline, so an item is selected by the time it returns
        // although none was when the mouse went down. The toggle must go by the state before the
        // handler.
        view.onDoubleClick([&] {
            ++calls;
            testing::buildSampleOutline(view.outline()); // as Find does
        });
        doubleClick(view, QPoint(100, 100));
        QCOMPARE(calls, 1);
        QCOMPARE(view.outline().selected(), 1);
        // A toggle would show here even if item 1 had no children, because a childless entry takes
        // the expanded flag too.
        QVERIFY(!view.outline().expanded(1));
    }

    void handlerErrorIsShownAndNothingIsToggled() {
        Fixture f;
        f.layOut();
        // In place before the handlers throw, so that both message boxes are caught and their
        // texts kept in the order shown.
        testing::BoxWatcher watcher;
        f.view.onDoubleClick([] { throw vcl::OutlineError(); });
        f.view.onKeyPress([](char) { throw vcl::RangeError(); });
        // Qt does not support exceptions passing out through its event delivery, so the view has
        // to catch them and turn each into a box. The double-click gives the first box and Return
        // the second.
        doubleClick(f.view, f.textPoint(3));
        QTest::keyClick(&f.view, Qt::Key_Return);
        QVERIFY(!f.outline.expanded(3));
        QCOMPARE(watcher.boxes().size(), 2u);
        QCOMPARE(watcher.boxes()[0].text, QStringLiteral("Invalid outline index."));
        QCOMPARE(watcher.boxes()[1].text, QStringLiteral("Range check error."));
    }

    void enterCallsTheHandlerThenToggles() {
        Fixture f;
        f.outline.setSelected(3);
        std::vector<std::pair<int, bool>> calls; // code, and the selected item's flag
        // The flag is read inside the handler, before the toggle. The first press records false
        // and leaves the entry expanded; the second records true and leaves it collapsed.
        f.view.onKeyPress([&](char code) { calls.emplace_back(code, f.outline.expanded(3)); });
        QTest::keyClick(&f.view, Qt::Key_Return);
        QCOMPARE(calls, (std::vector<std::pair<int, bool>>{{13, false}}));
        QVERIFY(f.outline.expanded(3));
        // The keypad's Enter is a different Qt key from Return, yet the handler must get the same
        // character, 13.
        QTest::keyClick(&f.view, Qt::Key_Enter);
        QCOMPARE(calls.size(), 2u);
        QCOMPARE(calls.back(), std::make_pair(13, true));
        QVERIFY(!f.outline.expanded(3));
    }

    void spaceCallsTheHandlerAndTogglesNothing() {
        Fixture f;
        f.outline.setSelected(3);
        std::vector<int> codes;
        // Stored as int, so the character for the space bar compares directly with its code, 32.
        f.view.onKeyPress([&](char code) { codes.push_back(code); });
        QTest::keyClick(&f.view, Qt::Key_Space);
        QCOMPARE(codes, std::vector<int>{32});
        QVERIFY(!f.outline.expanded(3));
        QCOMPARE(f.outline.selected(), 3);
        QTest::keyClick(&f.view, Qt::Key_Down); // no character: the handler is not called
        QCOMPARE(codes.size(), 1u);
    }

    // The view shows and types texts in the code page its window gives it (the main window
    // gives the installed backend's); Windows-1252 until then.
    void textsFollowTheConverterTheWindowGives() {
        Fixture f;
        const Outline::Index item = f.outline.addChild(1, "Caf\xE9");
        f.layOut();
        std::vector<int> codes;
        f.view.onKeyPress([&](char code) { codes.push_back(static_cast<unsigned char>(code)); });
        QCOMPARE(f.at(item).data().toString(), QString::fromUtf8("Café"));
        const auto typeEAcute = [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
            QApplication::sendEvent(&f.view, &press);
        };
        typeEAcute();
        QCOMPARE(codes, std::vector<int>{0xE9});
        const OutlineModelAdapter::TextConverter utf8{
            [](std::string_view bytes) { return win16::toUnicode(bytes, win16::CodePage::Utf8); },
            [](const QString& text) { return win16::fromUnicode(text, win16::CodePage::Utf8); }};
        f.view.adapter().setTextConverter(utf8);
        QCOMPARE(f.at(item).data().toString(), QString::fromUtf8("Caf\uFFFD"));
        typeEAcute();
        QCOMPARE(codes, std::vector<int>{0xE9}); // two bytes in UTF-8: no character code
    }

    void keyboardExpandAndCollapseGoThroughTheOutline() {
        Fixture f;
        f.outline.setSelected(3);
        // Plus, Minus, Right and Left are keys that QTreeView handles by itself. Reading the
        // outline's flags after them shows that the view's own expanding and collapsing is passed
        // on to the outline.
        QTest::keyClick(&f.view, Qt::Key_Plus);
        QVERIFY(f.outline.expanded(3));
        QTest::keyClick(&f.view, Qt::Key_Down); // to C1
        QTest::keyClick(&f.view, Qt::Key_Right);
        QVERIFY(f.outline.expanded(4));
        QTest::keyClick(&f.view, Qt::Key_Up); // back to C
        QTest::keyClick(&f.view, Qt::Key_Minus);
        QVERIFY(!f.outline.expanded(3));
        QVERIFY(!f.outline.expanded(4)); // collapsed with its parent
        // C is collapsed at this point, so Right opens it and does not move into it. C1 lost its
        // flag with the collapse before and comes back closed.
        QTest::keyClick(&f.view, Qt::Key_Right);
        QVERIFY(f.outline.expanded(3));
        QVERIFY(!f.view.isExpanded(f.at(4))); // shown collapsed
        // C is still the current row and is expanded, so Left closes it and does not look for a
        // parent.
        QTest::keyClick(&f.view, Qt::Key_Left);
        QVERIFY(!f.outline.expanded(3));
    }

    // `*` opens the current entry and every entry below it. C2 has no rows when it is
    // pressed; once collapsed with C and given rows, it must still show collapsed.
    void starOpensEverythingBelowAndLeavesNoMarkOnRowlessEntries() {
        Fixture f;
        f.outline.setSelected(3);
        f.layOut();
        QTest::keyClick(&f.view, Qt::Key_Asterisk, {}, 0);
        QVERIFY(f.outline.expanded(3));
        QVERIFY(f.outline.expanded(4));
        QVERIFY(f.view.isExpanded(f.at(3)));
        QVERIFY(f.view.isExpanded(f.at(4)));
        f.layOut();
        QVERIFY(f.view.visualRect(f.at(5)).isValid()); // C1a is a row on show
        // Collapsing C takes the flags of the entries below with it, C2's included, so the
        // children C2 gets next must not appear by themselves.
        f.outline.collapse(3);
        // The new child comes right after C2 and takes number 7, which moves D from 7 to 8.
        f.outline.addChild(6, "C2a");
        f.layOut();
        QCOMPARE(f.view.isExpanded(f.at(6)), f.outline.expanded(6));
        QVERIFY(!f.view.isExpanded(f.at(6)));
        // Opening C brings C2 back on show, so a leftover expansion mark on C2 would now reveal
        // C2a.
        f.outline.expand(3);
        f.layOut();
        // Qt answers with an invalid rectangle for an index that is not on show, which makes this
        // a test of visibility.
        QVERIFY(!f.view.visualRect(f.at(7)).isValid()); // C2a stays hidden under C2
    }

    void boxClickCollapseMovesTheSelectionUp() {
        Fixture f;
        f.outline.expand(3);
        f.outline.expand(4);
        // C1a is two levels below C, so the collapse hides the selected row and the selection has
        // to move to the entry that was collapsed.
        f.outline.setSelected(5);
        f.layOut();
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.boxPoint(3));
        QVERIFY(!f.outline.expanded(3));
        QVERIFY(!f.outline.expanded(4));
        QCOMPARE(f.outline.selected(), 3);
        QCOMPARE(f.view.currentIndex(), f.at(3));
        // Opening C again shows C1 without its children, because the first click took C1's flag as
        // well.
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.boxPoint(3));
        QVERIFY(f.outline.expanded(3));
        QVERIFY(!f.view.isExpanded(f.at(4)));
    }

    void clickOnTheBoxMakesTheRowCurrentAndToggles() {
        Fixture f;
        f.outline.setSelected(7);
        f.layOut();
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.boxPoint(3));
        QCOMPARE(f.outline.selected(), 3);
        QVERIFY(f.outline.expanded(3));
        // Item 2 has no children, so this point lies in the column where a box would be. The click
        // selects the row but sets no flag, unlike a double-click on the same row's text.
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.boxPoint(2)); // no box
        QCOMPARE(f.outline.selected(), 2);
        QVERIFY(!f.outline.expanded(2));
    }

    void viewFollowsTheOutlineExpansion() {
        Fixture f;
        f.outline.expand(2); // no children yet
        // B1 becomes item 3, so C moves to 4 and C1 to 5. The calls further down use these new
        // numbers.
        f.outline.addChild(2, "B1");
        f.layOut();
        QVERIFY(f.view.isExpanded(f.at(2)));
        QVERIFY(f.view.visualRect(f.at(3)).isValid()); // B1 is a row on show
        // C and C1 are opened and then C alone is collapsed; the view must close both, as the
        // outline does.
        f.outline.expand(4);
        f.outline.expand(5);
        f.outline.collapse(4);
        QVERIFY(!f.view.isExpanded(f.at(4)));
        QVERIFY(!f.view.isExpanded(f.at(5)));
    }

    // As Children does it: walked in a batch, then expanded; or expanded while childless,
    // then given children (a later Children on an entry that had none).
    void entryOpensWhenItsFirstRowsCome_data() {
        QTest::addColumn<bool>("expandedFirst");
        QTest::addColumn<bool>("inBatch");
        QTest::addColumn<bool>("openAfter");
        QTest::newRow("expanded while childless, rows in a batch") << true << true << true;
        QTest::newRow("expanded while childless, rows one by one") << true << false << true;
        QTest::newRow("collapsed while childless, rows in a batch") << false << true << false;
    }
    void entryOpensWhenItsFirstRowsCome() {
        QFETCH(bool, expandedFirst);
        QFETCH(bool, inBatch);
        QFETCH(bool, openAfter);
        Fixture f;
        if (expandedFirst) {
            f.outline.expand(2);
            f.outline.collapse(1); // a childless entry collapsed: nothing changes
        }
        f.layOut();
        {
            // Left empty, the optional holds no batch and the two adds are told one by one.
            // Otherwise the end of the block closes the batch, before the layout that follows.
            std::optional<Outline::BatchUpdate> batch;
            if (inBatch) {
                batch.emplace(f.outline);
            }
            f.outline.addChild(2, "B1");
            f.outline.addChild(2, "B2");
        }
        f.layOut();
        // Gaining children does not change the outline's flag. It decides whether the view opens
        // the entry when its first rows arrive.
        QCOMPARE(f.outline.expanded(2), expandedFirst);
        QCOMPARE(f.view.isExpanded(f.at(2)), openAfter);
        // B1 is item 3 and B2 is item 4. The rectangle is valid exactly when B is shown open,
        // since its children are hidden otherwise.
        QCOMPARE(f.view.visualRect(f.at(4)).isValid(), openAfter); // B2 is a row on show
    }

    // A tree view asks nothing more about an item that says it has no rows.
    void onlyChildlessItemsSayTheyHaveNoRows() {
        Fixture f;
        const auto never = [&](Outline::Index index) {
            return (f.at(index).flags() & Qt::ItemNeverHasChildren) != 0;
        };
        QVERIFY(never(1) && never(5) && never(6));
        QVERIFY(!never(3) && !never(4));
        // The flag has to disappear with the first child; a view that still saw it would not ask
        // for the new row.
        f.outline.addChild(1, "A1");
        QVERIFY(!never(1));
        // Dropping the flag must leave the item's other flags in place.
        QVERIFY(f.at(1).flags() & Qt::ItemIsSelectable);
    }

    // The view's own drawing of a row is the style's, pixel for pixel: selected and not,
    // with the focus, texts with accents, a tab, and one too long for the row.
    void rowsAreDrawnAsTheStyleDrawsThem() {
        OutlineView view;
        view.resize(300, 200);
        for (const char* text : {"Program Manager", "{ ClassName: Edit }",
                                 "Caf\xe9 \x80 r\xe9sum\xe9", "", "Ln 1\tCol 1", "line\nbreak",
                                 "A title far too long to be shown whole in a row of this view"}) {
            view.outline().add(text);
        }
        // The child takes number 3, after its parent at 2, and pushes the later texts down by one.
        view.outline().addChild(2, "child");
        view.outline().expand(2);
        view.show();
        view.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStyledItemDelegate styled;
        // Item 1 is a top-level row and item 3 is the indented child, so the selected row is
        // compared at both depths.
        for (const Outline::Index selected : {1, 3}) {
            view.outline().setSelected(selected);
            QApplication::processEvents();
            const QImage own = view.viewport()->grab().toImage();
            // A view does not own its delegate, so the original survives being replaced and can be
            // put back before the next round. The local one is likewise not deleted by the view.
            QAbstractItemDelegate* const delegate = view.itemDelegate();
            view.setItemDelegate(&styled);
            const QImage style = view.viewport()->grab().toImage();
            view.setItemDelegate(delegate);
            QCOMPARE(own, style);
        }
    }

    void rowsAreSixteenPixelsHigh() {
        Fixture f;
        QFont big = f.view.font();
        // A larger font might make a row taller; the height has to stay 16 whatever the text would
        // ask for.
        big.setPixelSize(13);
        f.view.setFont(big);
        f.layOut();
        QCOMPARE(f.view.visualRect(f.at(1)).height(), 16);
        // The distance between two neighbouring tops shows that there is no gap between the rows,
        // which their height alone would not tell.
        QCOMPARE(f.view.visualRect(f.at(2)).top() - f.view.visualRect(f.at(1)).top(), 16);
        QCOMPARE(f.view.iconSize(), QSize(16, 16));
        QVERIFY(f.view.isHeaderHidden());
        QCOMPARE(f.view.selectionMode(), QAbstractItemView::SingleSelection);
    }

    void picturesAreChosenByState() {
        Fixture f;
        OutlineModelAdapter& adapter = f.view.adapter();
        const QImage leaf = pictureImage(f.at(1).data(Qt::DecorationRole));
        const QImage closed = pictureImage(f.at(3).data(Qt::DecorationRole));
        f.outline.expand(3);
        const QImage open = pictureImage(f.at(3).data(Qt::DecorationRole));
        // If two of the pictures were alike, the equality checks below could pass with the wrong
        // one.
        QVERIFY(leaf != closed && closed != open && open != leaf);
        QCOMPARE(pictureImage(f.at(4).data(Qt::DecorationRole)), closed);
        // This sets the flag on an entry without children. The picture depends on having children
        // first and on the flag second.
        f.outline.expand(5); // expanded without children: still a leaf
        QCOMPARE(pictureImage(f.at(5).data(Qt::DecorationRole)), leaf);
        QCOMPARE(adapter.pictureOf(f.outline.itemAt(5)), OutlinePicture::Kind::Leaf);
        QCOMPARE(adapter.pictureOf(f.outline.itemAt(3)), OutlinePicture::Kind::Open);
        QCOMPARE(adapter.pictureOf(f.outline.itemAt(4)), OutlinePicture::Kind::Closed);
        // Item 1 was not expanded, so its first child turns it from a leaf into a closed folder.
        // It keeps its number because the child is placed after it.
        f.outline.addChild(1, "A1");
        QCOMPARE(adapter.pictureOf(f.outline.itemAt(1)), OutlinePicture::Kind::Closed);
    }

    void picturesAreDrawnAtThePixelRatio() {
        const QIcon icon = OutlinePicture::icon(OutlinePicture::Kind::Open);
        // A logical size of 16 at a ratio of 2.0 makes 32 device pixels a side.
        const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(sharp.size(), QSize(32, 32));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QImage drawn = sharp.toImage();
        drawn.setDevicePixelRatio(1.0);
        // Drawn at 32 x 32, not blown up from 16 x 16: the slanted edge of the open
        // folder is smoother.
        QCOMPARE(drawn, icon.pixmap(QSize(32, 32)).toImage());
        // Scaling without smoothing simply doubles the pixels, which is what an icon drawn once at
        // 16 x 16 would look like.
        const QImage blownUp = icon.pixmap(QSize(16, 16)).toImage().scaled(32, 32);
        // Images in different formats compare as unequal whatever they show. Bringing both to one
        // format first leaves the pixels as the reason for the difference.
        QVERIFY(drawn.convertToFormat(blownUp.format()) != blownUp);
    }

    void textsAreConvertedFromWindows1252() {
        OutlineView view;
        // The byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so it
        // tells the two conversions apart.
        view.outline().add("Caf\xe9 \x80");
        const QModelIndex index = view.adapter().modelIndexAt(1);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), QStringLiteral("Caf\u00e9 \u20ac"));
        QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Caf\u00e9 \u20ac"));
    }

    void treeLinesAndBoxesAreDrawn() {
        Fixture f;
        f.outline.expand(3);
        f.layOut();
        const QImage image = f.view.viewport()->grab().toImage();
        const QRgb ink = f.view.palette().color(QPalette::Dark).rgb();
        // Counts the pixels that have exactly the line colour. The bottom and right of a QRect are
        // inclusive, hence the loops run up to and including them.
        const auto inkIn = [&](QRect area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    n += image.pixel(x, y) == ink ? 1 : 0;
                }
            }
            return n;
        };
        const QRect rowB = f.view.visualRect(f.at(2));
        const QRect rowC1 = f.view.visualRect(f.at(4));
        // B: a dotted line through its column, across to the text, no box.
        const QRect branchB(0, rowB.top(), rowB.left(), rowB.height());
        QVERIFY(inkIn(branchB) >= 8);
        // The corners checked below, 4 pixels either way from the centre, make a box 9 pixels wide
        // with an outline of 32 pixels. A box drawn for B would therefore exceed this limit.
        QVERIFY(inkIn(branchB) <= 16);
        // C1: its parent's line continues to D in the first column, its own in the second.
        QVERIFY(inkIn(QRect(0, rowC1.top(), f.view.indentation(), rowC1.height())) >= 7);
        // C has a box: a square of ink around the centre of its column.
        const QPoint box = f.boxPoint(3);
        QCOMPARE(image.pixel(box + QPoint(-4, -4)), ink);
        QCOMPARE(image.pixel(box + QPoint(4, 4)), ink);
        // The column's dotted line passes through this x, and the point lies just under the box's
        // top edge at -4. It must be blank, so the line may not run through the box.
        QVERIFY(image.pixel(box + QPoint(0, -3)) != ink); // inside the box: no dot
    }

    void accessibleTreeTellsTextsAndExpansion() {
        Fixture f;
        f.outline.expand(3);
        f.layOut();
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&f.view);
        QVERIFY(tree != nullptr);
        QStringList names;
        bool cExpanded = false;
        // The rows come as one flat list of children, not nested by depth, so a single loop finds
        // C1 beside its parent.
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface* child = tree->child(i);
            names << child->text(QAccessible::Name);
            if (child->text(QAccessible::Name) == "C") {
                cExpanded = child->state().expanded;
            }
        }
        // On failure the message lists the names that were found.
        QVERIFY2(names.contains("C1") && names.contains("E"), qPrintable(names.join(',')));
        QVERIFY(cExpanded);
    }
};

// Supplies main with a QApplication, which the widgets need. The class is declared in a source
// file, so the moc output with its meta-object code is included after it.
QTEST_MAIN(TestOutlineView)
#include "test_outline_view.moc"
