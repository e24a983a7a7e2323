// The outline model: index rules, levels and parents, expand and collapse, the selected
// index, what observers are told, and a randomized cross-check against a plain list kept
// in tree order.

#include "support/SampleOutline.h"
#include "vcl/Exception.h"
#include "vcl/Outline.h"

#include <QTest>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using vcl::Outline;
using Index = Outline::Index;
using ItemId = Outline::ItemId;

namespace {

// Runs the call and returns the message of the vcl::OutlineError it throws, or "no error" when it
// returns normally, so a comparison with the expected message also fails when nothing was thrown.
// Other exception types are not caught here and leave the function.
std::string outlineErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const vcl::OutlineError& e) {
        return e.message();
    }
    return "no error";
}

// What an observer is told, as one line per call.
class Recorder : public Outline::Observer {
public:
    explicit Recorder(const Outline& outline) : outline_(outline) {}
    std::vector<std::string> calls;

    // The new item has no id to look up at this point; the parent and the row it will take are all
    // that can be recorded.
    void itemAboutToBeAdded(ItemId parent, int row) override {
        calls.push_back("about to add " + name(parent) + " row " + std::to_string(row));
    }
    void itemAdded() override { calls.emplace_back("added"); }
    void aboutToClear() override { calls.emplace_back("about to clear"); }
    void cleared() override { calls.emplace_back("cleared"); }
    void expandedChanged(ItemId item, bool expanded) override {
        calls.push_back((expanded ? "expanded " : "collapsed ") + name(item));
    }
    void selectedChanged(Index selected) override {
        calls.push_back("selected " + std::to_string(selected));
    }
    void batchStarted() override { calls.emplace_back("batch started"); }
    void batchFinished() override { calls.emplace_back("batch finished"); }

private:
    // The root has no text, and textOf(kRoot) throws, so it needs a name of its own here.
    std::string name(ItemId item) const {
        return item == Outline::kRoot ? "root" : std::string(outline_.textOf(item));
    }
    const Outline& outline_;
};

// The outline as a plain list in tree order: slow, obviously right.
class ReferenceOutline {
public:
    struct Item {
        std::string text;
        int level;
        bool expanded;
    };
    std::vector<Item> items;
    Index selected = 0;

    Index count() const { return static_cast<Index>(items.size()); }
    // Does no range check: the index must lie in 1..count(). The random test ensures this by
    // drawing indexes from the current count.
    const Item& at(Index index) const { return items[static_cast<std::size_t>(index - 1)]; }

    // In tree order a subtree is the run of deeper items right behind its head. With levels 1 1 1
    // 2 3 2 1 1, the subtree of 3 runs on through 4, 5 and 6 and stops at 7, whose level is 1
    // again; item 4 ends at 5. A childless item is its own end.
    Index subtreeEnd(Index index) const { // the last index inside the item's subtree
        Index last = index;
        while (last < count() && at(last + 1).level > at(index).level) {
            ++last;
        }
        return last;
    }
    // The nearest item above with a smaller level is the parent. With levels 1 1 1 2 3 2, item 6
    // passes over 5 (level 3) and 4 (level 2, a sibling) and stops at 3. A top-level item finds
    // none and gets 0.
    Index parent(Index index) const {
        for (Index above = index - 1; above >= 1; --above) {
            if (at(above).level < at(index).level) {
                return above;
            }
        }
        return 0;
    }
    // A first child can only stand directly behind its parent, so looking at one neighbour is
    // enough. The bound comes first, because the last item has no neighbour to read.
    bool hasChildren(Index index) const {
        return index < count() && at(index + 1).level > at(index).level;
    }

