// The window list on plain outline models, with no widgets: entry texts and filters, the
// handle test, Find, Children, Collapse, the double-click, and the listing.

#include "support/CountingDesktop.h"
#include "support/FactsDesktop.h"
#include "support/ScopedDesktop.h"
#include "vcl/Exception.h"
#include "vcl/Outline.h"
#include "winlist/BlockOutput.h"
#include "winlist/EntryText.h"
#include "winlist/FactListing.h"
#include "winlist/TreeListing.h"
#include "winlist/WindowList.h"
#include "winlist/WindowSearch.h"

#include <QTemporaryFile>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing::CountingDesktop;
using testing::TestWindow;

// Runs a WindowList over two plain outline models, entry texts in one and decimal handles in the
// other, against a scripted desktop of nested TestWindow records. The fixture builds a fresh list
// and installs a five-window desktop before each test row; a test may swap that desktop, then
// calls find to fill the outlines and select, children, collapse, refresh or searchNext to work on
// the selected entry. Results are read back as a text listing, as outline indices and as the
// desktop's own counts of queries and walks. Outline indices start at 1 and shift as entries open,
// so the order of calls inside a test decides which window an index means.
Q_DECLARE_METATYPE(std::vector<TestWindow>)

namespace {

// Five top-level windows; the third has two children, the fourth one.
std::vector<TestWindow> fiveWindows() {
    // Tests address these windows by position as well as by handle: after find, entry 3 is Notepad
    // and entry 4 Cardfile, and once Notepad is open its children are 4 and 5 and Cardfile is 6.
    // Edit and MDIClient have no title, so their entries show the class name instead. Adding,
    // removing or reordering a window here changes the indices used throughout the tests.
    return {{101, "Shell", "Program Manager", {}},
            {102, "Clock", "Clock", {}},
            {103,
             "Notepad",
             "Untitled - Notepad",
             {{131, "Edit", "", {}}, {132, "Static", "Ln 1", {}}}},
            {104, "Cardfile", "Cardfile", {{141, "MDIClient", "", {}}}},
            {105, "Write", "Write", {}}};
}

// Top-level windows 1..count of class W, titled "W1", "W2", ...
std::vector<TestWindow> numberedWindows(int count) {
    std::vector<TestWindow> windows;
    // Handles start at 1, so that while nothing is opened the entry index, the handle and the
    // number in the title are the same. The range tests rely on this to pick a window by its
    // index.
    for (int h = 1; h <= count; ++h) {
        std::string title = "W";
        title += std::to_string(h); // not "W" + ...: GCC 12 -O2 warns wrongly (-Wrestrict)
        windows.push_back({static_cast<win16::HWND>(h), "W", std::move(title), {}});
    }
    return windows;
}

// The same desktop behind a backend that walks the whole tree at once, as a live one does
// (walkDesktop): each top-level window, then every window below it, each before its
// children, with its depth.
class WholeWalkDesktop : public CountingDesktop {
public:
    // The walk needs its own copy of the tree. It is filled here only, and nothing in this class
    // changes it later, so walkDesktop reports the windows as they were at construction.
    explicit WholeWalkDesktop(const std::vector<TestWindow>& windows)
        : CountingDesktop(windows), windows_(windows) {}

    std::optional<std::vector<win16::WalkedWindow>> walkDesktop() override {
        std::vector<win16::WalkedWindow> walked;
        // A std::function, because the lambda calls itself by name to go down a level. A window is
        // pushed before its children, so a frame 1 holding pane 2, which holds button 3, gives
        // (1,0), (2,1), (3,2). No filter is applied here: windows that the listing must hide are
        // reported too, and leaving them out is up to the code under test.
        const std::function<void(const TestWindow&, int)> add = [&](const TestWindow& window,
                                                                    int depth) {
            walked.push_back({window.handle, depth});
            for (const TestWindow& child : window.children) {
                add(child, depth + 1);
            }
        };
        for (const TestWindow& top : windows_) {
            add(top, 0);
        }
        // Counted so that a test can tell that the listing came from this walk and not from walks
        // of single windows.
        ++wholeWalks_;
        return walked;
    }
    int wholeWalks() const { return wholeWalks_; }

private:
    std::vector<TestWindow> windows_;
    int wholeWalks_ = 0;
};

// What `--list` writes of the installed desktop.
std::string desktopListing(const winlist::ListingOptions& options) {
    QTemporaryFile file;
    // The file must be open before handle() gives a usable descriptor. On failure the returned
    // sentence matches no expected listing, so the comparing test fails and shows the reason.
    if (!file.open()) {
        return "no file to list into";
    }
    winlist::BlockOutput out(file.handle());
    winlist::listDesktop(out, options);
    // The output is finished before the file is read, so that nothing is still held back in a
    // block. The seek then puts reading at the first byte, wherever the writing left the position.
    out.finish();
    file.seek(0);
    return file.readAll().toStdString();
}

std::string asText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        // The last line gets its newline too, so a comparison also checks how a listing ends. No
        // lines at all give an empty text.
        text += line + '\n';
    }
    return text;
}

} // namespace

// The fixture object lives through the whole run, so init and cleanup, not the constructor, give
// each test its clean state. The list works on the two outlines by reference and is declared after
// them, so it would also be destroyed before them.
class TestWinlist : public QObject {
    Q_OBJECT

private:
    vcl::Outline entries_;
    vcl::Outline handles_;
    std::unique_ptr<winlist::WindowList> list_;
    std::optional<testing::ScopedDesktop<CountingDesktop>> desktop_;

