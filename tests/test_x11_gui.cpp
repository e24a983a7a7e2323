// The main window and the class-data window over the live X11 desktop of an Xvfb of the
// test's own: the tree shows the windows of the tests' X client in any script, the class-data
// window shows their class, style, module and icon, a malformed icon is "Bad Icon", a window
// closed after Find answers as stale without an error box, Refresh keeps what was open and
// selected while windows come and go, a window is picked on screen and highlighted there, and
// a server that goes away is told once while the program goes on and Exit works.

#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_prop.h"
#include "shell/Quarrow_main.h"
#include "support/BoxWatcher.h"
#include "support/Screenshot.h"
#include "support/TestClient.h"
#include "support/TreeEntries.h"
#include "support/Widgets.h"
#include "support/XTools.h"
#include "vcl/Application.h"
#include "vcl/OutlineView.h"
#include "win16/WindowSystem.h"
#include "win16/x11/X11Desktop.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include <memory>
#include <vector>

namespace {

// What the test sees of the server, through a connection of its own.
class ServerView {
public:
    // The root is taken from the first screen in the connection's setup data, so `connection_` has
    // to be initialized before `root_`. Members are initialized in the order they are declared, so
    // the two fields must keep theirs.
    explicit ServerView(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)),
          root_(xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root) {}
    ~ServerView() { xcb_disconnect(connection_); }
    ServerView(const ServerView&) = delete;
    ServerView& operator=(const ServerView&) = delete;

    // A window's place on the screen, its border included.
    xcb_window_t root() const { return root_; }
    QRect rectangleOf(xcb_window_t window) const {
        auto* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        QRect rect;
        if (geometry != nullptr && origin != nullptr) {
            const int border = geometry->border_width;
            rect = QRect(origin->dst_x - border, origin->dst_y - border,
                         geometry->width + 2 * border, geometry->height + 2 * border);
        }
        std::free(geometry);
        std::free(origin);
        return rect;
    }
    // True when the child of the root holding `window` (its frame, under a window manager)
    // is the topmost one.
    bool onTop(xcb_window_t window) const {
        xcb_window_t topLevel = window;
        for (xcb_window_t at = window; at != root_ && at != XCB_WINDOW_NONE;) {
            auto* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, at), nullptr);
            topLevel = at;
            at = tree != nullptr ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
            std::free(tree);
        }
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        const int count = tree != nullptr ? xcb_query_tree_children_length(tree) : 0;
        const bool top = count > 0 && xcb_query_tree_children(tree)[count - 1] == topLevel;
        std::free(tree);
        return top;
    }
    // The override-redirect children of the root, and of them those on screen.
    std::vector<QRect> overrideRedirectWindows(bool viewableOnly) const {
        std::vector<QRect> found;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            if (attributes != nullptr && attributes->override_redirect != 0 &&
                (!viewableOnly || attributes->map_state == XCB_MAP_STATE_VIEWABLE)) {
                found.push_back(rectangleOf(children[i]));
            }
            std::free(attributes);
        }
        std::free(tree);
        return found;
    }
    // True when this connection can take the pointer and the keyboard: nobody holds them.
    bool inputFree() {
        const bool free = grab();
        release();
        return free;
    }
    bool grab() {
        auto* pointer = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
            nullptr);
        auto* keyboard =
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool taken = pointer != nullptr && pointer->status == XCB_GRAB_STATUS_SUCCESS &&
                           keyboard != nullptr && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(pointer);
        std::free(keyboard);
        return taken;
    }
    void release() {
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// The four sides of a 3-pixel frame around `rect`, and nothing over it.
bool framesAround(const std::vector<QRect>& sides, const QRect& rect) {
    // The count is checked first because the union below could have the right outline with a side
    // missing. For a 100 x 50 window at (10, 10) the outline must be 106 x 56 at (7, 7).
    if (sides.size() != 4) {
        return false;
    }
    QRect outer;
    for (const QRect& side : sides) {
        // A side's thickness is its smaller dimension, which works for horizontal and vertical
        // sides alike. Touching the framed rectangle is a failure, as the frame must leave the
        // window uncovered.
        if (side.intersects(rect) || std::min(side.width(), side.height()) != 3) {
            return false;
        }
        outer = outer.united(side);
    }
    return outer == rect.adjusted(-3, -3, 3, 3);
}

// `checkedStyles()` reports in this order, so the expected lists in the tests have to follow it
// too.
const QStringList kStyleBoxes{"cbBAClient",    "cbBAWindow", "cbClassDC", "cbDblclks",
                              "cbHredraw",     "cbNoclose",  "cbOwndc",   "cbParentdc",
                              "cbGlobalClass", "cbSavebits", "cbVredraw"};

} // namespace

