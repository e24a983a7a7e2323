// What the program shows of native facts, driven as a user drives it and read back as a
// screen reader reads it. The Properties window: opened from the tree's menu and the
// class-data window, its facts in groups, Ctrl+C, F5, a window gone, links that select
// their window in the tree, and the command disabled with its reason on a desktop without
// native facts. The native ids in the tree's rows, on Copy's line and found by Search.
// Recordings that keep native facts: the recorder reads every window's facts, the file keeps
// them, the recording opened shows them as recorded, and --diff leaves out the facts that
// change from run to run unless all are asked for.

#include "compare/DesktopDiff.h"
#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_prop.h"
#include "shell/Quarrow_main.h"
#include "snapshot/Snapshot.h"
#include "support/FactsDesktop.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/OutlineView.h"
#include "win16/simulated/DesktopRecorder.h"
#include "win16/simulated/SimulatedDesktop.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using testing::FactsDesktop;
using testing::TestWindow;

std::vector<TestWindow> sampleWindows() {
    return {
        {1, "Notepad", "Untitled - Notepad", {{2, "Edit", "", {}}, {3, "Status", "Ready", {}}}},
        {4, "Clock", "Clock", {}},
    };
}

void walk(QAccessibleInterface* face, const std::function<void(QAccessibleInterface*)>& visit) {
    visit(face);
    for (int i = 0; i < face->childCount(); ++i) {
        if (QAccessibleInterface* child = face->child(i)) {
            walk(child, visit);
        }
    }
}

// What a screen reader reads of a window: the name of every part it finds, in its order.
QStringList accessibleNames(QWidget* window) {
    QStringList names;
    walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* face) {
        if (!face->state().invisible) {
            names << face->text(QAccessible::Name);
        }
    });
    return names;
}

// The rows of the facts tree as a screen reader reads them, cell by cell: "Fact=Value".
QStringList accessibleRows(QTreeWidget* tree) {
    QStringList rows;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tree);
    QAccessibleTableInterface* table = face->tableInterface();
    if (table == nullptr) {
        return rows;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface* label = table->cellAt(row, 0);
        QAccessibleInterface* value = table->cellAt(row, 1);
        rows << label->text(QAccessible::Name) +
                    (value != nullptr && !value->text(QAccessible::Name).isEmpty()
                         ? QLatin1Char('=') + value->text(QAccessible::Name)
                         : QString());
    }
    return rows;
}

const std::string kRecording = QUARROW_TEST_DATA "/recorded.json";

QStringList fieldNames(const compare::DesktopDiff& diff) {
    QStringList names;
    for (const compare::WindowChange& change : diff.windows) {
        for (const compare::FieldChange& field : change.fields) {
            names << QString::fromStdString(field.field + ": " + field.before + " -> " +
                                            field.after);
        }
    }
    return names;
}

win16::Fact* factOf(win16::Desktop& desktop, std::size_t window, const std::string& key) {
    auto& facts = desktop.nativeFacts[window].facts;
    const auto found = std::ranges::find(facts, key, &win16::Fact::key);
    return found != facts.end() ? &*found : nullptr;
}

} // namespace

class TestNativeFacts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::Application> app_;
    TQuarrow_Main* form_ = nullptr;
    std::shared_ptr<FactsDesktop> desktop_;

    template <typename T = QWidget> T* child(const char* name) const {
        return testing::namedChild<T>(form_, name);
    }
    vcl::OutlineView* tree() const { return child<vcl::OutlineView>("Outline1"); }
    const vcl::Outline& entries() const { return form_->outline1(); }
    std::string selectedText() const { return entries().text(entries().selected()); }

    void start(std::shared_ptr<win16::WindowSystem> backend) {
        win16::InstallWindowSystem(std::move(backend));
        form_ = app_->createForm<TQuarrow_Main>();
        app_->setMainForm(form_);
        form_->showNormal();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QTest::mouseClick(child<QPushButton>("btnFind"), Qt::LeftButton);
        tree()->setFocus();
    }
    void startWithFacts() {
        desktop_ = std::make_shared<FactsDesktop>(sampleWindows());
        start(desktop_);
    }
    void selectEntry(vcl::Outline::Index index) {
        tree()->setCurrentIndex(tree()->adapter().modelIndexAt(index));
    }
    std::vector<TWindowProperties*> propertiesWindows() const {
        return testing::windowsOfKind<TWindowProperties>(app_->ownedWindows());
    }
    // Alt+Enter in the main window, as a user opens it.
    TWindowProperties* openProperties() {
        const std::size_t before = propertiesWindows().size();
        QTest::keyClick(tree(), Qt::Key_Return, Qt::AltModifier);
        const auto open = propertiesWindows();
        if (open.size() != before + 1 || !QTest::qWaitForWindowActive(open.back())) {
            return nullptr;
        }
        return open.back();
    }
    static QTreeWidget* factsOf(TWindowProperties* window) {
        return testing::namedChild<QTreeWidget>(window, "Facts");
    }
    static QString statusOf(TWindowProperties* window) {
        return testing::namedChild<QLabel>(window, "lblStatus")->text();
    }