    // Replaces the installed desktop. emplace destroys the old ScopedDesktop before it builds the
    // new one, so the two do not overlap, and the walk and query counts belong to the new object.
    // A reference taken from desktop() earlier is dead after this call. The outlines keep their
    // old entries until the next find or refresh.
    void useDesktop(const std::vector<TestWindow>& windows) { desktop_.emplace(windows); }
    // The first star opens the optional, the second the ScopedDesktop. The optional must hold a
    // desktop, which init sees to.
    CountingDesktop& desktop() { return **desktop_; }
    std::string listing() const { return winlist::treeListing(entries_, handles_); }
    // The list finds an entry's window by reading the handle outline at the same index, so the two
    // trees must agree row by row. Level and parent are compared and the texts are not. The counts
    // are compared first, which keeps every index of the loop valid in both outlines; the loop
    // runs from 1 through count inclusive.
    bool treesKeepOneShape() const {
        if (entries_.count() != handles_.count()) {
            return false;
        }
        for (vcl::Outline::Index i = 1; i <= entries_.count(); ++i) {
            if (entries_.level(i) != handles_.level(i) ||
                entries_.parent(i) != handles_.parent(i)) {
                return false;
            }
        }
        return true;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. The outlines
    // are members and still hold the previous row's entries, so they are cleared before a new list
    // is built on them. Nothing is listed yet: the tree stays empty until a test calls find or
    // something that runs it.
    void init() {
        entries_.clear();
        handles_.clear();
        list_ = std::make_unique<winlist::WindowList>(entries_, handles_);
        winlist::setMainWindowList(list_.get());
        useDesktop(fiveWindows());
    }
    void cleanup() {
        // The global pointer is cleared before the list is destroyed, so it does not point at a
        // dead object in between.
        winlist::setMainWindowList(nullptr);
        list_.reset();
        desktop_.reset();
    }

    void entryTextIsTheTitleOrTheClassName_data() {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("entry");
        // Longer than the 128-byte buffer, which holds 127 characters and the terminating zero.
        // The cut applies to the class name alone and not to the finished entry: 13 characters in
        // front, 127 of the name and 2 behind make an entry of 142.
        const QString longText(200, QLatin1Char('x'));
        QTest::newRow("titled") << "Notepad"
                                << "Untitled - Notepad"
                                << "Untitled - Notepad";
        QTest::newRow("untitled Edit") << "Edit"
                                       << ""
                                       << "{ ClassName: Edit }";
        QTest::newRow("title cut by the 128-byte buffer")
            << "Edit" << longText << QString(127, 'x');
        QTest::newRow("class name cut by the 128-byte buffer")
            << longText << ""
            << "{ ClassName: " + QString(127, 'x') + " }";
    }
    void entryTextIsTheTitleOrTheClassName() {
        QFETCH(QString, className);
        QFETCH(QString, title);
        QFETCH(QString, entry);
        useDesktop({{7, className.toStdString(), title.toStdString(), {}}});
        // The text is checked twice, straight from entryText and as find puts it into the outline,
        // so a second cut or change on the way into the tree would show.
        QCOMPARE(QString::fromStdString(winlist::entryText(7)), entry);
        list_->find();
        QCOMPARE(entries_.count(), 1);
        QCOMPARE(QString::fromStdString(entries_.text(1)), entry);
        QCOMPARE(handles_.text(1), std::string("7"));
    }

    // The filters hide untitled system windows only; a title never hides a window.
    void filtersHideUntitledSystemWindowsOnly_data() {
        QTest::addColumn<bool>("child");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("listed");
        // An untitled window is hidden by a class name containing #32 at either level, but by one
        // containing #42 only at top level. Dlg#32x shows that the mark may stand anywhere in the
        // class name. The titled rows carry the same marks in the title, where they must have no
        // effect.
        QTest::newRow("top-level untitled #32770") << false << "#32770"
                                                   << "" << false;
        QTest::newRow("top-level untitled #42") << false << "#42"
                                                << "" << false;
        QTest::newRow("top-level untitled with #32 inside") << false << "Dlg#32x"
                                                            << "" << false;
        QTest::newRow("top-level titled #32 in title") << false << "Dialog"
                                                       << "Error #32770" << true;
        QTest::newRow("top-level titled #42 in title") << false << "Dialog"
                                                       << "Ticket #42" << true;
        QTest::newRow("top-level untitled Edit") << false << "Edit"
                                                 << "" << true;
        QTest::newRow("child untitled #32770") << true << "#32770"
                                               << "" << false;
        QTest::newRow("child untitled #42") << true << "#42"
                                            << "" << true;
        QTest::newRow("child titled #32 in title") << true << "Static"
                                                   << "See #32" << true;
        QTest::newRow("child titled #42 in title") << true << "Static"
                                                   << "Ticket #42" << true;
    }
    void filtersHideUntitledSystemWindowsOnly() {
        QFETCH(bool, child);
        QFETCH(QString, className);
        QFETCH(QString, title);
        QFETCH(bool, listed);
        TestWindow window{9, className.toStdString(), title.toStdString(), {}};
        useDesktop(child ? std::vector<TestWindow>{{1, "Parent", "Parent", {window}}}
                         : std::vector<TestWindow>{window});
        list_->find();
        if (child) {
            list_->children();
        }
        // In the child case the parent has an entry of its own. An untitled child of class #42
        // therefore gives 1 + 1 = 2 entries, and an untitled child of class #32770 gives 1 + 0 =
        // 1.
        const int expected = (child ? 1 : 0) + (listed ? 1 : 0);
        QCOMPARE(entries_.count(), expected);
        QVERIFY(treesKeepOneShape());
    }

    void everyNonZeroHandleIsListed_data() {
        QTest::addColumn<int>("handle");
        // The values lie at both ends of the range and on either side of 32767. From 32768 on, a
        // handle passed through a signed 16-bit value would turn negative and could be dropped or
        // written with a minus sign.
        QTest::newRow("1") << 1;
        QTest::newRow("32767") << 32767;
        QTest::newRow("32768") << 32768;
        QTest::newRow("65535") << 65535;
    }
    void everyNonZeroHandleIsListed() {
        QFETCH(int, handle);
        const auto hwnd = static_cast<win16::HWND>(handle);
        const std::string text = std::to_string(handle);
        useDesktop({{hwnd, "Top", "Top", {}}});
        list_->find();
        QCOMPARE(listing(), asText({"Top\t" + text}));
        // The same handle is now tried as a child, because find and children list windows by
        // separate steps. The parent's handle 1000 differs from every handle in the data, so no
        // window appears twice.
        useDesktop({{1000, "Parent", "Parent", {{hwnd, "Kid", "Kid", {}}}}});
        list_->find();
        list_->children();
        QCOMPARE(listing(), asText({"Parent\t1000", "  Kid\t" + text}));
    }

    void handleZeroIsPassedOverBeforeAnyQuery() {
        useDesktop({});
        desktop().reportHandleZero();
        list_->find();
        QCOMPARE(entries_.count(), 0);
        // No text query at all shows that the zero test comes first. An empty tree alone would not
        // prove it, since the window could have been asked for its title and then dropped.
        QCOMPARE(desktop().textQueries(), 0);
    }

    void handleTextIsPlainDecimal_data() {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("10") << 10 << "10";
        QTest::newRow("40000") << 40000 << "40000";
        QTest::newRow("65535") << 65535 << "65535";
    }
    void handleTextIsPlainDecimal() {
        QFETCH(int, handle);
        QFETCH(QString, text);
        // The result is a string_view, which owns no characters, so the buffer is declared here
        // and stays alive until the last comparison.
        winlist::HandleTextBuffer buffer;
        const std::string_view written =
            winlist::handleText(static_cast<win16::HWND>(handle), buffer);
        QCOMPARE(QString::fromLatin1(written.data(), static_cast<qsizetype>(written.size())), text);
        // The braces refuse a narrowing conversion, so this compiles only while each value of the
        // handle type fits an int.
        QCOMPARE(int{winlist::handleFromText(written)}, handle);
    }

    void handleTextReadsBackInRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("handle"); // -1: range error, -2: not a number
        // Two different errors are kept apart. A text that is a whole number outside 0 to 65535 is
        // a range error, and this includes -1, whose sign is read as part of the number. A text
        // with anything left over after its digits, such as 12x, is a conversion error. Zero reads
        // back without an error, although no window with handle zero is listed.
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("65535") << "65535" << 65535;
        QTest::newRow("65536") << "65536" << -1;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("not a number") << "12x" << -2;
    }
    void handleTextReadsBackInRange() {
        QFETCH(QString, text);
        QFETCH(int, handle);
        if (handle == -1) {
            QVERIFY_THROWS_EXCEPTION(vcl::RangeError, winlist::handleFromText(text.toStdString()));
        } else if (handle == -2) {
            QVERIFY_THROWS_EXCEPTION(vcl::ConvertError,
                                     winlist::handleFromText(text.toStdString()));
        } else {
            QCOMPARE(int{winlist::handleFromText(text.toStdString())}, handle);
        }
    }