class TestX11Gui : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::XSession> session_;
    std::unique_ptr<testing::TestClient> client_;
    std::unique_ptr<vcl::Application> app_;
    // This does not own the form. It turns null by itself when the form is deleted, which lets
    // `startOnServerOfItsOwn()` check it after a failed start.
    QPointer<TQuarrow_Main> form_;

    template <typename T = QWidget> T* part(QWidget* window, const char* name) const {
        return testing::namedChild<T>(window, name);
    }
    // The click is delivered before this returns, so what the button's handler does directly can
    // be checked on the next line. What arrives through the event loop needs one of the QTRY
    // macros.
    void press(const char* button) {
        QTest::mouseClick(part<QPushButton>(form_, button), Qt::LeftButton);
    }
    vcl::OutlineView* tree() const { return part<vcl::OutlineView>(form_, "Outline1"); }

    QStringList topLevelEntries() const {
        QStringList texts;
        const vcl::Outline& entries = form_->outline1();
        for (vcl::Outline::Index i = 1; i <= entries.count(); ++i) {
            if (entries.level(i) == 1) {
                texts << QString::fromStdString(entries.text(i));
            }
        }
        return texts;
    }
    // Moves the tree's selection to the entry with that text, as the arrow keys do.
    void selectEntry(const QString& text) {
        if (!testing::selectEntryByKeys(*tree(), form_->outline1(), text)) {
            QFAIL(qPrintable("no entry " + text));
        }
    }
    // The tree as it stands: each entry indented by its level, "+" before an opened one.
    QStringList shape() const { return testing::treeShape(form_->outline1()); }
    // The Properties windows open, oldest first.
    std::vector<TWindowProperties*> openedProperties() const {
        return testing::windowsOfKind<TWindowProperties>(app_->ownedWindows());
    }
    // Alt+Enter on the selected entry: the Properties window it opens, once it is active.
    TWindowProperties* openProperties() {
        const std::size_t before = openedProperties().size();
        QTest::keyClick(tree(), Qt::Key_Return, Qt::AltModifier);
        const auto after = openedProperties();
        return after.size() == before + 1 && QTest::qWaitForWindowActive(after.back())
                   ? after.back()
                   : nullptr;
    }
    // The rows of a facts tree as a screen reader finds them: a group (a row that opens) by
    // its name alone, a fact as "Fact: Value", in the order shown.
    static QStringList spokenRows(QTreeWidget* facts) {
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(facts);
        struct Row {
            QString fact, value;
            bool group = false;
        };
        std::map<int, Row> rows;
        for (int i = 0; tree != nullptr && i < tree->childCount(); ++i) {
            QAccessibleInterface* cell = tree->child(i);
            QAccessibleTableCellInterface* place =
                cell != nullptr ? cell->tableCellInterface() : nullptr;
            if (place == nullptr || cell->role() != QAccessible::TreeItem) {
                continue;
            }
            Row& row = rows[place->rowIndex()];
            if (place->columnIndex() == 0) {
                row.fact = cell->text(QAccessible::Name);
                row.group = cell->state().expandable;
            } else {
                row.value = cell->text(QAccessible::Name);
            }
        }
        QStringList out;
        for (const auto& [index, row] : rows) {
            out << (row.group ? row.fact : row.fact + ": " + row.value);
        }
        return out;
    }
    TClassData* openClassData(const QString& entry) {
        selectEntry(entry);
        press("btnInfo");
        TClassData* found = nullptr;
        for (QWidget* window : app_->ownedWindows()) {
            if (auto* classData = qobject_cast<TClassData*>(window)) {
                found = classData;
            }
        }
        return found;
    }
    void xdotool(const QStringList& arguments, testing::XSession* on = nullptr) {
        QProcess tool;
        tool.setProcessEnvironment((on != nullptr ? on : session_.get())->environment());
        tool.start(QStringLiteral("xdotool"), arguments);
        QVERIFY(tool.waitForFinished(10000));
    }
    QString selectedText() const {
        const vcl::Outline& entries = form_->outline1();
        return entries.selected() > 0 ? QString::fromStdString(entries.text(entries.selected()))
                                      : QString();
    }
    QString shown(QWidget* window, const char* name) const {
        return part<QLineEdit>(window, name)->text();
    }
    QStringList checkedStyles(QWidget* window) const {
        QStringList checked;
        for (const QString& name : kStyleBoxes) {
            if (part<QCheckBox>(window, qPrintable(name))->isChecked()) {
                checked << name;
            }
        }
        return checked;
    }
    void startOn(testing::XSession& session) {
        win16::InstallWindowSystem(
            std::make_shared<win16::x11::X11Desktop>(session.display().toStdString()));
        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        form_ = app_->createForm<TQuarrow_Main>();
        form_->showNormal();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }

    // The program on a server of the test's own, with the tests' client on it.
    bool startOnServerOfItsOwn(testing::XSession& session,
                               std::unique_ptr<testing::TestClient>& client) {
        // The caller keeps the session and the client as locals, with the session declared first
        // so that the client is destroyed before its server.
        if (!session.ok()) {
            return false;
        }
        client = std::make_unique<testing::TestClient>(session);
        if (!client->ok()) {
            return false;
        }
        // `init()` has already started the program on the shared server. That one must be torn
        // down before another desktop is installed and a new form built.
        cleanup();
        startOn(session);
        return form_ != nullptr && form_->isActiveWindow();
    }