    // A new child becomes the last one, behind everything already below the parent: with a subtree
    // running from 3 to 6 it gets index 7. The index and level are taken before the insert, which
    // moves the later items and may reallocate the vector.
    Index addChild(Index parentIndex, const std::string& text) {
        const Index index = parentIndex == 0 ? count() + 1 : subtreeEnd(parentIndex) + 1;
        const int level = parentIndex == 0 ? 1 : at(parentIndex).level + 1;
        items.insert(items.begin() + (index - 1), Item{text, level, false});
        // Nothing is selected only while the list is empty, so the first item added becomes the
        // selection.
        if (selected == 0) {
            // Equality counts as well: the new item takes over the selected item's index and
            // pushes it one further. With 7 selected, an insert at 7 makes the selection 8, still
            // the same item.
            selected = index;
        } else if (index <= selected) {
            ++selected;
        }
        return index;
    }
    // Clears the flag on the item and on everything below it. An item that is already collapsed
    // returns early, which leaves expanded descendants and a selection inside the subtree as they
    // were; the outline has to do the same.
    void collapse(Index index) {
        if (!at(index).expanded) {
            return;
        }
        const Index last = subtreeEnd(index);
        for (Index i = index; i <= last; ++i) {
            items[static_cast<std::size_t>(i - 1)].expanded = false;
        }
        // Only a selection strictly below the item moves up to it. One on the item itself, or
        // outside the subtree, stays.
        if (selected > index && selected <= last) {
            selected = index;
        }
    }
};

// Follows the outline through its notifications only, as a view must.
class Mirror : public Outline::Observer {
public:
    explicit Mirror(const Outline& outline) : outline_(outline) {}
    // Slot 0 is the root, present even in an empty outline. Further slots are appended as items
    // arrive, which relies on ids being handed out in order of adding.
    std::vector<int> childCounts{0}; // by item id
    std::set<ItemId> expanded;
    Index selected = 0;
    int pendingAdds = 0;

    // The row must equal the old child count both here and in the outline. That proves two things:
    // new children go last, and the notification comes before the outline has changed.
    void itemAboutToBeAdded(ItemId parent, int row) override {
        QCOMPARE(row, childCounts.at(parent));
        QCOMPARE(outline_.childCount(parent), row);
        ++pendingAdds;
        // itemAdded() carries no arguments, so the parent has to be remembered between the two
        // calls.
        pendingParent_ = parent;
    }
    // Appends a zero count for the new item, whose id is the size the vector had until now.
    // pendingAdds returns to 0 when each announcement is followed by its completion.
    void itemAdded() override {
        --pendingAdds;
        ++childCounts.at(pendingParent_);
        childCounts.push_back(0);
    }
    void aboutToClear() override {}
    // Ids start again after a clear, so the counts shrink to the root's single slot. The selection
    // is left alone here because the outline reports its change to 0 separately, after this call.
    void cleared() override {
        childCounts.assign(1, 0);
        expanded.clear();
    }
    // The outline must already hold the new value when it tells of it, and the value must really
    // be a change: insert fails for an item already known as expanded, and erase returns 0 for one
    // that was not.
    void expandedChanged(ItemId item, bool value) override {
        QCOMPARE(outline_.expandedOf(item), value);
        QVERIFY(value ? expanded.insert(item).second : expanded.erase(item) == 1);
    }
    void selectedChanged(Index value) override {
        QVERIFY(value != selected);
        selected = value;
    }

private:
    const Outline& outline_;
    ItemId pendingParent_ = Outline::kRoot;
};

// Compares every item's properties through the index interface. A mismatch returns from this
// function only; the calling test goes on, with the failure recorded.
void compareWhole(const Outline& outline, const ReferenceOutline& reference) {
    QCOMPARE(outline.count(), reference.count());
    QCOMPARE(outline.selected(), reference.selected);
    for (Index i = 1; i <= reference.count(); ++i) {
        const auto& item = reference.at(i);
        QCOMPARE(outline.text(i), item.text);
        QCOMPARE(outline.level(i), item.level);
        QCOMPARE(outline.expanded(i), item.expanded);
        QCOMPARE(outline.parent(i), reference.parent(i));
        QCOMPARE(outline.hasChildren(i), reference.hasChildren(i));
        // Goes from index to id and back, so both directions of the mapping have to agree for each
        // position.
        QCOMPARE(outline.indexOf(outline.itemAt(i)), i);
    }
}

} // namespace