    void findListsTopLevelWindowsAndSelectsTheFirst() {
        list_->find();
        QCOMPARE(listing(), asText({"Program Manager\t101", "Clock\t102", "Untitled - Notepad\t103",
                                    "Cardfile\t104", "Write\t105"}));
        QCOMPARE(entries_.selected(), 1);
    }

    void findTwiceGivesTheSameTreeAndForgetsChildren() {
        list_->find();
        const std::string once = listing();
        list_->select(3);
        list_->children();
        // The selection is moved to entry 5, Ln 1, so that its return to 1 is visible. Opening
        // Notepad made 7 entries, and the second find must bring the tree back to the 5 top-level
        // ones.
        list_->select(5);
        list_->find();
        QCOMPARE(listing(), once);
        QCOMPARE(entries_.selected(), 1);
        QVERIFY(treesKeepOneShape());
    }

    void findRunsTheFoundHandlerEveryTime() {
        int found = 0;
        list_->setFoundHandler([&] { ++found; });
        list_->find();
        list_->find();
        QCOMPARE(found, 2);
    }

    void childrenRightAfterFindOpensTheFirstEntry() {
        useDesktop({{1, "A", "A", {{11, "B", "B", {}}}}, {2, "C", "C", {{21, "D", "D", {}}}}});
        list_->find();
        // No select comes before this call: children works on the selected entry, and find left
        // the first one selected. D stays unlisted, since only the selected entry is opened.
        list_->children();
        QCOMPARE(listing(), asText({"A\t1", "  B\t11", "C\t2"}));
        QVERIFY(entries_.expanded(1));
    }

    void indicesShiftAfterChildrenWhileHandlesFollowTheirEntries() {
        list_->find();
        QCOMPARE(entries_.text(4), std::string("Cardfile"));
        list_->select(3);
        list_->children();
        // Notepad's two children go in at 4 and 5, so Cardfile moves from 4 to 6 and the count
        // from 5 to 7. Its handle must move by the same two places in the other outline, or
        // opening entry 6 would walk the wrong window.
        QCOMPARE(entries_.count(), 7);
        QCOMPARE(entries_.text(6), std::string("Cardfile"));
        QCOMPARE(handles_.text(6), std::string("104"));
        QCOMPARE(entries_.text(4), std::string("{ ClassName: Edit }"));
        QCOMPARE(handles_.text(4), std::string("131"));
        QCOMPARE(handles_.text(5), std::string("132"));
        QVERIFY(treesKeepOneShape());
        // The shifted entry still leads to its own window.
        list_->select(6);
        list_->children();
        QCOMPARE(entries_.text(7), std::string("{ ClassName: MDIClient }"));
        QCOMPARE(handles_.text(7), std::string("141"));
    }

    void everyDescendantBecomesADirectChildOfTheEntry() {
        useDesktop({{1,
                     "Frame",
                     "Frame",
                     {{2, "Pane", "Pane", {{3, "Button", "OK", {{4, "Tip", "Tip", {}}}}}},
                      {5, "Bar", "Bar", {}}}}});
        list_->find();
        list_->children();
        // One walk returns the whole subtree, and each window in it is added directly under the
        // entry, in the order of the walk. The window tree's own nesting is lost at this step.
        QCOMPARE(listing(), asText({"Frame\t1", "  Pane\t2", "  OK\t3", "  Tip\t4", "  Bar\t5"}));
        // Deeper levels come only from Children on a child entry.
        list_->select(2);
        list_->children();
        // Opening Pane adds its descendants below it and leaves the copies under Frame where they
        // are. Handles 3 and 4 now stand in the tree twice, so a handle does not identify a single
        // entry.
        QCOMPARE(listing(), asText({"Frame\t1", "  Pane\t2", "    OK\t3", "    Tip\t4", "  OK\t3",
                                    "  Tip\t4", "  Bar\t5"}));
        QVERIFY(treesKeepOneShape());
    }

    void anEntryWithChildrenIsNeverWalkedTwice() {
        list_->find();
        list_->select(3);
        list_->children();
        // Window 133 is added after the first walk and must not appear: once an entry has
        // children, children only expands it. Between the calls the entry is closed and
        // double-clicked, and neither causes a walk. The count therefore stays at 7 and Notepad's
        // walks at 1, and refresh is the way to see the new window.
        desktop().addChild(103, {133, "Button", "New", {}});
        list_->children();
        list_->collapse();
        list_->doubleClick();
        list_->children();
        QCOMPARE(desktop().childWalks(103), 1);
        QCOMPARE(entries_.count(), 7);
        QVERIFY(entries_.expanded(3));
    }

    void aChildlessEntryIsWalkedAnewEachTime() {
        list_->find();
        list_->select(2);
        // Clock has no child windows, so the walk adds nothing, yet the entry is marked as
        // expanded. Being expanded therefore does not mean having children, and code that needs to
        // know must ask for both.
        list_->children();
        QCOMPARE(entries_.count(), 5);
        QVERIFY(entries_.expanded(2)); // expanded, but still without children
        desktop().addChild(102, {121, "Static", "12:00", {}});
        list_->children();
        // The test for a repeated walk is whether the entry has children, not whether it was
        // opened before. The second call walks again and finds the window added in between.
        QCOMPARE(desktop().childWalks(102), 2);
        QCOMPARE(entries_.text(3), std::string("12:00"));
    }

