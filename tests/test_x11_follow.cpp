// The tree that follows the live X11 desktop of an Xvfb of the test's own, read as a screen
// reader reads it: a window made, renamed and destroyed by the tests' client appears, changes
// and goes in that order, a child made in an opened entry appears there, and the opened entry
// and the selection stay as Refresh keeps them; a burst of a thousand windows and their
// destruction leave the tree as a fresh Find lists it, for a few walks, not one a window.

#include "shell/Quarrow_main.h"
#include "support/TestClient.h"
#include "support/TreeEntries.h"
#include "support/Widgets.h"
#include "support/XChanges.h"
#include "vcl/Application.h"
#include "vcl/OutlineView.h"
#include "win16/WindowSystem.h"
#include "win16/x11/X11Desktop.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms && !done(); waited += 25) {
        QTest::qWait(25);
    }
    return done();
}

// An entry as a screen reader is told of it.
struct Heard {
    QString name;
    bool expanded = false;
    bool selected = false;
};

void walk(QAccessibleInterface* face, const std::function<void(QAccessibleInterface*)>& visit) {
    visit(face);
    for (int i = 0; i < face->childCount(); ++i) {
        if (QAccessibleInterface* child = face->child(i)) {
            walk(child, visit);
        }
    }
}

} // namespace

class TestX11Follow : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::XSession> session_;
    std::unique_ptr<testing::TestClient> client_;
    std::shared_ptr<win16::x11::X11Desktop> desktop_;
    std::unique_ptr<vcl::Application> app_;
    QPointer<TQuarrow_Main> form_;

    vcl::OutlineView* tree() const {
        return testing::namedChild<vcl::OutlineView>(form_, "Outline1");
    }
    void press(const char* button) {
        QTest::mouseClick(testing::namedChild<QPushButton>(form_, button), Qt::LeftButton);
    }
    QAction* followCommand() const {
        return form_->findChild<QAction*>(QStringLiteral("actFollow"));
    }

    // The entries of the tree as the accessibility interface tells them.
    std::vector<Heard> heard() const {
        std::vector<Heard> entries;
        walk(QAccessible::queryAccessibleInterface(tree()), [&](QAccessibleInterface* item) {
            if (item->role() == QAccessible::TreeItem) {
                entries.push_back({item->text(QAccessible::Name), item->state().expanded != 0,
                                   item->state().selected != 0});
            }
        });
        return entries;
    }
    bool hears(const QString& name) const {
        const auto entries = heard();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const Heard& entry) { return entry.name == name; });
    }
    QString heardSelected() const {
        for (const Heard& entry : heard()) {
            if (entry.selected) {
                return entry.name;
            }
        }
        return {};
    }
    bool heardExpanded(const QString& name) const {
        for (const Heard& entry : heard()) {
            if (entry.name == name) {
                return entry.expanded;
            }
        }
        return false;
    }
    QString heardNames() const {
        QStringList names;
        for (const Heard& entry : heard()) {
            names << entry.name;
        }
        return names.join(QStringLiteral(" | "));
    }
    // Moves the tree's selection to the entry with that text, as the arrow keys do.
    void selectEntry(const QString& text) {
        if (!testing::selectEntryByKeys(*tree(), form_->outline1(), text)) {
            QFAIL(qPrintable("no entry " + text));
        }
    }
    // The tree as it stands: each entry indented by its level, "+" before an opened one.
    QStringList shape() const { return testing::treeShape(form_->outline1()); }
    int entriesNamed(const QString& prefix) const {
        int count = 0;
        for (const QString& line : shape()) {
            count += line.startsWith(prefix) ? 1 : 0;
        }
        return count;
    }

    // The program on a server of the test's own (under twm when `managed`), with the tests'
    // client on it; false (the test skipped or failed) when it cannot start.
    bool start(bool managed = false) {
        session_ = std::make_unique<testing::XSession>();
        if (!session_->ok()) {
            QTest::qSkip(qPrintable(session_->problem()), __FILE__, __LINE__);
            return false;
        }
        if (managed && !session_->startWindowManager()) {
            QTest::qSkip("twm is not installed (make deps installs it)", __FILE__, __LINE__);
            return false;
        }
        client_ = std::make_unique<testing::TestClient>(*session_);
        if (!client_->ok()) {
            QTest::qFail("the tests' X client did not start", __FILE__, __LINE__);
            return false;
        }
        desktop_ = std::make_shared<win16::x11::X11Desktop>(session_->display().toStdString());
        win16::InstallWindowSystem(desktop_);
        app_ = std::make_unique<vcl::Application>(*qApp);
        form_ = app_->createForm<TQuarrow_Main>();
        form_->showNormal();
        form_->activateWindow();
        return QTest::qWaitForWindowActive(form_);
    }