// Qt Test runs each private slot as a test of its own and pairs a slot with the one of the same
// name ending in _data, calling it once per row. Outlines are local to the slots, so no state
// passes from one test or row to the next.
class TestOutline : public QObject {
    Q_OBJECT

private slots:
    void itemsAreNumberedInTreeOrder_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("parent");
        QTest::addColumn<bool>("hasChildren");
        QTest::newRow("first top-level") << 1 << "A" << 1 << 0 << false;
        QTest::newRow("entry 3 gained children") << 3 << "C" << 1 << 0 << true;
        QTest::newRow("first child right behind its parent") << 4 << "C1" << 2 << 3 << true;
        QTest::newRow("grandchild before the next child") << 5 << "C1a" << 3 << 4 << false;
        QTest::newRow("second child behind the first one's subtree")
            << 6 << "C2" << 2 << 3 << false;
        QTest::newRow("entry 4 is now 7") << 7 << "D" << 1 << 0 << false;
        QTest::newRow("last entry") << 8 << "E" << 1 << 0 << false;
    }
    // The sample in tree order is A, B, C, C1, C1a, C2, D, E. Its five top-level items stand at 1,
    // 2, 3, 7 and 8, and the remaining three lie below C.
    void itemsAreNumberedInTreeOrder() {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(int, parent);
        QFETCH(bool, hasChildren);
        Outline outline;
        testing::buildSampleOutline(outline);
        QCOMPARE(outline.count(), 8);
        QCOMPARE(QString::fromStdString(outline.text(index)), text);
        QCOMPARE(outline.level(index), level);
        QCOMPARE(outline.parent(index), parent);
        QCOMPARE(outline.hasChildren(index), hasChildren);
    }

    // addChild returns the index the new item got, and existing indexes from there on move up by
    // one. D starts at 4 and reaches 7 after three adds below C.
    void addingChildrenShiftsLaterEntries() {
        Outline outline;
        for (const char* text : {"A", "B", "C", "D", "E"}) {
            outline.add(text);
        }
        QCOMPARE(outline.text(4), std::string("D"));
        QCOMPARE(outline.addChild(3, "C1"), 4);
        QCOMPARE(outline.addChild(3, "C2"), 5);
        QCOMPARE(outline.text(6), std::string("D"));
        QCOMPARE(outline.text(7), std::string("E"));
        // A child of the first child goes between the two children.
        QCOMPARE(outline.addChild(4, "C1a"), 5);
        QCOMPARE(outline.text(6), std::string("C2"));
        QCOMPARE(outline.text(7), std::string("D"));
        // addChild at 0 is a top-level add, behind everything.
        QCOMPARE(outline.addChild(0, "F"), 9);
        QCOMPARE(outline.level(9), 1);
    }

    void askingForAMissingItemFails_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("index");
        QTest::newRow("the root of an empty outline") << 0 << 0;
        QTest::newRow("item 1 of an empty outline") << 0 << 1;
        QTest::newRow("the root") << 3 << 0;
        QTest::newRow("one past the last") << 3 << 4;
        QTest::newRow("negative") << 3 << -1;
        QTest::newRow("far past the last") << 3 << 65536;
    }
    // An index is valid from 1 to the item count. 0 is refused by these calls even though
    // selected() can return it; only addChild accepts it, as the top level.
    void askingForAMissingItemFails() {
        QFETCH(int, items);
        QFETCH(int, index);
        Outline outline;
        for (int i = 0; i < items; ++i) {
            outline.add("item");
        }
        const std::string message = "Invalid outline index";
        QCOMPARE(outlineErrorOf([&] { outline.text(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.level(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.hasChildren(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.parent(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.expanded(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.expand(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.collapse(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.setSelected(index); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.itemAt(index); }), message);
        if (index != 0) { // addChild(0) adds at top level
            QCOMPARE(outlineErrorOf([&] { outline.addChild(index, "x"); }), message);
        }
        // A failed call changes nothing.
        QCOMPARE(outline.count(), items);
        // The first add selected item 1, and the failed setSelected must not have moved that. With
        // no items the selection stays 0.
        QCOMPARE(outline.selected(), items == 0 ? 0 : 1);
    }

    // An id stays with its item when inserts shift the indexes, so code that holds on to an item
    // across changes needs the id. Here D's id still finds it after its index went from 7 to 8.
    void itemIdsNameItemsWhateverTheirIndex() {
        Outline outline;
        testing::buildSampleOutline(outline);
        const ItemId d = outline.itemAt(7);
        QCOMPARE(outline.textOf(d), std::string_view("D"));
        outline.addChild(3, "C3");
        QCOMPARE(outline.indexOf(d), 8);
        QCOMPARE(outline.indexOf(Outline::kRoot), 0);

        const ItemId c = outline.itemAt(3);
        QCOMPARE(outline.childCount(Outline::kRoot), 5);
        QCOMPARE(outline.childCount(c), 3);
        QCOMPARE(outline.childAt(Outline::kRoot, 2), c);
        // Rows count from 0 among siblings, unlike indexes: C has index 3 but row 2, behind A and
        // B.
        QCOMPARE(outline.rowOf(c), 2);
        QCOMPARE(outline.parentOf(c), Outline::kRoot);
        const ItemId c2 = outline.childAt(c, 1);
        QCOMPARE(outline.textOf(c2), std::string_view("C2"));
        QCOMPARE(outline.parentOf(c2), c);
        QCOMPARE(outline.rowOf(c2), 1);

        const std::string message = "Invalid outline index";
        // C now has three children in rows 0 to 2, so 3 is the first row out of range.
        QCOMPARE(outlineErrorOf([&] { outline.childAt(c, 3); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.childAt(c, -1); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.textOf(Outline::kRoot); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.rowOf(Outline::kRoot); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.parentOf(Outline::kRoot); }), message);
        // The outline holds nine items here, so 99 is an id that was not given out.
        QCOMPARE(outlineErrorOf([&] { outline.childCount(99); }), message);
        QCOMPARE(outlineErrorOf([&] { outline.indexOf(99); }), message);
    }

    void textsAreKeptByteForByte() {
        Outline outline;
        // Mixes bytes outside ASCII and a control character into the text, so a conversion between
        // encodings on the way in or out would show. The space after \xe9 matters: a hex escape
        // takes in all hex digits that follow it.
        const std::string highBytes = "Caf\xe9 \x80\x01 { ClassName: Edit }";
        const std::string longest(255, 'x');
        outline.add(highBytes);
        outline.add("");
        outline.add(longest);
        QCOMPARE(outline.text(1), highBytes);
        QCOMPARE(outline.text(2), std::string());
        QCOMPARE(outline.text(3), longest);
    }

    void clearEmptiesTheOutline() {
        Outline outline;
        testing::buildSampleOutline(outline);
        // Sets an expanded flag and a selection other than the first item, so that leftovers from
        // before the clear would be noticed after refilling.
        outline.expand(3);
        outline.setSelected(5);
        outline.clear();
        QCOMPARE(outline.count(), 0);
        QCOMPARE(outline.selected(), 0);
        QCOMPARE(outlineErrorOf([&] { outline.text(1); }), std::string("Invalid outline index"));
        QCOMPARE(outline.childCount(Outline::kRoot), 0);
        // Filled again, it starts afresh: first item selected, nothing expanded.
        testing::buildSampleOutline(outline);
        QCOMPARE(outline.selected(), 1);
        QCOMPARE(outline.text(7), std::string("D"));
        QVERIFY(!outline.expanded(3));
    }

    void collapseCollapsesEverythingBelow() {
        Outline outline;
        testing::buildSampleOutline(outline);
        outline.expand(3);
        outline.expand(4);
        outline.expand(5); // expanded with no children: still has none
        QVERIFY(!outline.hasChildren(5));
        QVERIFY(outline.expanded(5));
        // All three flags were set one by one; collapsing the top one has to clear those two and
        // three positions along the list as well.
        outline.collapse(3);
        QVERIFY(!outline.expanded(3));
        QVERIFY(!outline.expanded(4));
        QVERIFY(!outline.expanded(5));
        // Expanded again it shows its children collapsed, also the one that was open.
        outline.expand(3);
        QVERIFY(outline.expanded(3));
        QVERIFY(!outline.expanded(4));
        // Expanding or collapsing changes no index.
        QCOMPARE(outline.text(7), std::string("D"));
        QCOMPARE(outline.count(), 8);
    }

    // The flag on 4 can be set while its parent 3 is collapsed, and 5 can be selected there.
    // Collapsing 3 then finds nothing to do and must not touch either, unlike a collapse that
    // really changes 3.
    void collapseOfACollapsedItemChangesNothing() {
        Outline outline;
        testing::buildSampleOutline(outline);
        outline.expand(4); // below a collapsed parent
        outline.setSelected(5);
        outline.collapse(3);
        QVERIFY(outline.expanded(4));
        QCOMPARE(outline.selected(), 5);
    }

    void selectionRules_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("selected");
        // Steps: "s5" select 5, "c3" collapse 3, "e3" expand 3, "k4" add a child under 4,
        // "a" add at top level, "x" clear.
        QTest::newRow("first item of a filled outline") << "" << 1;
        QTest::newRow("empty after clear") << "s5 x" << 0;
        QTest::newRow("first item once filled again") << "s5 x a a" << 1;
        QTest::newRow("top-level adds keep it") << "s3 a a" << 3;
        QTest::newRow("children under the selected item keep it") << "s3 k3 k3" << 3;
        QTest::newRow("children behind it keep it") << "s4 k7 k4" << 4;
        // B is childless at 2, so its new child goes to 3 and D moves from 7 to 8.
        QTest::newRow("an item added before it shifts it along") << "s7 k2" << 8;
        // C's subtree ends at 6, so the new child lands on 7, the selected index itself, and D
        // moves on to 8.
        QTest::newRow("an item added in its place shifts it along") << "s7 k3" << 8;
        QTest::newRow("collapse of an ancestor moves it up") << "e3 e4 s5 c3" << 3;
        QTest::newRow("collapse of its parent moves it up") << "e3 s6 c3" << 3;
        QTest::newRow("collapse of the item itself keeps it") << "e3 s3 c3" << 3;
        QTest::newRow("collapse elsewhere keeps it") << "e3 s7 c3" << 7;
        // Item 4 was never expanded, so the collapse does nothing and the selection stays on its
        // child.
        QTest::newRow("collapse of an already collapsed parent keeps it") << "s5 c4" << 5;
        QTest::newRow("expand keeps it") << "s6 e3" << 6;
    }
    // Each row starts from a fresh sample, where item 1 is selected. A step is one letter followed
    // by an index; "a" and "x" have no digits, so n is 0 and goes unused.
    void selectionRules() {
        QFETCH(QString, steps);
        QFETCH(int, selected);
        Outline outline;
        testing::buildSampleOutline(outline);
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            const int n = step.mid(1).toInt();
            switch (step.at(0).toLatin1()) {
            case 's':
                outline.setSelected(n);
                break;
            case 'c':
                outline.collapse(n);
                break;
            case 'e':
                outline.expand(n);
                break;
            case 'k':
                outline.addChild(n, "new");
                break;
            case 'a':
                outline.add("new");
                break;
            case 'x':
                outline.clear();
                break;
            default:
                QFAIL("unknown step");
            }
        }
        QCOMPARE(outline.selected(), selected);
    }

    // Checks the text as well as the number: a selection left at 7 would now name C2, because A1
    // went in at 2 and moved everything behind it.
    void selectionFollowsItsItem() {
        Outline outline;
        testing::buildSampleOutline(outline);
        outline.setSelected(7);
        outline.addChild(1, "A1");
        QCOMPARE(outline.selected(), 8);
        QCOMPARE(outline.text(outline.selected()), std::string("D"));
    }

    void setSelectedOutOfRangeFails() {
        Outline outline;
        QCOMPARE(outlineErrorOf([&] { outline.setSelected(1); }),
                 std::string("Invalid outline index"));
        QCOMPARE(outline.selected(), 0);
        testing::buildSampleOutline(outline);
        outline.setSelected(8);
        QCOMPARE(outlineErrorOf([&] { outline.setSelected(9); }),
                 std::string("Invalid outline index"));
        // The selection cannot be removed by hand: 0 is refused while there are items, and the
        // earlier selection remains.
        QCOMPARE(outlineErrorOf([&] { outline.setSelected(0); }),
                 std::string("Invalid outline index"));
        QCOMPARE(outline.selected(), 8);
    }

    void observerIsToldOfEveryChange_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("add at top level")
            << "add" << QStringList{"about to add root row 5", "added"};
        QTest::newRow("add a child")
            << "child of 8" << QStringList{"about to add E row 0", "added"};
        QTest::newRow("add before the selection")
            << "child of 1" << QStringList{"about to add A row 0", "added", "selected 8"};
        QTest::newRow("expand") << "expand 4" << QStringList{"expanded C1"};
        QTest::newRow("expand an expanded item") << "expand 7" << QStringList{};
        // C1 is missing from the list because the setup expands 3, 5, 6 and 7 but not 4: the walk
        // goes on below an item that was collapsed already, yet does not report it. The selection
        // at 7 lies outside the subtree and brings no call.
        QTest::newRow("collapse reports changed items in tree order")
            << "collapse 3" << QStringList{"collapsed C", "collapsed C1a", "collapsed C2"};
        QTest::newRow("collapse a collapsed item") << "collapse 8" << QStringList{};
        QTest::newRow("select") << "select 2" << QStringList{"selected 2"};
        QTest::newRow("select the selected item") << "select 7" << QStringList{};
        // The expanded items are not reported as collapsed one by one; an observer has to drop its
        // flags itself on "cleared".
        QTest::newRow("clear") << "clear" << QStringList{"about to clear", "cleared", "selected 0"};
    }
    void observerIsToldOfEveryChange() {
        QFETCH(QString, action);
        QFETCH(QStringList, calls);
        Outline outline;
        testing::buildSampleOutline(outline);
        outline.expand(3);
        outline.expand(5);
        outline.expand(6);
        outline.expand(7);
        outline.setSelected(7);
        Recorder recorder(outline);
        // Attached only after the setup, so the recorded calls come from the one action under
        // test.
        outline.setObserver(&recorder);
        const QStringList words = action.split(' ');
        // The index is the last word of the action. "add" and "clear" have none, which gives 0,
        // and their branches do not use it.
        const int n = words.last().toInt();
        if (words[0] == "add") {
            outline.add("F");
        } else if (words[0] == "child") {
            outline.addChild(n, "new");
        } else if (words[0] == "expand") {
            outline.expand(n);
        } else if (words[0] == "collapse") {
            outline.collapse(n);
        } else if (words[0] == "select") {
            outline.setSelected(n);
        } else {
            outline.clear();
        }
        QStringList seen;
        for (const std::string& call : recorder.calls) {
            seen << QString::fromStdString(call);
        }
        QCOMPARE(seen, calls);
    }

    // The selection is reported after "added", when the item it points to exists for the observer.
    // The second add leaves the selection at 1 and so reports nothing about it.
    void firstAddAfterClearReportsTheSelection() {
        Outline outline;
        Recorder recorder(outline);
        outline.setObserver(&recorder);
        outline.add("A");
        outline.add("B");
        const std::vector<std::string> expected{"about to add root row 0", "added", "selected 1",
                                                "about to add root row 1", "added"};
        QCOMPARE(recorder.calls, expected);
    }

    // The flags are reported first and the selection last, so an observer learns of its new place
    // once the collapse is complete. C1a was selected but not expanded, so it gets no line of its
    // own.
    void collapseMovingTheSelectionReportsItLast() {
        Outline outline;
        testing::buildSampleOutline(outline);
        outline.expand(3);
        outline.expand(4);
        outline.setSelected(5);
        Recorder recorder(outline);
        outline.setObserver(&recorder);
        outline.collapse(3);
        const std::vector<std::string> expected{"collapsed C", "collapsed C1", "selected 3"};
        QCOMPARE(recorder.calls, expected);
    }

    // Only the outermost batch is reported: the inner one begins and ends silently. The changes
    // inside are not held back or merged; they arrive one by one between the two batch calls.
    void batchesNestAndAreToldOnce() {
        Outline outline;
        Recorder recorder(outline);
        outline.setObserver(&recorder);
        {
            Outline::BatchUpdate outer(outline);
            outline.add("A");
            {
                Outline::BatchUpdate inner(outline);
                outline.addChild(1, "A1");
            }
            outline.expand(1);
        }
        const std::vector<std::string> expected{"batch started", "about to add root row 0", "added",
                                                "selected 1",    "about to add A row 0",    "added",
                                                "expanded A",    "batch finished"};
        QCOMPARE(recorder.calls, expected);
    }

    // Index 2 does not exist with one item, so addChild throws. Unwinding destroys the batch
    // object before the handler runs, which ends the batch; A, added before the error, stays.
    void batchEndsWhenAnErrorLeavesIt() {
        Outline outline;
        Recorder recorder(outline);
        outline.setObserver(&recorder);
        try {
            Outline::BatchUpdate batch(outline);
            outline.add("A");
            outline.addChild(2, "no such parent");
        } catch (const vcl::OutlineError&) {
        }
        QCOMPARE(recorder.calls.back(), std::string("batch finished"));
        QCOMPARE(outline.count(), 1);
    }

    void wideOutlineKeepsItsOrder() {
        // One parent with more children than a 16-bit count, each with one child: the
        // child lists grow through many block sizes.
        Outline outline;
        const Index top = 40000;
        for (Index i = 1; i <= top; ++i) {
            outline.add("top " + std::to_string(i));
        }
        // Runs from the end towards the front so that i is still the index of "top i" when its
        // child is added: an insert behind i shifts only later items. Steps of 1000 from 40000
        // down to 1000 give the 40 children counted below.
        for (Index i = top; i >= 1; i -= 1000) {
            outline.addChild(i, "child of " + std::to_string(i));
        }
        QCOMPARE(outline.count(), top + 40);
        Index index = 1;
        // index runs ahead of i by the number of children passed. "top 1000" is at 1000, its child
        // at 1001 and "top 1001" at 1002; at the end "top 40000" is at 40039 and its child at
        // 40040.
        for (Index i = 1; i <= top; ++i, ++index) {
            QCOMPARE(outline.text(index), "top " + std::to_string(i));
            if (i % 1000 == 0) {
                ++index;
                QCOMPARE(outline.text(index), "child of " + std::to_string(i));
                QCOMPARE(outline.parent(index), index - 1);
            }
        }
    }

    // Builds a single chain in which item i is the parent of i + 1, so index and level are equal.
    // The collapse at the top has to reach 2998 levels down to the last expanded item, and the
    // selection has to climb from the bottom to 1.
    void deepOutlineCollapsesToTheTop() {
        Outline outline;
        outline.add("level 1");
        const int depth = 3000;
        for (Index i = 1; i < depth; ++i) {
            outline.addChild(i, "deeper");
            outline.expand(i);
        }
        outline.setSelected(depth);
        QCOMPARE(outline.level(depth), depth);
        outline.collapse(1);
        QVERIFY(!outline.expanded(depth - 1));
        QCOMPARE(outline.selected(), 1);
    }

    // Applies the same operations to the outline and to the plain list, while the mirror follows
    // by notifications. The fixed seed gives std::mt19937 the same sequence on each run, so a
    // failure can be repeated.
    void randomOperationsMatchAPlainList() {
        Outline outline;
        ReferenceOutline reference;
        Mirror mirror(outline);
        outline.setObserver(&mirror);
        std::mt19937 random(20261222);
        // Gives a number from 0 to n - 1. n must not be 0, since the remainder would then divide
        // by zero; the branches that use it come after the one that catches an empty list.
        const auto below = [&](Index n) {
            return static_cast<Index>(random() % static_cast<std::uint32_t>(n));
        };
        for (int step = 1; step <= 9000; ++step) {
            const Index count = reference.count();
            const std::string text = "item " + std::to_string(step);
            const auto action = static_cast<unsigned>(random() % 100);
            if (step == 3000 || step == 6000) {
                outline.clear();
                reference.items.clear();
                reference.selected = 0;
            } else if (action < 15 || count == 0) {
                QCOMPARE(outline.add(text), reference.addChild(0, text));
            } else if (action < 60) {
                // Bias towards deep items so that the tree grows levels, not only rows.
                const Index parent = count - below(std::min(count, 20));
                QCOMPARE(outline.addChild(parent, text), reference.addChild(parent, text));
            } else if (action < 75) {
                const Index index = 1 + below(count);
                outline.expand(index);
                reference.items[static_cast<std::size_t>(index - 1)].expanded = true;
            } else if (action < 85) {
                const Index index = 1 + below(count);
                outline.collapse(index);
                reference.collapse(index);
            } else if (action < 95) {
                const Index index = 1 + below(count);
                outline.setSelected(index);
                reference.selected = index;
            } else {
                const Index index = 1 + below(count);
                QCOMPARE(outline.text(index), reference.at(index).text);
                QCOMPARE(outline.level(index), reference.at(index).level);
            }
            // The count and selection are cheap enough to compare after each step, which pins a
            // divergence to the step that caused it. The whole comparison scans for parents item
            // by item, so it runs only every 250 steps.
            QCOMPARE(outline.count(), reference.count());
            QCOMPARE(outline.selected(), reference.selected);
            if (step % 250 == 0) {
                compareWhole(outline, reference);
            }
        }
        compareWhole(outline, reference);
        // Guards against a run that tested hardly anything. About 60 of 100 actions add an item,
        // so the 3000 steps after the last clear should leave roughly 1800.
        QVERIFY(reference.count() > 1000);

        // The mirror, built from notifications alone, ends up where the outline is.
        QCOMPARE(mirror.pendingAdds, 0);
        QCOMPARE(mirror.selected, outline.selected());
        // One slot more than there are items, for the root.
        QCOMPARE(mirror.childCounts.size(), std::size_t(outline.count()) + 1);
        for (Index i = 1; i <= outline.count(); ++i) {
            const ItemId item = outline.itemAt(i);
            QCOMPARE(mirror.childCounts.at(item), outline.childCount(item));
            QCOMPARE(mirror.expanded.count(item) == 1, outline.expanded(i));
        }
    }
};

// The outline is a plain model, so this main function creates no application object.
QTEST_APPLESS_MAIN(TestOutline)
#include "test_outline.moc"