    void aDestroyedWindowsEntryStillOpens() {
        list_->find();
        // The entry keeps its handle after the window is gone. Opening it must raise no error: the
        // walk finds nothing, the count stays 5 and the entry is expanded like that of any
        // childless window.
        desktop().destroyWindow(104);
        list_->select(4);
        list_->children();
        QCOMPARE(entries_.count(), 5);
        QVERIFY(entries_.expanded(4));
    }

    void collapse_data() {
        QTest::addColumn<int>("selectFirst"); // opened by Children before the Collapse
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("thirdExpandedAfter");
        // Entry 3 (Notepad) gets children 4 and 5.
        QTest::newRow("childless top-level entry: nothing") << 3 << 1 << 1 << true;
        QTest::newRow("entry with children: it closes") << 3 << 3 << 3 << false;
        // Entry 5 is Ln 1, which has nothing to close, so collapse goes up to its parent, entry 3.
        // The selection moves along, because it would otherwise stay on a row that is no longer
        // visible. A childless top-level entry has no such parent, so in the first row nothing
        // changes.
        QTest::newRow("childless level-2 entry: its parent closes and is selected")
            << 3 << 5 << 3 << false;
    }
    void collapse() {
        QFETCH(int, selectFirst);
        QFETCH(int, select);
        QFETCH(int, selectedAfter);
        QFETCH(bool, thirdExpandedAfter);
        list_->find();
        list_->select(selectFirst);
        list_->children();
        list_->select(select);
        list_->collapse();
        QCOMPARE(entries_.selected(), selectedAfter);
        QCOMPARE(entries_.expanded(3), thirdExpandedAfter);
        // Closing removes no entries: Notepad's two children are still counted, and later indices
        // do not move back.
        QCOMPARE(entries_.count(), 7);
    }

    void anEntryOpenedAgainShowsItsChildrenCollapsed() {
        useDesktop({{1, "A", "A", {{11, "B", "B", {{111, "C", "C", {}}}}}}});
        list_->find();
        list_->children(); // A: B, C
        list_->select(2);
        // The entries are now A, B, C below B, and the C listed under A. Closing A and opening it
        // again must leave B closed although it was expanded before, and the single walk of window
        // 1 shows that A was opened from the entries it already had.
        list_->children(); // B: C
        QVERIFY(entries_.expanded(2));
        list_->select(1);
        list_->collapse();
        list_->children();
        QVERIFY(entries_.expanded(1));
        QVERIFY(!entries_.expanded(2));
        QCOMPARE(desktop().childWalks(1), 1);
    }

    void childrenAndCollapseOnAnEmptyTreeFailAndChangeNothing() {
        useDesktop({});
        list_->find();
        // On an empty desktop find leaves nothing to select, so there is no entry to work on. Both
        // calls report this as an OutlineError instead of returning quietly.
        QVERIFY_THROWS_EXCEPTION(vcl::OutlineError, list_->children());
        QVERIFY_THROWS_EXCEPTION(vcl::OutlineError, list_->collapse());
        QCOMPARE(entries_.count(), 0);
        QCOMPARE(handles_.count(), 0);
    }

    // The selected index goes into a signed 16-bit value in the child walk.
    void childWalkBelowEntriesAbove32767_data() {
        QTest::addColumn<int>("select");
        QTest::addColumn<bool>("windowHasChildren");
        QTest::addColumn<bool>("rangeError");
        QTest::newRow("32767 with children: listed") << 32767 << true << false;
        QTest::newRow("32768 with children: range error") << 32768 << true << true;
        // A childless window raises no error at the same index, so the conversion to 16 bits
        // matters only when there is a child to add. A check made at the start of children would
        // fail this row.
        QTest::newRow("32768 without children: expanded as usual") << 32768 << false << false;
    }
    void childWalkBelowEntriesAbove32767() {
        QFETCH(int, select);
        QFETCH(bool, windowHasChildren);
        QFETCH(bool, rangeError);
        std::vector<TestWindow> windows = numberedWindows(32770);
        if (windowHasChildren) {
            // The vector counts from 0 and the outline from 1, hence the minus one. The child's
            // handle 40000 lies above the 32770 handles already in use.
            windows[static_cast<std::size_t>(select - 1)].children = {{40000, "Kid", "Kid", {}}};
        }
        useDesktop(std::move(windows));
        list_->find();
        list_->select(select);
        if (rangeError) {
            QVERIFY_THROWS_EXCEPTION(vcl::RangeError, list_->children());
            // The error must come before the first change. Neither outline has gained a row and
            // the entry is not expanded, so the two trees still match and the selection still
            // stands after the failure.
            QCOMPARE(entries_.count(), 32770);
            QCOMPARE(handles_.count(), 32770);
            QVERIFY(!entries_.expanded(select));
        } else {
            list_->children();
            QCOMPARE(entries_.count(), windowHasChildren ? 32771 : 32770);
            QVERIFY(entries_.expanded(select));
        }
        QCOMPARE(entries_.selected(), select);
    }

    // The double-click's handler, before the tree control's own toggle (which the main
    // window's tests see through the view): it fills an empty tree and walks a childless
    // entry, leaving it closed, and leaves an entry with children as it is.
    void doubleClick_data() {
        QTest::addColumn<bool>("emptyTree");
        // A negative number means that the entry is opened and then closed again before the
        // double-click: -3 opens Notepad and collapses it.
        QTest::addColumn<int>("openFirst"); // 0: nothing opened before
        QTest::addColumn<int>("select");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("walksOfNotepad");
        QTest::newRow("empty tree: filled, nothing opened") << true << 0 << 0 << "+++++" << 0;
        // The walk counts include the one made while setting up. Here the double-click itself
        // walks Notepad; in the two rows with openFirst 3 or -3 the single walk is the earlier
        // children call, so the double-click adds none. In the Clock row the walked window is 102,
        // which leaves Notepad's count at 0.
        QTest::newRow("entry without children: listed, left closed")
            << false << 0 << 3 << "++>++" << 1;
        QTest::newRow("entry whose window has none: nothing visible")
            << false << 0 << 2 << "+++++" << 0;
        QTest::newRow("entry with children, collapsed: left closed, no walk")
            << false << -3 << 3 << "++>++" << 1;
        QTest::newRow("entry with children, expanded: left open, no walk")
            << false << 3 << 3 << "++-++++" << 1;
    }
    void doubleClick() {
        QFETCH(bool, emptyTree);
        QFETCH(int, openFirst);
        QFETCH(int, select);
        QFETCH(QString, after);
        QFETCH(int, walksOfNotepad);
        if (!emptyTree) {
            list_->find();
        }
        if (openFirst != 0) {
            list_->select(std::abs(openFirst));
            list_->children();
            if (openFirst < 0) {
                list_->collapse();
            }
        }
        if (select != 0) {
            list_->select(select);
        }
        list_->doubleClick();
        // One mark per visible row: '+' plain, '-' open with children, '>' closed with children.
        QString seen;
        // Rows below the root count from 0, unlike outline indices. Going through the root's
        // children and not through the indices keeps the rows of a closed entry out of the marks,
        // so the text shows what a user would see.
        for (int row = 0; row < entries_.childCount(vcl::Outline::kRoot); ++row) {
            const auto item = entries_.childAt(vcl::Outline::kRoot, row);
            // Both conditions are needed, since a childless entry can be expanded too and would
            // then look open. An open Notepad gives a minus sign and two plus signs for its
            // children, so the whole tree reads ++-++++.
            const bool open = entries_.expandedOf(item) && entries_.childCount(item) > 0;
            seen += entries_.childCount(item) == 0 ? '+' : (open ? '-' : '>');
            if (open) {
                seen += QString(entries_.childCount(item), QLatin1Char('+'));
            }
        }
        QCOMPARE(seen, after);
        QCOMPARE(desktop().childWalks(103), walksOfNotepad);
        QVERIFY(treesKeepOneShape());
    }