private slots:
    void cleanup() {
        app_.reset();
        win16::InstallWindowSystem(nullptr);
        desktop_.reset();
        client_.reset();
        session_.reset();
    }

    void aWindowMadeRenamedAndDestroyedAppearsChangesAndGoes() {
        if (!start()) {
            return;
        }
        press("btnFind");
        selectEntry("Parent");
        press("btnChildren");
        selectEntry("Child B");
        auto* menu = form_->findChild<QMenu*>(QStringLiteral("TreeMenu"));
        QVERIFY(followCommand() != nullptr && menu->actions().contains(followCommand()));
        QVERIFY(!followCommand()->isChecked());
        followCommand()->trigger(); // as the menu's item does
        QVERIFY(form_->following());

        const xcb_window_t made = client_->make("followed", "", "Followed window");
        QVERIFY(made != 0);
        QVERIFY2(waitUntil([&] { return hears("Followed window"); }), qPrintable(heardNames()));
        testing::XChanges changes(session_->display());
        changes.retitle(made, "Renamed window");
        QVERIFY2(waitUntil([&] { return hears("Renamed window") && !hears("Followed window"); }),
                 qPrintable(heardNames()));
        // A move changes nothing the tree shows.
        changes.place(made, 300, 200, 90, 40);
        QVERIFY(client_->make("late child", "parent", "Late child") != 0);
        QVERIFY2(waitUntil([&] { return hears("Late child"); }), qPrintable(heardNames()));
        const QStringList withChild = shape();
        const auto parentRow = withChild.indexOf("+ Parent");
        QVERIFY(parentRow >= 0);
        QCOMPARE(withChild.at(parentRow + 1), QString("  Late child"));
        QCOMPARE(client_->command("destroy followed"), QString("destroyed followed"));
        QVERIFY2(waitUntil([&] { return !hears("Renamed window"); }), qPrintable(heardNames()));

        // What was opened and selected stays so, as Refresh keeps it.
        QVERIFY(heardExpanded("Parent"));
        QCOMPARE(heardSelected(), QString("Child B"));
        QVERIFY(form_->followedRefreshes() >= 4);

        // Unchecked, the tree stands still.
        followCommand()->trigger();
        QVERIFY(!form_->following());
        QVERIFY(client_->make("unseen", "", "Unseen window") != 0);
        QTest::qWait(TQuarrow_Main::kFollowMostWaitMs + 200);
        QVERIFY(!hears("Unseen window"));
    }

    // Under a window manager a client is framed and given WM_STATE after it is made: it is
    // listed once it is managed, and goes with its frame.
    void underAWindowManagerANewClientIsFollowed() {
        if (!start(true)) {
            return;
        }
        press("btnFind");
        form_->setFollowing(true);
        const xcb_window_t made = client_->make("managed", "", "Managed window");
        QVERIFY(made != 0);
        QVERIFY2(waitUntil([&] { return hears("Managed window"); }), qPrintable(heardNames()));
        const QStringList followed = shape();
        press("btnFind");
        QCOMPARE(followed, shape());
        form_->setFollowing(true);
        QCOMPARE(client_->command("destroy managed"), QString("destroyed managed"));
        QVERIFY2(waitUntil([&] { return !hears("Managed window"); }), qPrintable(heardNames()));
    }

    void aBurstOfWindowsAndTheirEndLeaveTheTreeAsAFreshFindListsIt() {
        if (!start()) {
            return;
        }
        press("btnFind");
        form_->setFollowing(true);
        QVERIFY(form_->following());
        const int kBurst = 1000;
        const std::uint64_t tripsBefore = desktop_->connection().roundTrips();
        const int refreshesBefore = form_->followedRefreshes();

        QCOMPARE(client_->command("burst 1000"), QString("burst 1000"));
        QVERIFY2(waitUntil([&] { return entriesNamed("Burst ") == kBurst; }),
                 qPrintable(QString::number(entriesNamed("Burst "))));
        QTest::qWait(TQuarrow_Main::kFollowMostWaitMs);
        const QStringList followed = shape();
        press("btnFind");
        QCOMPARE(followed, shape());
        const int burstRefreshes = form_->followedRefreshes() - refreshesBefore;

        QCOMPARE(client_->command("unburst"), QString("unburst 1000"));
        QVERIFY2(waitUntil([&] { return entriesNamed("Burst ") == 0; }),
                 qPrintable(QString::number(entriesNamed("Burst "))));
        QTest::qWait(TQuarrow_Main::kFollowMostWaitMs);
        const QStringList after = shape();
        press("btnFind");
        QCOMPARE(after, shape());

        // A walk costs a few round trips; one a window would cost thousands.
        const int refreshes = form_->followedRefreshes() - refreshesBefore;
        const std::uint64_t trips = desktop_->connection().roundTrips() - tripsBefore;
        qInfo("a burst of %d windows: %d refreshes; with their end %d refreshes, %llu round trips",
              kBurst, burstRefreshes, refreshes, static_cast<unsigned long long>(trips));
        QVERIFY2(burstRefreshes <= 4, qPrintable(QString::number(burstRefreshes)));
        QVERIFY2(refreshes <= 8, qPrintable(QString::number(refreshes)));
        QVERIFY2(trips < 200, qPrintable(QString::number(trips)));
    }
};

QTEST_MAIN(TestX11Follow)
#include "test_x11_follow.moc"