private slots:
    void initTestCase() {
        session_ = std::make_unique<testing::XSession>();
        if (!session_->ok()) {
            // Skipping here skips the whole class, so a machine where the server cannot be started
            // reports the reason instead of failures.
            QSKIP(qPrintable(session_->problem()));
        }
        client_ = std::make_unique<testing::TestClient>(*session_);
        QVERIFY(client_->ok());
    }
    // A new program for each test means an empty tree and no open class-data windows at the start.
    // The pick test relies on this when it expects a count of 0.
    void init() {
        if (session_->ok()) {
            startOn(*session_);
        }
    }
    void cleanup() {
        // The application goes first, so its windows are never left alive without the window
        // system they ask. Calling this twice does no harm, which matters because
        // `startOnServerOfItsOwn()` calls it in the middle of a test.
        app_.reset();
        win16::InstallWindowSystem(nullptr);
    }
    void cleanupTestCase() {
        // The client is a program connected to the session's server, so it is ended while that
        // server still runs.
        client_.reset();
        session_.reset();
    }

    // This expects "Doomed window" on the shared server, so it has to stay ahead of the test that
    // destroys it there.
    void theTreeShowsTitlesInAnyScript() {
        press("btnFind");
        QCOMPARE(topLevelEntries(),
                 (QStringList{"Doomed window", "Parent", "{ ClassName: InputOutput }",
                              "Grüß Gott ✓", QString(63, QChar(0x03A9)), "Rocket 🚀 launch",
                              "漢字のウィンドウ", "Καλημέρα κόσμε", "Café crème"}));
        selectEntry("Parent");
        press("btnChildren");
        const vcl::Outline& entries = form_->outline1();
        const auto parent = entries.selected();
        // The five are the three children of Parent and the two windows inside Child A, which are
        // listed at the same level until Child A is opened itself.
        QCOMPARE(entries.childCount(entries.itemAt(parent)), 5);
        // The entries after Parent are the InputOnly window, Child B and then Child A, hence the
        // offset of 3.
        QCOMPARE(QString::fromStdString(entries.text(parent + 3)), QString("Child A"));
        // The view draws what the tree holds, in whatever script.
        QCOMPARE(tree()->model()->index(7, 0).data().toString(), QString("Καλημέρα κόσμε"));
    }

    void theClassDataWindowShowsClassStyleModuleAndIcon() {
        press("btnFind");
        TClassData* window = openClassData("Καλημέρα κόσμε");
        QVERIFY(window != nullptr);
        QCOMPARE(shown(window, "lblWinName"), QString("Καλημέρα κόσμε"));
        QCOMPARE(shown(window, "lblClsName"), QString("GreekClass"));
        QCOMPARE(part<QLabel>(window, "lblCB")->text().trimmed(), QString("0"));
        QCOMPARE(part<QLabel>(window, "lblWB")->text().trimmed(), QString("0"));
        // The module is compared with the canonical path, so a build directory reached through a
        // symbolic link does not make the test fail.
        QCOMPARE(shown(window, "lblModName"),
                 QFileInfo(QStringLiteral(QUARROW_X11_CLIENT)).canonicalFilePath());
        QCOMPARE(checkedStyles(window), (QStringList{"cbHredraw", "cbNoclose", "cbVredraw"}));
        const QImage icon = part<QLabel>(window, "Image1")->pixmap().toImage();
        QCOMPARE(icon.size(), QSize(32, 32));
        // The middle pixel is opaque green, alpha being in the top byte.
        QCOMPARE(icon.pixel(16, 16), 0xFF00FF00u);
        testing::saveScreenshotIfAsked(window, QStringLiteral("x11-class-data-window.png"));

        // The first window is still open here, so this also shows that a second one gets data of
        // its own.
        TClassData* latin = openClassData("Café crème");
        QCOMPARE(shown(latin, "lblClsName"), QString("Latin1Class"));
        QCOMPARE(checkedStyles(latin), QStringList{"cbSavebits"});
        // A window without an icon leaves the picture empty, unlike a malformed icon, which brings
        // up a message.
        QVERIFY(part<QLabel>(latin, "Image1")->pixmap().isNull());
    }

    void aMalformedIconIsBadIcon() {
        press("btnFind");
        // The watcher is created before the button is pressed, so that a box raised while the
        // window opens is not missed.
        testing::BoxWatcher boxes;
        TClassData* window = openClassData("Rocket 🚀 launch");
        QTRY_COMPARE(boxes.boxes().size(), 1u);
        QCOMPARE(boxes.boxes().front().text, QString("Bad Icon"));
        // The bad icon does not stop the rest: the window opens and the class name is filled in.
        QCOMPARE(shown(window, "lblClsName"), QString("EmojiClass"));
    }

    void aWindowClosedAfterFindAnswersAsStale() {
        press("btnFind");
        // The tree still holds the window's handle from Find, which is now stale. The window stays
        // gone from the shared server for the tests that follow.
        QCOMPARE(client_->command("destroy doomed"), QString("destroyed doomed"));
        testing::BoxWatcher boxes;
        TClassData* window = openClassData("Doomed window");
        QVERIFY(window != nullptr);
        // The absence of a box cannot be polled for, so a box raised late gets a moment to appear
        // before the check.
        QTest::qWait(50);
        QVERIFY(boxes.boxes().empty());
        // The name is still shown although the server no longer has the window. The class, module,
        // styles and icon come out blank.
        QCOMPARE(shown(window, "lblWinName"), QString("Doomed window"));
        QCOMPARE(shown(window, "lblClsName"), QString());
        QCOMPARE(shown(window, "lblModName"), QString());
        QCOMPARE(checkedStyles(window), QStringList());
        QVERIFY(part<QLabel>(window, "Image1")->pixmap().isNull());
        // Children on it adds nothing, and the tree stays as it was.
        const auto count = form_->outline1().count();
        press("btnChildren");
        QCOMPARE(form_->outline1().count(), count);
        QVERIFY(boxes.boxes().empty());
    }

    // Refresh while windows come and go: every opened entry whose window survives is opened
    // again with its children walked afresh, the selection stays on its window, gone windows
    // disappear and new ones appear, in the main tree and in the opened entries alike.
    void refreshKeepsOpenEntriesAndTheSelectionWhileWindowsComeAndGo() {
        testing::XSession own;
        std::unique_ptr<testing::TestClient> client;
        QVERIFY(startOnServerOfItsOwn(own, client));
        press("btnFind");
        selectEntry("Parent");
        press("btnChildren");
        selectEntry("Child A");
        press("btnChildren");
        // This text occurs twice, at level 3 under Child A and at level 2 under Parent. The walk
        // from the top stops at the first, which the level check below confirms.
        selectEntry("{ ClassName: GrandchildClass }"); // the first: inside the opened Child A
        const vcl::Outline& entries = form_->outline1();
        const vcl::Outline::Index selected = entries.selected();
        QCOMPARE(entries.level(selected), 3);
        // The second outline runs parallel to the first, with the handle at the same index. The
        // handle identifies the window even when its row or its text does not.
        const std::string handle = form_->outline2().text(selected);
        const QStringList before = shape();
        // What follows Parent's branch is set aside, to show after the refresh that nothing there
        // has moved or changed.
        const QStringList otherTopLevel = before.mid(before.indexOf("{ ClassName: InputOutput }"));
        QCOMPARE(
            before.mid(0, 9),
            (QStringList{"Doomed window", "+ Parent", "  { ClassName: InputOnly }", "  Child B",
                         "  + Child A", "    { ClassName: GrandchildClass }", "    Grandchild A1",
                         "  { ClassName: GrandchildClass }", "  Grandchild A1"}));

        // One window goes and one comes at the top level, and likewise inside Child A. The number
        // of entries therefore stays the same, and the first nine can be compared on both sides.
        QCOMPARE(client->command("destroy doomed"), QString("destroyed doomed"));
        QCOMPARE(client->command("destroy grandchild A1"), QString("destroyed grandchild A1"));
        QVERIFY(client->make("newcomer", "", "Newcomer") != 0);
        QVERIFY(client->make("grandchild A3", "child A", "Grandchild A3") != 0);
        QTest::keyClick(form_, Qt::Key_F5);
        // New windows are listed ahead of their older siblings. Grandchild A3 therefore takes the
        // row where the selected entry was, and the selection has to move from index 6 to 7 to
        // stay on its window.
        const QStringList after = shape();
        QCOMPARE(
            after.mid(0, 9),
            (QStringList{"Newcomer", "+ Parent", "  { ClassName: InputOnly }", "  Child B",
                         "  + Child A", "    Grandchild A3", "    { ClassName: GrandchildClass }",
                         "  Grandchild A3", "  { ClassName: GrandchildClass }"}));
        QCOMPARE(after.mid(9), otherTopLevel);
        // The same window is selected, one row further down, and the view shows it so.
        QCOMPARE(entries.selected(), selected + 1);
        QCOMPARE(form_->outline2().text(entries.selected()), handle);
        QCOMPARE(tree()->currentIndex(), tree()->adapter().modelIndexAt(entries.selected()));
    }

    void pickingAWindowOnScreenSelectsItsEntry() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed (make deps installs it)");
        }
        ServerView view(session_->display());
        // The refresh test destroyed a window of this name on its own server, so the one on the
        // shared server is still there.
        const QRect target = view.rectangleOf(client_->window("grandchild A1"));
        QVERIFY(!target.isEmpty());
        // The tree is empty: the pick fills it, opens the entry holding the window and
        // selects the window's own entry.
        QCOMPARE(form_->outline1().count(), 0);
        QTest::keyClick(form_, Qt::Key_F3);
        // The pick holds the pointer and the keyboard as soon as the key has been handled, so a
        // second connection cannot take them.
        QVERIFY(!view.inputFree());
        xdotool({"mousemove", QString::number(target.center().x()),
                 QString::number(target.center().y())});
        // The program learns of the pointer's movement through its event loop, so the frame is
        // polled for. The match must be exact, which shows that the innermost window is framed and
        // not one that contains it.
        QTRY_VERIFY(framesAround(view.overrideRedirectWindows(true), target));
        xdotool({"click", "1"});
        QTRY_COMPARE(selectedText(), QString("Grandchild A1"));
        // The parent is "Parent" and not "Child A", because opening a top-level entry lists its
        // deeper windows at one level.
        QCOMPARE(QString::fromStdString(form_->outline1().text(
                     form_->outline1().parent(form_->outline1().selected()))),
                 QString("Parent"));
        // The grab must be gone by the time the selection has changed, while the frame may take a
        // little longer to leave the screen.
        QVERIFY(view.inputFree());
        QTRY_VERIFY(view.overrideRedirectWindows(true).empty());
    }

    // A window whose top-level window came after the last Find: Find runs again to list it.
    void aPickOfAWindowNewerThanTheLastFindFindsAgain() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed (make deps installs it)");
        }
        testing::XSession own;
        std::unique_ptr<testing::TestClient> client;
        QVERIFY(startOnServerOfItsOwn(own, client));
        press("btnFind");
        QVERIFY(!topLevelEntries().contains("Late window"));
        // The empty parent name makes a top-level window, and the next call puts a child in it.
        // Both are made after Find, so the tree knows neither.
        QVERIFY(client->make("late", "", "Late window") != 0);
        QVERIFY(client->make("late child", "late", "Late child") != 0);
        ServerView view(own.display());
        const QPoint at = view.rectangleOf(client->window("late child")).center();
        QTest::keyClick(form_, Qt::Key_F3);
        // The move and the click go in one command, without waiting for a frame, so the pick must
        // work from the click alone.
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"},
                &own);
        QTRY_COMPARE(selectedText(), QString("Late child"));
        const vcl::Outline& entries = form_->outline1();
        QCOMPARE(QString::fromStdString(entries.text(entries.parent(entries.selected()))),
                 QString("Late window"));
        QVERIFY(view.inputFree());
    }

    void underAWindowManagerAPickFindsTheClient_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("above");
        QTest::addColumn<QString>("entry");
        QTest::newRow("inside a client's child") << "child A" << 0 << "Child A";
        QTest::newRow("on the frame's title bar") << "parent" << 8 << "Parent";
    }
    void underAWindowManagerAPickFindsTheClient() {
        QFETCH(QString, window);
        QFETCH(int, above);
        QFETCH(QString, entry);
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !testing::XSession::hasWindowManager()) {
            QSKIP("xdotool or twm is not installed (make deps installs them)");
        }
        testing::XSession managed;
        QVERIFY(managed.ok());
        QVERIFY(managed.startWindowManager());
        testing::TestClient client(managed);
        QVERIFY(client.ok());
        cleanup();
        startOn(managed);
        ServerView view(managed.display());
        // twm places windows where it likes: the one picked is raised above the others.
        QProcess raise;
        raise.setProcessEnvironment(managed.environment());
        raise.start(QStringLiteral("xdotool"),
                    {"windowraise", QString::number(client.window("parent"))});
        QVERIFY(raise.waitForFinished(10000));
        QTRY_VERIFY(view.onTop(client.window("parent")));
        const QRect target = view.rectangleOf(client.window(window));
        // Just inside the client, or that far above it, on the title bar twm gave it.
        const QPoint at =
            above == 0 ? target.center() : QPoint(target.left() + 20, target.top() - above);
        QTest::keyClick(form_, Qt::Key_F3);
        QProcess tool;
        tool.setProcessEnvironment(managed.environment());
        tool.start(QStringLiteral("xdotool"),
                   {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QVERIFY(tool.waitForFinished(10000));
        QTRY_COMPARE(selectedText(), entry);
        QVERIFY(view.inputFree());
    }

    // A menu or popup is listed as a top-level entry of its own, and a pick on it selects it;
    // a pick on the root window selects nothing and says that it was the desktop.
    void underAWindowManagerAPopupIsPickedAndTheRootIsTheDesktop() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !testing::XSession::hasWindowManager()) {
            QSKIP("xdotool or twm is not installed (make deps installs them)");
        }
        testing::XSession managed;
        QVERIFY(managed.ok());
        QVERIFY(managed.startWindowManager());
        testing::TestClient odd(managed, {"--odd"});
        QVERIFY(odd.ok());
        cleanup();
        startOn(managed);
        ServerView view(managed.display());
        xdotool({"windowraise", QString::number(odd.window("popup"))}, &managed);
        QTest::qWait(200);
        const QPoint at = view.rectangleOf(odd.window("popup")).center();
        QTest::keyClick(form_, Qt::Key_F3);
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"},
                &managed);
        QTRY_COMPARE(selectedText(), QString("Popup menu"));
        QVERIFY(view.inputFree());

        testing::BoxWatcher boxes;
        QTest::keyClick(form_, Qt::Key_F3);
        // The bottom right corner: no window is there but the root.
        xdotool({"mousemove", "1020", "764", "click", "1"}, &managed);
        QTRY_COMPARE(boxes.boxes().size(), std::size_t{1});
        QCOMPARE(boxes.boxes().front().text, "the click was on the desktop (the root window 0x" +
                                                 QString::number(view.root(), 16) +
                                                 "), not on a window: no window was picked.");
        QCOMPARE(selectedText(), QString("Popup menu"));
        QVERIFY(view.inputFree());
    }

    // Both rows must have the same outcome: input released, no frame left and the selection
    // untouched.
    void escapeOrAnotherButtonCancelsAPickAndLetsGo_data() {
        QTest::addColumn<QStringList>("cancel");
        QTest::newRow("Esc") << QStringList{"key", "Escape"};
        QTest::newRow("the right button, over a window") << QStringList{"click", "3"};
    }
    void escapeOrAnotherButtonCancelsAPickAndLetsGo() {
        QFETCH(QStringList, cancel);
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed (make deps installs it)");
        }
        ServerView view(session_->display());
        const QPoint over = view.rectangleOf(client_->window("child A")).center();
        press("btnFind");
        selectEntry("Καλημέρα κόσμε");
        // The pointer is put over Child A before the pick starts. The right click then falls on a
        // window that could have been picked, and the unchanged selection proves that it was not.
        xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())});
        testing::BoxWatcher boxes;
        QTest::keyClick(form_, Qt::Key_F3);
        QVERIFY(!view.inputFree());
        xdotool(cancel);
        QTRY_VERIFY(view.inputFree());
        QTRY_VERIFY(view.overrideRedirectWindows(true).empty());
        QCOMPARE(selectedText(), QString("Καλημέρα κόσμε"));
        QVERIFY(boxes.boxes().empty());
    }

    void aPickThatCannotTakeThePointerIsAnErrorAndHoldsNothing() {
        ServerView holder(session_->display());
        // The grab is made through another connection, so to the program it looks like another
        // client holding the devices.
        QVERIFY(holder.grab());
        testing::BoxWatcher boxes;
        QTest::keyClick(form_, Qt::Key_F3);
        QTRY_COMPARE(boxes.boxes().size(), 1u);
        QCOMPARE(boxes.boxes().front().text,
                 QString("no window can be picked: another program holds the pointer or the "
                         "keyboard."));
        holder.release();
        // With this connection's own grab given up, success means that the refused pick did not
        // keep one of the two devices.
        QVERIFY(holder.inputFree());
    }

    void highlightFlashesAFrameAroundTheWindowAndLeavesNothing() {
        ServerView view(session_->display());
        // Hidden windows are counted as well, so a frame that was unmapped but never destroyed
        // would show up in the final comparison.
        const std::size_t before = view.overrideRedirectWindows(false).size();
        press("btnFind");
        selectEntry("Parent");
        press("btnChildren");
        selectEntry("Child A");
        QTest::keyClick(form_, Qt::Key_F4);
        const QRect target = view.rectangleOf(client_->window("child A"));
        // There is no polling here: the first flash must be on screen when the key press returns.
        QVERIFY(framesAround(view.overrideRedirectWindows(true), target));
        // Three flashes, and then its windows are gone.
        QTRY_COMPARE_WITH_TIMEOUT(view.overrideRedirectWindows(false).size(), before, 5000);
    }

    // A window gone since Find, or not on screen (unmapped, as an iconified one is), has
    // nothing to frame: nothing is drawn, no error box, and a tooltip at the entry says so.
    void highlightingAWindowNotOnScreenSaysSoAndShowsNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("said");
        QTest::newRow("gone") << "destroy doomed"
                              << "Doomed window"
                              << "Nothing to frame: the window has gone.";
        QTest::newRow("unmapped")
            << "unmap parent"
            << "Parent"
            << "Nothing to frame: the window is not on screen: it is iconified or hidden, or "
               "inside a window that is.";
        QTest::newRow("inside an unmapped one")
            << "unmap parent"
            << "Child A"
            << "Nothing to frame: the window is not on screen: it is iconified or hidden, or "
               "inside a window that is.";
    }
    void highlightingAWindowNotOnScreenSaysSoAndShowsNothing() {
        QFETCH(QString, command);
        QFETCH(QString, entry);
        QFETCH(QString, said);
        testing::XSession own;
        std::unique_ptr<testing::TestClient> client;
        QVERIFY(startOnServerOfItsOwn(own, client));
        ServerView view(own.display());
        const std::size_t before = view.overrideRedirectWindows(false).size();
        press("btnFind");
        selectEntry("Parent");
        press("btnChildren");
        selectEntry(entry);
        const QString answer = client->command(command);
        QCOMPARE(answer, command.replace("destroy", "destroyed").replace("unmap", "unmapped"));
        testing::BoxWatcher boxes;
        QToolTip::hideText();
        QTest::keyClick(form_, Qt::Key_F4);
        QTRY_COMPARE(QToolTip::text(), said);
        QCOMPARE(view.overrideRedirectWindows(false).size(), before);
        QVERIFY(boxes.boxes().empty());
        QCOMPARE(selectedText(), entry);
    }

    // The Properties window over live windows, read as a screen reader reads it, against
    // what xwininfo -id and xprop -id print for the same window: the tests' own client's
    // window and a real client's (xlogo). Its id is the entry's tooltip and on Copy's line;
    // Ctrl+C copies the whole record; a child row selects the child's entry; a window whose
    // program has ended says so on F5, keeping what it showed.
    void thePropertiesWindowShowsWhatTheXToolsPrint() {
        if (QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty()) {
            QSKIP("xlogo is not installed (make deps installs it)");
        }
        QProcess* xlogo = session_->start(QStringLiteral("xlogo"));
        QVERIFY(xlogo != nullptr && session_->waitForClients({QStringLiteral("xlogo")}));
        press("btnFind");
        const QProcessEnvironment environment = session_->environment();
        QString xlogoId;

        struct Shown {
            QString entry;
            qint64 pid;
        };
        for (const Shown& shown :
             {Shown{"Parent", client_->pid()}, Shown{"xlogo", xlogo->processId()}}) {
            form_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form_));
            selectEntry(shown.entry);
            const QString tooltip = tree()->currentIndex().data(Qt::ToolTipRole).toString();
            QVERIFY2(tooltip.startsWith("Native id 0x"), qPrintable(tooltip));
            const QString id = tooltip.mid(QStringLiteral("Native id ").size());
            xlogoId = id; // the last one
            QApplication::clipboard()->clear();
            QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text().section('\t', 0, 0), shown.entry);
            QCOMPARE(QApplication::clipboard()->text().section('\t', 2), id);

            TWindowProperties* window = openProperties();
            QVERIFY(window != nullptr);
            QCOMPARE(window->windowTitle(), "Window Properties: " + id);
            const auto spoken = spokenRows(part<QTreeWidget>(window, "Facts"));
            const auto facts = testing::namedLines(spoken.join('\n').toUtf8());
            QCOMPARE(facts.at("Window id"), id);
            const auto theirs = testing::namedLines(
                testing::toolOutput(QStringLiteral("xwininfo"), {"-id", id}, environment));
            for (const QString& name : testing::kXwininfoFacts) {
                QVERIFY2(facts.contains(name), qPrintable(name));
                QCOMPARE(facts.at(name), theirs.at(name));
            }
            QCOMPARE(facts.at("Process id"), QString::number(shown.pid));
            QStringList properties;
            for (const QString& row : spoken.mid(spoken.indexOf("All properties") + 1)) {
                properties << row.section(QStringLiteral(": "), 0, 0);
            }
            QVERIFY(!properties.isEmpty());
            QCOMPARE(properties, testing::xpropProperties(testing::toolOutput(
                                     QStringLiteral("xprop"), {"-id", id}, environment)));

            auto* factsTree = part<QTreeWidget>(window, "Facts");
            QApplication::clipboard()->clear();
            QTest::keyClick(factsTree, Qt::Key_C, Qt::ControlModifier);
            const QString copied = QApplication::clipboard()->text();
            QVERIFY2(copied.startsWith(
                         "Window Title: " + shown.entry + "\nNative Id: " + id +
                         "\nRead from the live window.\n\n[General]\nWindow id: " + id + '\n'),
                     qPrintable(copied));
            QVERIFY2(copied.contains("\n[Links]\n") && copied.contains("\n[All properties]\n"),
                     qPrintable(copied));
        }

        // Search finds xlogo by its id, typed in full; a part of it finds nothing.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        selectEntry("Parent");
        QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
        auto* search = form_->findChild<QDialog*>();
        QVERIFY(search != nullptr);
        auto* text = part<QLineEdit>(search, "edtSearch");
        QTest::keyClicks(text, xlogoId);
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(selectedText(), QStringLiteral("xlogo"));
        selectEntry("Parent");
        text->selectAll();
        QTest::keyClicks(text, xlogoId.chopped(1));
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(selectedText(), QStringLiteral("Parent"));
        QTest::keyClick(text, Qt::Key_Escape);

        // The Parent's first child, as a link: Enter selects its entry in the main tree.
        TWindowProperties* parent = openedProperties().front(); // opened first
        const QString child = testing::hexId(client_->window("child A"));
        auto* parentFacts = part<QTreeWidget>(parent, "Facts");
        const auto rows = parentFacts->findItems(child, Qt::MatchExactly | Qt::MatchRecursive, 1);
        QCOMPARE(rows.size(), 1);
        parent->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(parent));
        parentFacts->setCurrentItem(rows.front());
        QTest::keyClick(parentFacts, Qt::Key_Return);
        QCOMPARE(selectedText(), QStringLiteral("Child A"));

        // xlogo ends: its window says so on F5, and keeps what it showed, greyed.
        TWindowProperties* last = openedProperties().back();
        xlogo->kill();
        QVERIFY(xlogo->waitForFinished(5000));
        last->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(last));
        QTRY_VERIFY_WITH_TIMEOUT(
            (QTest::keyClick(part<QTreeWidget>(last, "Facts"), Qt::Key_F5),
             part<QLabel>(last, "lblStatus")->text().startsWith("The window has gone")),
            5000);
        const auto afterwards = spokenRows(part<QTreeWidget>(last, "Facts"));
        QVERIFY(afterwards.contains("Title: xlogo"));
        const QTreeWidgetItem* general = part<QTreeWidget>(last, "Facts")->topLevelItem(0);
        QVERIFY(general != nullptr && general->childCount() > 0 && general->child(0)->isDisabled());
        const auto* status = part<QLabel>(last, "lblStatus");
        QCOMPARE(status->text(), QStringLiteral("The window has gone (window gone). The facts "
                                                "below are as it was last read."));
        QCOMPARE(QAccessible::queryAccessibleInterface(const_cast<QLabel*>(status))
                     ->text(QAccessible::Name),
                 status->text());
    }

    // The server going away in the middle of a pick ends it with the message, told once.
    void aServerThatGoesAwayDuringAPickIsToldOnce() {
        testing::XSession doomed;
        std::unique_ptr<testing::TestClient> client;
        QVERIFY(startOnServerOfItsOwn(doomed, client));
        press("btnFind");
        testing::BoxWatcher boxes;
        QTest::keyClick(form_, Qt::Key_F3);
        // Starting the pick is silent, so the box counted below can come from nothing but the loss
        // of the server.
        QVERIFY(boxes.boxes().empty());
        doomed.stopServer();
        // Nothing is pressed after the server stops. The program has to notice the loss from its
        // event loop while the pick is waiting.
        QTRY_COMPARE(boxes.boxes().size(), 1u);
        QCOMPARE(boxes.boxes().front().text,
                 "the connection to the X display \"" + doomed.display() + "\" was lost.");
        // Nothing is told again: not by the next call, nor by the next pick.
        selectEntry("Parent");
        press("btnChildren");
        QTest::keyClick(form_, Qt::Key_F4);
        QTest::keyClick(form_, Qt::Key_F3);
        QTest::qWait(100);
        QCOMPARE(boxes.boxes().size(), 1u);
    }

    // Far more windows than handles come and go over a session: each Find still lists every
    // window there is, and standard error stays quiet.
    void aLongSessionSeesMoreWindowsThanHandles() {
        press("btnFind");
        const auto before = form_->outline1().count();
        for (int round = 0; round < 14; ++round) {
            testing::TestClient bulk(*session_, {"--bulk", "5000"});
            QVERIFY(bulk.ok());
            press("btnFind");
            QCOMPARE(form_->outline1().count(), before + 5000);
        }
        testing::TestClient last(*session_, {"--bulk", "1000"});
        QVERIFY(last.ok());
        press("btnFind");
        QCOMPARE(form_->outline1().count(), before + 1000);
        QCOMPARE(QString::fromStdString(form_->outline1().text(1)), QString("Window 1000"));
    }

    // Refresh after the display went away keeps the tree it shows, as for a snapshot file
    // that became unreadable: the loss is told once, and a second Refresh changes nothing.
    void refreshAfterTheServerWentAwayKeepsTheTree() {
        testing::XSession doomed;
        std::unique_ptr<testing::TestClient> client;
        QVERIFY(startOnServerOfItsOwn(doomed, client));
        press("btnFind");
        selectEntry("Parent");
        press("btnChildren");
        selectEntry("Child A");
        const QStringList before = shape();
        QVERIFY(before.size() > 10);
        doomed.stopServer();
        testing::BoxWatcher boxes;
        QTest::keyClick(tree(), Qt::Key_F5);
        QTRY_COMPARE(boxes.boxes().size(), 1u);
        QCOMPARE(boxes.boxes().front().text,
                 "the connection to the X display \"" + doomed.display() + "\" was lost.");
        QCOMPARE(shape(), before);
        QCOMPARE(selectedText(), QString("Child A"));
        QTest::keyClick(tree(), Qt::Key_F5);
        QTest::qWait(50);
        QCOMPARE(boxes.boxes().size(), 1u);
        QCOMPARE(shape(), before);
        QCOMPARE(selectedText(), QString("Child A"));
    }

    void aServerThatGoesAwayIsToldOnceAndExitWorks() {
        testing::XSession doomed;
        std::unique_ptr<testing::TestClient> client;
        QVERIFY(startOnServerOfItsOwn(doomed, client));
        press("btnFind");
        const auto count = form_->outline1().count();
        QVERIFY(count > 0);
        doomed.stopServer();
        testing::BoxWatcher boxes;
        selectEntry("Parent");
        // No pick is running in this test, and the loss is reported when the program next asks the
        // server for something.
        press("btnChildren");
        QTRY_COMPARE(boxes.boxes().size(), 1u);
        QCOMPARE(boxes.boxes().front().text,
                 "the connection to the X display \"" + doomed.display() + "\" was lost.");
        // What it shows stays, and it goes on working on it.
        QCOMPARE(form_->outline1().count(), count);
        TClassData* window = openClassData("Καλημέρα κόσμε");
        QVERIFY(window != nullptr);
        // The class-data window still opens, with the class left blank, just as for a stale
        // window.
        QCOMPARE(shown(window, "lblClsName"), QString());
        QTest::qWait(50);
        QCOMPARE(boxes.boxes().size(), 1u);
        press("btnExit");
        // The form may close through the event loop, so its disappearance is polled for.
        QTRY_VERIFY(!form_->isVisible());
    }
};

// This creates the QApplication that `startOn()` hands to the program. The .moc include after it
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestX11Gui)
#include "test_x11_gui.moc"