    // Refresh lists the desktop as it is now and keeps what the user had opened: Notepad
    // expanded, Cardfile opened and closed again, Cardfile's MDIClient opened below it,
    // the Edit entry selected.
    void refreshKeepsOpenedEntriesAndTheSelection() {
        // The letter lies below MDIClient, so it is listed twice: directly under Cardfile from
        // Cardfile's walk, and under MDIClient once that entry is opened as well. Refresh has to
        // bring back both places.
        desktop().addChild(141, {151, "MDIChild", "Letter", {}});
        list_->find();
        list_->select(3);
        list_->children(); // Notepad: 131, 132
        list_->select(6);
        list_->children(); // Cardfile: 141, 151
        list_->select(7);
        list_->children(); // MDIClient: 151
        list_->select(6);
        list_->collapse();
        list_->select(4); // { ClassName: Edit }
        // Destroying Clock moves every later entry up by one, and losing Ln 1 while gaining OK
        // changes Notepad's children. Indices from before are useless after this: the selected
        // Edit entry goes from 4 to 3, Notepad from 3 to 2 and Cardfile from 6 to 5. What was
        // opened has to be recognised by its window.
        desktop().destroyWindow(132);
        desktop().destroyWindow(102);
        desktop().addChild(103, {133, "Button", "OK", {}});

        list_->refresh();
        QCOMPARE(listing(), asText({"Program Manager\t101", "Untitled - Notepad\t103",
                                    "  { ClassName: Edit }\t131", "  OK\t133", "Cardfile\t104",
                                    "  { ClassName: MDIClient }\t141", "    Letter\t151",
                                    "  Letter\t151", "Write\t105"}));
        QVERIFY(treesKeepOneShape());
        QCOMPARE(entries_.text(entries_.selected()), std::string("{ ClassName: Edit }"));
        QVERIFY(entries_.expanded(2));
        // Cardfile has its children back but stays closed, as it was left. MDIClient was opened,
        // but its parent was closed over it, so it comes back closed with the letter still below
        // it.
        QVERIFY(!entries_.expanded(5));
        QVERIFY(!entries_.expanded(6));
        // Walked afresh, once each.
        QCOMPARE(desktop().childWalks(103), 2);
        QCOMPARE(desktop().childWalks(104), 2);
        QCOMPARE(desktop().childWalks(141), 2);
    }

    // The selected entry is kept by its window; when that is gone, the nearest entry shown
    // above it that is still there (none inside a closed entry), or the first.
    void refreshSelectsTheNearestEntryStillThere_data() {
        QTest::addColumn<bool>("closeNotepad");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("destroyed");
        QTest::addColumn<QString>("selectedAfter");
        // 1 Program Manager, 2 Clock, 3 Untitled - Notepad, 4 Edit, 5 Ln 1, 6 Cardfile, 7 Write
        QTest::newRow("child window kept") << false << 5 << 102 << "Ln 1";
        QTest::newRow("child window gone") << false << 5 << 132 << "{ ClassName: Edit }";
        QTest::newRow("its parent gone") << false << 5 << 103 << "Clock";
        QTest::newRow("top-level window kept") << false << 6 << 101 << "Cardfile";
        QTest::newRow("top-level window gone") << false << 2 << 102 << "Program Manager";
        QTest::newRow("top-level window gone below an open one") << false << 6 << 104 << "Ln 1";
        QTest::newRow("top-level window gone below a closed one")
            << true << 6 << 104 << "Untitled - Notepad";
        QTest::newRow("the first gone") << false << 1 << 101 << "Clock";
    }
    void refreshSelectsTheNearestEntryStillThere() {
        QFETCH(bool, closeNotepad);
        QFETCH(int, selected);
        QFETCH(int, destroyed);
        QFETCH(QString, selectedAfter);
        list_->find();
        list_->select(3);
        list_->children();
        if (closeNotepad) {
            list_->collapse();
        }
        // The rows of a closed entry keep their indices, so 6 is Cardfile whether Notepad is open
        // or closed. Only the expected result differs: with Notepad closed, Ln 1 is not shown and
        // Notepad itself is selected.
        list_->select(selected);
        desktop().destroyWindow(static_cast<win16::HWND>(destroyed));
        list_->refresh();
        QVERIFY(treesKeepOneShape());
        QCOMPARE(QString::fromStdString(entries_.text(entries_.selected())), selectedAfter);
    }

    // The first window gets 33,000 children after the second was opened: opened again top
    // down, the second would be walked at index 33,002, past what the child walk can take.
    void refreshOpensEntriesAgainWithoutRaisingTheirIndices() {
        std::vector<TestWindow> windows = numberedWindows(2);
        for (int h = 0; h < 33000; ++h) {
            // These handles run from 1000 to 33999, clear of 1 and 2 for the top-level windows and
            // 999 for the second one's child.
            windows[0].children.push_back({static_cast<win16::HWND>(1000 + h), "C", "c", {}});
        }
        windows[1].children.push_back({999, "C", "below the second", {}});
        useDesktop(std::move(windows));
        list_->find();
        // The second entry is opened first, while its index is still 2. With the first one open it
        // stands at 33,002, above 32,767, and children would raise a range error. Opening from the
        // bottom up avoids this, because new rows push down only the entries below them.
        list_->select(2);
        list_->children();
        list_->select(1);
        list_->children();
        QCOMPARE(entries_.count(), 33003);
        list_->refresh();
        // All 33,003 entries are back: 2 top-level ones, 33,000 children of the first and 1 of the
        // second. Had the second entry failed to open, the last row would be missing.
        QCOMPARE(entries_.count(), 33003);
        QCOMPARE(entries_.text(33003), std::string("below the second"));
        QCOMPARE(entries_.selected(), 1);
    }