private slots:
    void init() {
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
    }
    void cleanup() {
        app_.reset();
        form_ = nullptr;
        win16::InstallWindowSystem(nullptr);
        desktop_.reset();
    }

    // Every fact of the window, in the groups' order, each group named once, told to a
    // screen reader row by row; a fact without a value says why.
    void theWindowShowsEveryFactInGroups() {
        startWithFacts();
        TWindowProperties* window = openProperties();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QStringLiteral("Window Properties: 0x1c00001"));
        QCOMPARE(accessibleRows(factsOf(window)),
                 QStringList({"General=3 facts", "Native id=0x1c00001", "Title=Untitled - Notepad",
                              "Width=101", "Links=3 facts", "Parent=the root window",
                              "Child=0x1c00002", "Child=0x1c00003", "Class=1 fact", "Class=Notepad",
                              "Process=1 fact", "Process id=(not set)", "All properties=1 fact",
                              "WM_NAME(STRING)=\"Untitled - Notepad\""}));
        const QStringList names = accessibleNames(window);
        QVERIFY2(names.contains(QStringLiteral("Untitled - Notepad")), qPrintable(names.join('|')));
        QVERIFY(names.contains(QStringLiteral("Read from the live window.")));
        for (const char* button : {"Select in Tree", "Refresh", "Close"}) {
            QVERIFY2(names.contains(QString::fromLatin1(button)), button);
        }
        // A desktop with facts but no events: the log is not offered, and the button says why.
        auto* watch = testing::namedChild<QPushButton>(window, "btnWatch");
        QCOMPARE(watch->text(), QStringLiteral("Watch events\u2026"));
        QVERIFY(!watch->isEnabled());
        QCOMPARE(watch->toolTip(),
                 QStringLiteral("Not available: this desktop reports nothing its windows do."));
    }

    // Ctrl+C copies the whole record as text, one fact a line under its group.
    void ctrlCCopiesEveryFact() {
        startWithFacts();
        selectEntry(2); // Clock
        TWindowProperties* window = openProperties();
        QVERIFY(window != nullptr);
        QApplication::clipboard()->clear();
        QTest::keyClick(factsOf(window), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Window Title: Clock\n"
                                "Native Id: 0x1c00004\n"
                                "Read from the live window.\n"
                                "\n[General]\nNative id: 0x1c00004\nTitle: Clock\nWidth: 104\n"
                                "\n[Links]\nParent: the root window\n"
                                "\n[Class]\nClass: Clock\n"
                                "\n[Process]\nProcess id: (not set)\n"
                                "\n[All properties]\nWM_NAME(STRING): \"Clock\"\n"));
    }

    // Several windows stay open, each for its own window, until each is closed.
    void severalStayOpenUntilClosed() {
        startWithFacts();
        QPointer<TWindowProperties> first = openProperties();
        selectEntry(2);
        tree()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QPointer<TWindowProperties> second = openProperties();
        QVERIFY(first && second && first != second);
        QCOMPARE(second->windowTitle(), QStringLiteral("Window Properties: 0x1c00004"));
        QTest::mouseClick(testing::namedChild<QPushButton>(first, "btnClose"), Qt::LeftButton);
        QTRY_VERIFY(!first);
        QVERIFY(second && second->isVisible());
    }

    // A window that has gone says so on F5, keeping what was read before, greyed; a window
    // that changed shows the change on F5.
    void f5ReadsAgainAndTellsAWindowGone() {
        startWithFacts();
        TWindowProperties* window = openProperties();
        QVERIFY(window != nullptr);
        desktop_->addChild(1, {9, "Button", "OK", {}});
        QTest::keyClick(factsOf(window), Qt::Key_F5);
        QVERIFY(accessibleRows(factsOf(window)).contains(QStringLiteral("Child=0x1c00009")));

        QVERIFY(desktop_->destroyWindow(1));
        QTest::keyClick(factsOf(window), Qt::Key_F5);
        const QString gone =
            QStringLiteral("The window has gone (window gone). The facts below are as it was "
                           "last read.");
        QCOMPARE(statusOf(window), gone);
        QVERIFY(accessibleNames(window).contains(gone));
        QVERIFY(
            accessibleRows(factsOf(window)).contains(QStringLiteral("Title=Untitled - Notepad")));
        QVERIFY(!factsOf(window)->topLevelItem(0)->child(0)->flags().testFlag(Qt::ItemIsEnabled));
        QApplication::clipboard()->clear();
        QTest::keyClick(factsOf(window), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QApplication::clipboard()->text().contains(gone));
    }

    // A window gone before Properties opens says so, with no facts at all.
    void aWindowGoneBeforeItOpensSaysSo() {
        startWithFacts();
        QVERIFY(desktop_->destroyWindow(4));
        selectEntry(2);
        TWindowProperties* window = openProperties();
        QVERIFY(window != nullptr);
        QCOMPARE(statusOf(window), QStringLiteral("The window has gone (window gone)."));
        QCOMPARE(factsOf(window)->topLevelItemCount(), 0);
    }

    // A link selects its window in the main window's tree, from a key, a double-click or
    // the button; a row without a link leaves the button disabled and Enter to Close.
    void aLinkSelectsItsWindowInTheTree_data() {
        QTest::addColumn<int>("how"); // 0 Enter, 1 double-click, 2 the button
        QTest::newRow("Enter") << 0;
        QTest::newRow("double-click") << 1;
        QTest::newRow("Select in Tree") << 2;
    }
    void aLinkSelectsItsWindowInTheTree() {
        QFETCH(int, how);
        startWithFacts();
        QPointer<TWindowProperties> window = openProperties();
        QVERIFY(window != nullptr);
        QTreeWidget* facts = factsOf(window);
        auto* select = testing::namedChild<QPushButton>(window, "btnSelect");
        QTreeWidgetItem* links = facts->topLevelItem(1);
        QCOMPARE(links->text(0), QStringLiteral("Links"));
        facts->setCurrentItem(links->child(0)); // the root window: no link
        QVERIFY(!select->isEnabled());
        facts->setCurrentItem(links->child(2)); // Status, below an entry not yet opened
        QVERIFY(select->isEnabled());
        if (how == 0) {
            QTest::keyClick(facts, Qt::Key_Return);
        } else if (how == 1) {
            const QRect row = facts->visualItemRect(links->child(2));
            // The first click of the two, then the second, as the platform sends them.
            QTest::mouseClick(facts->viewport(), Qt::LeftButton, {}, row.center());
            QTest::mouseDClick(facts->viewport(), Qt::LeftButton, {}, row.center());
        } else {
            QTest::mouseClick(select, Qt::LeftButton);
        }
        QCOMPARE(selectedText(), std::string("Ready"));
        QVERIFY(entries().level(entries().selected()) == 2);
        QVERIFY(window); // the Properties window stays open
        QTRY_COMPARE(QApplication::activeWindow(), form_);
    }

    void enterOnARowWithoutALinkPressesClose() {
        startWithFacts();
        QPointer<TWindowProperties> window = openProperties();
        QVERIFY(window != nullptr);
        factsOf(window)->setCurrentItem(factsOf(window)->topLevelItem(0)->child(1));
        QTest::keyClick(factsOf(window), Qt::Key_Return);
        QTRY_VERIFY(!window);
    }

    // Each row of a live window gives its native id, as its tooltip and to a screen reader;
    // a desktop without ids gives none.
    void theTreeGivesEachWindowsNativeId() {
        startWithFacts();
        QTest::keyClick(child<QPushButton>("btnChildren"), Qt::Key_Space);
        const QModelIndex status = tree()->adapter().modelIndexAt(3);
        QCOMPARE(status.data().toString(), QStringLiteral("Ready"));
        QCOMPARE(status.data(Qt::ToolTipRole).toString(), QStringLiteral("Native id 0x1c00003"));
        QAccessibleInterface* row = nullptr;
        walk(QAccessible::queryAccessibleInterface(tree()), [&](QAccessibleInterface* item) {
            if (item->role() == QAccessible::TreeItem &&
                item->text(QAccessible::Name) == QStringLiteral("Ready")) {
                row = item;
            }
        });
        QVERIFY(row != nullptr);
        QCOMPARE(row->text(QAccessible::Description), QStringLiteral("Native id 0x1c00003"));

        desktop_->destroyWindow(3); // gone: no id to give
        QVERIFY(status.data(Qt::ToolTipRole).isNull());
    }

    // Copy puts the entry text, the handle and the native id on the line, tab-separated.
    void copyPutsTheNativeIdOnTheLine() {
        startWithFacts();
        selectEntry(2);
        QApplication::clipboard()->clear();
        QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Clock\t4\t0x1c00004"));
    }

    // The search dialog finds a window by its native id, typed in full, also below an
    // entry not yet opened.
    void searchFindsAWindowByItsNativeId() {
        startWithFacts();
        QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
        auto* text = testing::namedChild<QLineEdit>(form_->findChild<QDialog*>(), "edtSearch");
        QTest::keyClicks(text, "0x1c00003");
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(selectedText(), std::string("Ready"));
        text->selectAll();
        QTest::keyClicks(text, "0x1c0000");
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(selectedText(), std::string("Ready")); // a part of an id finds nothing
    }

    // The class-data window opens the same window by Alt+Enter and by its own menu, and
    // gives the native id with the title.
    void theClassDataWindowOpensPropertiesAndShowsTheId() {
        startWithFacts();
        selectEntry(2);
        QTest::keyClick(tree(), Qt::Key_Return);
        TClassData* classData = nullptr;
        for (QWidget* window : app_->ownedWindows()) {
            classData = classData != nullptr ? classData : qobject_cast<TClassData*>(window);
        }
        QVERIFY(classData != nullptr);
        QCOMPARE(testing::namedChild<QWidget>(classData, "lblWinName")->toolTip(),
                 QStringLiteral("Native id: 0x1c00004"));
        QCOMPARE(classData->size(), QSize(415, 386)); // its boxes as they were
        auto* properties = testing::namedChild<QAction>(classData, "actProperties");
        QVERIFY(properties->isEnabled());
        QVERIFY(classData->actions().contains(properties));
        QCOMPARE(classData->contextMenuPolicy(), Qt::ActionsContextMenu);
        QTest::keyClick(classData, Qt::Key_Return, Qt::AltModifier);
        QCOMPARE(propertiesWindows().size(), 1u);
        QCOMPARE(propertiesWindows().front()->windowTitle(),
                 QStringLiteral("Window Properties: 0x1c00004"));
    }

    // On a desktop without facts the command stays in the menu, disabled, and says why, as
    // F3 and F4 do; Alt+Enter opens nothing, and the class-data window's command is off too.
    void withoutFactsTheCommandSaysWhy() {
        start(std::make_shared<win16::SimulatedDesktop>(
            win16::readSnapshotFile(QUARROW_TEST_DATA "/mainwin-tree.json")));
        auto* properties = child<QAction>("actProperties");
        QVERIFY(!properties->isEnabled());
        QCOMPARE(properties->toolTip(),
                 QStringLiteral("Not available: the windows listed have no native facts (the "
                                "built-in desktop and snapshot files without recorded facts hold "
                                "only the 16-bit view)."));
        QVERIFY(child<QWidget>("TreeMenu")
                    ->accessibleDescription()
                    .contains(QStringLiteral("Properties\u2026: Not available")));
        QTest::keyClick(tree(), Qt::Key_Return, Qt::AltModifier);
        QVERIFY(propertiesWindows().empty());
        QTest::keyClick(tree(), Qt::Key_Return);
        for (QWidget* window : app_->ownedWindows()) {
            if (auto* classData = qobject_cast<TClassData*>(window)) {
                QVERIFY(!testing::namedChild<QAction>(classData, "actProperties")->isEnabled());
                QVERIFY(testing::namedChild<QWidget>(classData, "lblWinName")->toolTip().isEmpty());
            }
        }
    }
    // Every window recorded keeps its facts, as the desktop gave them, in tree order; the
    // file written reads back the same.
    void theRecorderKeepsEveryWindowsFacts() {
        FactsDesktop live(
            {{1, "Notepad", "Notepad", {{2, "Edit", "", {}}}}, {4, "Clock", "Clock", {}}});
        const win16::Desktop recorded = win16::DesktopRecorder(live).record();
        QCOMPARE(recorded.nativeFacts.size(), 3u);
        const win16::SnapshotHandle order[] = {1, 2, 4};
        for (std::size_t i = 0; i < 3; ++i) {
            const win16::RecordedFacts& facts = recorded.nativeFacts[i];
            QCOMPARE(facts.window, order[i]);
            QCOMPARE(facts.nativeId, FactsDesktop::idOf(order[i]));
            QVERIFY(facts.facts == live.nativeFacts(order[i]).facts);
        }
        QVERIFY(win16::parseSnapshot(win16::writeSnapshot(recorded), "again.json") == recorded);
    }

    // A desktop without facts records none, and its file stays the version it was.
    void aDesktopWithoutFactsRecordsNone() {
        testing::CountingDesktop plain({{1, "Notepad", "Notepad", {}}});
        const win16::Desktop recorded = win16::DesktopRecorder(plain).record();
        QVERIFY(recorded.nativeFacts.empty());
        QVERIFY(win16::writeSnapshot(recorded).find("\"version\": 1,") != std::string::npos);
    }

    // The recording opened: Properties says the facts are recorded, shows them, and its
    // links, the tree's tooltips and Search use the recorded ids; a window recorded without
    // facts says so.
    void aRecordingShowsItsFactsAsRecorded() {
        start(std::make_shared<win16::SimulatedDesktop>(win16::readSnapshotFile(kRecording)));
        QVERIFY(child<QAction>("actProperties")->isEnabled());
        QCOMPARE(tree()->currentIndex().data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Native id 0x800017"));
        TWindowProperties* window = openProperties();
        QVERIFY(window != nullptr);
        QCOMPARE(statusOf(window),
                 QStringLiteral("Recorded: read back from the snapshot file, as the window was "
                                "when it was recorded."));
        QTreeWidget* facts = factsOf(window);
        QCOMPARE(facts->topLevelItem(0)->child(0)->text(1), QStringLiteral("0x800017"));
        const auto child =
            facts->findItems(QStringLiteral("0x80001c"), Qt::MatchExactly | Qt::MatchRecursive, 1);
        QCOMPARE(child.size(), 1);
        facts->setCurrentItem(child.front());
        QTest::keyClick(facts, Qt::Key_Return);
        QCOMPARE(selectedText(), std::string("{ ClassName: InputOutput }"));

        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        QTest::keyClick(tree(), Qt::Key_End); // xlogo, recorded without facts
        QCOMPARE(selectedText(), std::string("xlogo"));
        TWindowProperties* bare = openProperties();
        QVERIFY(bare != nullptr && bare != window);
        QCOMPARE(statusOf(bare), QStringLiteral("No native facts: not recorded."));
    }

    // Two recordings of one program, made in two runs: ids, geometry and state differ, and
    // --diff says nothing of them unless all are asked for; a fact that says something of
    // the program itself is a change either way.
    void diffLeavesRunToRunFactsOutUnlessAll() {
        const win16::Desktop older = win16::readSnapshotFile(kRecording);
        win16::Desktop newer = older;
        factOf(newer, 0, "native_id")->value = "0xa00017";
        factOf(newer, 0, "width")->value = "500";
        factOf(newer, 0, "map_state")->value = "IsUnMapped";
        factOf(newer, 0, "child")->value = "0xa0001c";
        factOf(newer, 1, "parent")->value = "0xa00017";
        QVERIFY(compare::diffDesktops(older, newer).equal());
        QCOMPARE(
            fieldNames(compare::diffDesktops(older, newer, {.allFacts = true})),
            QStringList({"fact.native_id: 0x800017 -> 0xa00017", "fact.width: 484 -> 500",
                         "fact.map_state: IsViewable -> IsUnMapped",
                         "fact.child: 0x80001c -> 0xa0001c", "fact.parent: 0x800017 -> 0xa00017"}));

        factOf(newer, 0, "WM_CLASS")->value = "\"xterm\", \"UXTerm\"";
        factOf(newer, 0, "pid")->missing.clear();
        factOf(newer, 0, "pid")->value = "4242";
        newer.nativeFacts.pop_back(); // the child recorded without facts this time
        QCOMPARE(fieldNames(compare::diffDesktops(older, newer)),
                 QStringList({"fact.WM_CLASS: \"xterm\", \"XTerm\" -> \"xterm\", \"UXTerm\""}));
    }
};

QTEST_MAIN(TestNativeFacts)
#include "test_native_facts.moc"