    void refreshOnAnEmptyTreeIsFind() {
        int found = 0;
        list_->setFoundHandler([&] { ++found; });
        // No find comes before this. With nothing to restore, refresh must do all that find does,
        // including one run of the found handler and selecting the first entry.
        list_->refresh();
        QCOMPARE(found, 1);
        QCOMPARE(entries_.count(), 5);
        QCOMPARE(entries_.selected(), 1);
    }

    // Cardfile is not opened; the letter's Edit window lies three levels below it.
    void searchFindsAWindowThreeLevelsDownInAnUnopenedEntry() {
        desktop().addChild(141, {151, "MDIChild", "Letter", {{161, "Edit", "Dear Sir", {}}}});
        list_->find();
        QVERIFY(winlist::searchNext(*list_, winlist::WindowQuery("dear")));
        QCOMPARE(entries_.text(entries_.selected()), std::string("Dear Sir"));
        QCOMPARE(handles_.text(entries_.selected()), std::string("161"));
        // The match sits directly under Cardfile, although its window is a grandchild of
        // MDIClient. Opening Cardfile lists its whole subtree one level down, so a single opening
        // is enough to reach it.
        QCOMPARE(entries_.text(entries_.parent(entries_.selected())), std::string("Cardfile"));
        QVERIFY(entries_.expanded(entries_.parent(entries_.selected())));
        QVERIFY(treesKeepOneShape());
        // Only the entry holding the match was opened.
        QVERIFY(!entries_.hasChildren(3));
    }

    void searchMatchesTitleClassNameOrHandle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // the selected entry's text; empty: not found
        // Titles and class names match in part and in any case, while a handle must match as a
        // whole. 0x84 is 8 * 16 + 4 = 132, and 0x8D is 8 * 16 + 13 = 141, with leading zeros
        // allowed. 13 begins both 131 and 132 and still finds nothing, and an empty query matches
        // no entry.
        QTest::newRow("title, any case") << "NOTEPAD"
                                         << "Untitled - Notepad";
        QTest::newRow("class name, any case") << "mdicl"
                                              << "{ ClassName: MDIClient }";
        QTest::newRow("handle in decimal") << "132"
                                           << "Ln 1";
        QTest::newRow("handle in hex") << "0x84"
                                       << "Ln 1";
        QTest::newRow("handle in hex, four digits, upper case") << "0X008D"
                                                                << "{ ClassName: MDIClient }";
        QTest::newRow("a part of a handle is no match") << "13"
                                                        << "";
        QTest::newRow("a part of a handle in hex is no match") << "0x8"
                                                               << "";
        QTest::newRow("hex without digits is no handle") << "0x"
                                                         << "";
        QTest::newRow("not hex is no handle") << "0x8g"
                                              << "";
        QTest::newRow("a hidden window is not found") << "#32770"
                                                      << "";
        QTest::newRow("nothing typed") << ""
                                       << "";
    }
    void searchMatchesTitleClassNameOrHandle() {
        QFETCH(QString, text);
        QFETCH(QString, found);
        // This window has a searched-for class name but no title, so the filter keeps it out of
        // the list. Search must apply the same filter, or it would report a match with no entry to
        // select.
        desktop().addChild(103, {133, "#32770", "", {}});
        list_->find();
        const std::string before = listing();
        const bool hit = winlist::searchNext(*list_, winlist::WindowQuery(text));
        QCOMPARE(hit, !found.isEmpty());
        if (hit) {
            QCOMPARE(QString::fromStdString(entries_.text(entries_.selected())), found);
        } else {
            // A failed search has looked below the unopened entries as well, so both the tree and
            // the selection are compared with their state before it.
            QCOMPARE(listing(), before); // nothing opened on the way
            QCOMPARE(entries_.selected(), 1);
        }
    }

    // A native id typed in full finds its window, in hex of any case or in decimal, also
    // below an entry not yet opened; a part of one finds nothing.
    void searchFindsANativeIdExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        // On this desktop a native id is larger than a handle: 0x1c00084 is 29360260 in decimal
        // and belongs to window 132, whose handle is 0x84. Without the 0x prefix the text is
        // neither hex nor a decimal number, so it is only compared as text and matches nothing.
        QTest::newRow("hex") << "0x1c00084"
                             << "Ln 1";
        QTest::newRow("hex, upper case") << "0X1C00084"
                                         << "Ln 1";
        QTest::newRow("decimal") << "29360260"
                                 << "Ln 1";
        QTest::newRow("a top-level window") << "0x1c00066"
                                            << "Clock";
        QTest::newRow("the front of an id") << "0x1c0008"
                                            << "";
        QTest::newRow("without 0x") << "1c00084"
                                    << "";
    }
    void searchFindsANativeIdExactly() {
        QFETCH(QString, text);
        QFETCH(QString, found);
        // Installed over the fixture's desktop for this test alone. As a local it is destroyed at
        // the end of the function, before cleanup resets the outer one, so the two end in the
        // reverse order of their start.
        const testing::ScopedDesktop<testing::FactsDesktop> facts(fiveWindows());
        list_->find();
        const bool hit = winlist::searchNext(*list_, winlist::WindowQuery(text));
        QCOMPARE(hit, !found.isEmpty());
        QCOMPARE(QString::fromStdString(entries_.text(entries_.selected())),
                 hit ? found : QStringLiteral("Program Manager"));
    }

    // The next match after the selected entry, round to the top, the selected one last.
    void searchGoesOnFromTheSelectedEntry_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        // W occurs in every title and class name here, so these two rows show only the order: from
        // 2 the next is 3, and from 5 the search goes round to 1. W3 fits one window, which is
        // already selected, so the search passes all the others and comes back to it, and this
        // counts as found.
        QTest::newRow("the next one") << 2 << "W" << 3;
        QTest::newRow("round to the top") << 5 << "W" << 1;
        QTest::newRow("the selected one, when it is the only one") << 3 << "W3" << 3;
    }
    void searchGoesOnFromTheSelectedEntry() {
        QFETCH(int, selected);
        QFETCH(QString, text);
        QFETCH(int, found);
        useDesktop(numberedWindows(5));
        list_->find();
        list_->select(selected);
        QVERIFY(winlist::searchNext(*list_, winlist::WindowQuery(text)));
        QCOMPARE(entries_.selected(), found);
    }

    // A match below a closed entry is shown: the entries above it are opened.
    void searchOpensTheEntriesAboveWhatItFinds() {
        list_->find();
        list_->select(3);
        list_->children();
        list_->collapse();
        QVERIFY(!entries_.expanded(3));
        // Notepad already has its rows from the first opening, so the match is an existing entry
        // at index 5 and only has to be made visible. Without expanding entry 3 the selection
        // would be on a hidden row.
        QVERIFY(winlist::searchNext(*list_, winlist::WindowQuery("Ln 1")));
        QCOMPARE(entries_.selected(), 5);
        QVERIFY(entries_.expanded(3));
    }

    void searchOnAnEmptyTreeRunsFindFirst() {
        QVERIFY(winlist::searchNext(*list_, winlist::WindowQuery("Write")));
        QCOMPARE(entries_.count(), 5);
        QCOMPARE(entries_.selected(), 5);
    }

    void escapedEntryText_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("plain") << QByteArray("Clock") << QByteArray("Clock") << false;
        QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("a\\tb") << false;
        QTest::newRow("newline") << QByteArray("a\nb") << QByteArray("a\\nb") << false;
        QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("a\\rb") << false;
        QTest::newRow("backslash")
            << QByteArray("C:\\WINDOWS") << QByteArray("C:\\\\WINDOWS") << false;
        // The literal is split because a hex escape in C++ takes in every hex digit that follows,
        // and b is one. The same holds for the e of exe in the row with the bidirectional marks.
        QTest::newRow("other control") << QByteArray("a\x01\x1f"
                                                     "b")
                                       << QByteArray("a\\x01\\x1Fb") << false;
        QTest::newRow("delete") << QByteArray("a\x7f") << QByteArray("a\\x7F") << false;
        // Windows-1252 assigns no character to 0x81, so there is nothing to convert to UTF-8 and
        // the byte is written as an escape. 0x80 is assigned, to the euro sign, and becomes its
        // three UTF-8 bytes.
        QTest::newRow("byte the code page leaves out")
            << QByteArray("a\x81") << QByteArray("a\\x81") << false;
        QTest::newRow("euro sign") << QByteArray("\x80") << QByteArray("\xe2\x82\xac") << false;
        QTest::newRow("e acute") << QByteArray("caf\xe9") << QByteArray("caf\xc3\xa9") << false;
        // Only the first space is escaped. The listing shows depth by leading spaces, so a title
        // that starts with one would look like a deeper entry; once the first is written as \x20,
        // the second can stay as it is.
        QTest::newRow("leading space") << QByteArray("  x y") << QByteArray("\\x20 x y") << false;
        // Long titles, read in blocks of bytes: what is escaped, far into them.
        QTest::newRow("long plain")
            << QByteArray("Calendar - Panel Setup Notepad Terminal")
            << QByteArray("Calendar - Panel Setup Notepad Terminal") << false;
        QTest::newRow("long, a control far in")
            << QByteArray("Calendar - Panel Setup\x7fNotepad\x01")
            << QByteArray("Calendar - Panel Setup\\x7FNotepad\\x01") << false;
        QTest::newRow("long, backslashes far in")
            << QByteArray("C:\\WINDOWS\\SYSTEM\\DRIVERS\\x")
            << QByteArray("C:\\\\WINDOWS\\\\SYSTEM\\\\DRIVERS\\\\x") << false;
        QTest::newRow("long, a high byte far in")
            << QByteArray("Calendar - Panel Setup \xe9t\xe9")
            << QByteArray("Calendar - Panel Setup \xc3\xa9t\xc3\xa9") << false;
        QTest::newRow("utf-8 greek")
            << QByteArray("\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1")
            << QByteArray("\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1") << true;
        QTest::newRow("utf-8 emoji")
            << QByteArray("ok \xf0\x9f\x98\x80") << QByteArray("ok \xf0\x9f\x98\x80") << true;
        QTest::newRow("utf-8 stray byte") << QByteArray("a\xff"
                                                        "b")
                                          << QByteArray("a\\xFFb") << true;
        // The first two bytes of a three-byte sequence form no character, so each is escaped by
        // itself. The C1 control in the next row is valid UTF-8 but is written as bytes too, while
        // the bidirectional controls are written as code points.
        QTest::newRow("utf-8 cut sequence")
            << QByteArray("a\xe2\x82") << QByteArray("a\\xE2\\x82") << true;
        QTest::newRow("utf-8 c1 control")
            << QByteArray("a\xc2\x85") << QByteArray("a\\xC2\\x85") << true;
        QTest::newRow("utf-8 control and space")
            << QByteArray(" \x1b[2J") << QByteArray("\\x20\\x1B[2J") << true;
        QTest::newRow("utf-8 bidirectional overrides and isolates")
            << QByteArray("txt\xe2\x80\xae"
                          "exe.\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9")
            << QByteArray("txt\\u202Eexe.\\u202A\\u2066\\u2069") << true;
        // These are U+200E, U+202F and U+2065. The last two stand right beside the escaped ranges,
        // U+202F after U+202E and U+2065 before U+2066, so a range one too wide would show here.
        QTest::newRow("utf-8 marks that are no controls")
            << QByteArray("\xe2\x80\x8e\xe2\x80\xaf\xe2\x81\xa5")
            << QByteArray("\xe2\x80\x8e\xe2\x80\xaf\xe2\x81\xa5") << true;
    }
    void escapedEntryText() {
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, written);
        QFETCH(bool, utf8);
        const auto page = utf8 ? win16::CodePage::Utf8 : win16::CodePage::Windows1252;
        QCOMPARE(QByteArray::fromStdString(winlist::escapedEntryText(title.toStdString(), page)),
                 written);
    }

    // A backend that walks the whole desktop at once gives `--list --tree` its nesting, with
    // no walk of each window's children: the same lines and JSON as the child walks give,
    // hidden windows and what is below a hidden top-level window left out alike.
    void aWholeWalkNestsTheTreeAsTheChildWalksDo_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("lines") << false;
        QTest::newRow("JSON") << true;
    }
    void aWholeWalkNestsTheTreeAsTheChildWalksDo() {
        QFETCH(bool, json);
        // Each branch covers one rule. Window 7 is hidden at top level and takes its child 8 with
        // it. Window 9 is hidden as a child, but its own child 11 is still listed. Window 4 has no
        // title and shows its class name, and 12 is hidden by the rule that holds for top-level
        // windows only.
        const std::vector<TestWindow> windows{
            {1,
             "Frame",
             "Frame",
             {{2,
               "Pane",
               "Pane",
               {{3, "Button", "OK", {}}, {4, "Box", "", {{5, "X", "Deep", {}}}}}},
              {6, "Tip", "Tip", {}}}},
            {7, "#32768", "", {{8, "Item", "Under a menu", {}}}},
            {10, "Dialog", "Dialog", {{9, "#32770", "", {{11, "Edit", "Inside", {}}}}}},
            {12, "#42", "", {}},
            {13, "Last", "Last", {}}};
        const winlist::ListingOptions options{.tree = true, .json = json};
        std::string byChildWalks;
        {
            const testing::ScopedDesktop<CountingDesktop> desktop(windows);
            byChildWalks = desktopListing(options);
            QCOMPARE((*desktop).childWalks(2), 1); // each window's subtree, walked to nest it
        }
        const testing::ScopedDesktop<WholeWalkDesktop> desktop(windows);
        QCOMPARE(desktopListing(options), byChildWalks);
        QCOMPARE((*desktop).wholeWalks(), 1);
        // These are the windows that have children, hidden ones included. No child walk for any of
        // them means that the nesting came entirely from the depths of the one whole walk.
        for (const win16::HWND hwnd : std::vector<win16::HWND>{1, 2, 4, 7, 9, 10}) {
            QCOMPARE((*desktop).childWalks(hwnd), 0);
        }
        if (!json) {
            // The two runs could agree and both be wrong, so the lines are also compared with a
            // fixed text. Inside is indented by four spaces directly under Dialog: the hidden
            // window between them is left out, but its level is kept.
            QCOMPARE(byChildWalks, asText({"Frame\t1", "  Pane\t2", "    OK\t3",
                                           "    { ClassName: Box }\t4", "      Deep\t5", "  Tip\t6",
                                           "Dialog\t10", "    Inside\t11", "Last\t13"}));
        }
    }

    void listingIndentsTwoSpacesPerLevel() {
        useDesktop({{1, "A", "tab\there", {{2, "B", "", {}}}}});
        list_->find();
        list_->children();
        // The third level is added by hand, to both outlines at the same index, because the
        // listing pairs text and handle by position. The tab in the title comes out as an escape,
        // since a plain tab is what separates the text from the handle.
        entries_.addChild(2, "deep");
        handles_.addChild(2, "3");
        QCOMPARE(listing(), asText({"tab\\there\t1", "  { ClassName: B }\t2", "    deep\t3"}));
    }

    void everyTopLevelEntryIsOpenedWhileIndicesShift() {
        std::vector<std::string> reported;
        // There is no find before this call, so the function fills the tree itself. It must also
        // allow for the shift: after Notepad opens, Cardfile is at 6 and no longer at 4. One walk
        // for each top-level window shows that none was skipped or opened twice.
        const int failures = winlist::openEveryTopLevelEntry(
            *list_, [&](const std::string& message) { reported.push_back(message); });
        QCOMPARE(failures, 0);
        QVERIFY(reported.empty());
        QCOMPARE(listing(), asText({"Program Manager\t101", "Clock\t102", "Untitled - Notepad\t103",
                                    "  { ClassName: Edit }\t131", "  Ln 1\t132", "Cardfile\t104",
                                    "  { ClassName: MDIClient }\t141", "Write\t105"}));
        for (const win16::HWND h : std::vector<win16::HWND>{101, 102, 103, 104, 105}) {
            QCOMPARE(desktop().childWalks(h), 1);
        }
    }

    // The listing reports an entry it cannot open, as the error box would, and goes on.
    void everyTopLevelEntryIsTriedEvenAfterARangeError() {
        std::vector<TestWindow> windows = numberedWindows(32770);
        windows[0].children = {{40001, "Kid", "First kid", {}}};
        // The first window gains one row when it is opened, so every later window h stands at
        // index h + 1. Window 32767 is then at 32768 and window 32770 at 32771, both past the
        // limit, and each fails. Windows 32768 and 32769 are also past it but have no children, so
        // they raise no error.
        windows[32766].children = {{40002, "Kid", "Too far", {}}}; // entry 32768 once opened
        windows[32769].children = {{40003, "Kid", "Too far too", {}}};
        useDesktop(std::move(windows));
        std::vector<std::string> reported;
        const int failures = winlist::openEveryTopLevelEntry(
            *list_, [&](const std::string& message) { reported.push_back(message); });
        QCOMPARE(failures, 2);
        QCOMPARE(reported, std::vector<std::string>(2, "Range check error"));
        // Only the first kid was added, 32770 + 1. The first failure did not stop the loop, since
        // the last window was still tried and reported, and neither failure left a row in just one
        // of the outlines.
        QCOMPARE(entries_.count(), 32771);
        QCOMPARE(entries_.text(2), std::string("First kid"));
        QVERIFY(treesKeepOneShape());
    }

    // A text in JSON: what JSON must escape is escaped wherever it stands (the plain runs are
    // scanned eight bytes at a time), UTF-8 kept, a byte that is no UTF-8 replaced.
    void jsonStringsEscapeWhatTheyMust_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray("") << QByteArray("\"\"");
        QTest::newRow("plain, longer than a word")
            << QByteArray("Absolute upper-left X") << QByteArray("\"Absolute upper-left X\"");
        // The last two pairs stand for the bytes above ASCII: a valid UTF-8 sequence passes
        // through unchanged, and a byte that is not UTF-8 becomes the replacement character
        // U+FFFD, written as an escape.
        const std::vector<std::pair<QByteArray, QByteArray>> escaped{
            {"\"", "\\\""},      {"\\", "\\\\"},           {"\t", "\\u0009"},
            {"\x7f", "\\u007f"}, {"\xc3\xa9", "\xc3\xa9"}, {"\xff", "\\ufffd"}};
        // The positions lie around the edges of the eight-byte steps: 0 and 8 begin one, 7 and 15
        // end one, 16 begins the third, and 5 and 9 lie inside. The twenty letters behind make
        // sure that the scan takes up whole steps again after the special byte.
        for (const int at : {0, 5, 7, 8, 9, 15, 16}) {
            const QByteArray before(at, 'a');
            const QByteArray after(20, 'z');
            for (const auto& [byte, shown] : escaped) {
                QTest::addRow("%s at %d", shown.constData(), at)
                    << before + byte + after << '"' + before + shown + after + '"';
            }
        }
    }
    void jsonStringsEscapeWhatTheyMust() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, json);
        // The function appends to the text it is given, so it starts empty here and the comparison
        // sees only what was written, both quotes included.
        std::string out;
        winlist::appendJsonString(out, text.toStdString());
        QCOMPARE(QByteArray::fromStdString(out), json);
    }
};

// Makes a main with a QCoreApplication only, so the tests need no display; that is enough because
// the outlines are models without widgets. The moc output is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWinlist)
#include "test_winlist.moc"
