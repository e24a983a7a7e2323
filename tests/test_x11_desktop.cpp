// The live X11 desktop through the window system's calls, on an Xvfb of the test's own with
// windows made by the tests' X client: which windows are listed and in what order, their
// texts in any script, class words, module and icon, windows that go away, the round trips a
// walk costs, and the same desktop under twm.

#include "support/TestClient.h"
#include "win16/PictureImage.h"
#include "win16/WholeDesktopRead.h"
#include "win16/WindowSystem.h"
#include "win16/x11/X11Desktop.h"
#include "winlist/BlockOutput.h"
#include "winlist/EntryText.h"
#include "winlist/TreeListing.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <array>
#include <memory>
#include <vector>

using win16::HWND;
using win16::x11::X11Desktop;

namespace {

// Drives one installed X11 desktop through the win16 calls and checks what they answer against the
// X window ids, titles and classes the test client made. The fixture starts a server, a client and
// a desktop once and the tests share them, so a change to the scene lasts: once "doomed" is
// destroyed, later tests expect the list without its first entry. A handle exists only after a
// walk or a native id lookup has named the window, so tests walk before they ask for one. Tests
// that need another server install a desktop of their own and then put the shared one back.
std::vector<HWND> topLevelWindows() {
    std::vector<HWND> windows;
    win16::InstalledWindowSystem().enumWindows([&](HWND hwnd) {
        windows.push_back(hwnd);
        return true;
    });
    return windows;
}

// Collects descendants at every depth, not just direct children, in the order the enumeration
// gives them. Returning true from the callback keeps the walk going to its end.
std::vector<HWND> childWindows(HWND parent) {
    std::vector<HWND> windows;
    win16::InstalledWindowSystem().enumChildWindows(parent, [&](HWND hwnd) {
        windows.push_back(hwnd);
        return true;
    });
    return windows;
}

// Keeps the order of the handles, so a comparison checks order and text together. A window without
// a title shows as "{ ClassName: ... }".
QStringList entryTexts(const std::vector<HWND>& windows) {
    QStringList texts;
    for (const HWND hwnd : windows) {
        texts << QString::fromStdString(winlist::entryText(hwnd));
    }
    return texts;
}

// Each of these letters takes two bytes in UTF-8. 63 of them make 126 bytes and fit a 128-byte
// buffer with its terminator; a 64th would need 129.
QString omegas(int count) {
    return QString(count, QChar(0x03A9));
}

// The scene's top-level windows, topmost first, as the window list shows them.
const QStringList kTopLevelTexts{"Doomed window",    "Parent",         "{ ClassName: InputOutput }",
                                 "Grüß Gott ✓",      omegas(63),       "Rocket 🚀 launch",
                                 "漢字のウィンドウ", "Καλημέρα κόσμε", "Café crème"};
// In walk order: Child A is followed at once by its own two children, the last made on top. Tests
// index into this order, so a new child in the scene shifts their positions.
const QStringList kParentDescendants{"{ ClassName: InputOnly }", "Child B", "Child A",
                                     "{ ClassName: GrandchildClass }", "Grandchild A1"};

} // namespace

// Qt Test runs the slots in the order they are declared, and some depend on it: the churn test
// expects "doomed" to be gone already. Place new tests with that in mind.
class TestX11Desktop : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::XSession> session_;
    std::unique_ptr<testing::TestClient> client_;
    // Tests that install another desktop install this one again before the next test runs.
    std::shared_ptr<X11Desktop> desktop_;

    // Finds the handle of a window the client knows by name. A top-level window is found after the
    // first walk; for one such as "child A", not yet met, the descendants of "parent" are walked
    // too. Gives 0 when neither walk met it. Both walks go through the installed window system, so
    // desktop_ must be the installed one.
    HWND handleOf(const QString& name) {
        topLevelWindows(); // a window gets its handle when a walk meets it
        const auto handle = desktop_->handleOf(client_->window(name));
        if (!handle) {
            // The dereference relies on the walk above having met "parent", which is a top-level
            // window.
            childWindows(*desktop_->handleOf(client_->window("parent")));
        }
        return desktop_->handleOf(client_->window(name)).value_or(0);
    }
    // The difference of the connection's running count before and after the action. Whatever the
    // action triggers is counted, so handles are looked up beforehand: handleOf() itself walks.
    std::uint64_t roundTripsOf(const std::function<void()>& action) const {
        const auto before = desktop_->connection().roundTrips();
        action();
        return desktop_->connection().roundTrips() - before;
    }

private slots:
    void initTestCase() {
        session_ = std::make_unique<testing::XSession>();
        if (!session_->ok()) {
            // A skip in initTestCase() skips all the tests, so none of them has to check for a
            // server of its own accord.
            QSKIP(qPrintable(session_->problem()));
        }
        client_ = std::make_unique<testing::TestClient>(*session_);
        QVERIFY(client_->ok());
        desktop_ = std::make_shared<X11Desktop>(session_->display().toStdString());
        win16::InstallWindowSystem(desktop_);
    }
    // Takes the desktop out of the window system first, so that no call reaches it while it is
    // torn down. The session goes last because the client and the desktop are both connected to
    // its server.
    void cleanupTestCase() {
        win16::InstallWindowSystem(nullptr);
        desktop_.reset();
        client_.reset();
        session_.reset();
    }

    void listsTheRootsChildrenTopmostFirstWithoutAManager() {
        const auto windows = topLevelWindows();
        QCOMPARE(entryTexts(windows), kTopLevelTexts);
        // The two ends are checked by window id as well as by text. X itself reports children
        // bottom-most first, so this pins the direction of the list.
        QCOMPARE(desktop_->windowOf(windows.front()), client_->window("doomed"));
        QCOMPARE(desktop_->windowOf(windows.back()), client_->window("latin"));
    }

    void walksChildrenDepthFirstTopmostFirst() {
        const auto children = childWindows(handleOf("parent"));
        QCOMPARE(entryTexts(children), kParentDescendants);
        // Position 3 must be a child of the window at position 2: a window's own children come
        // before its next sibling, and A2, being higher in the stack, before A1.
        QCOMPARE(desktop_->windowOf(children[2]), client_->window("child A"));
        QCOMPARE(desktop_->windowOf(children[3]), client_->window("grandchild A2"));
        // A leaf gives an empty list, not an error.
        QVERIFY(childWindows(handleOf("grandchild A1")).empty());
    }

    void aHandleNamesTheSameWindowForTheLifeOfTheProgram() {
        const auto first = topLevelWindows();
        const auto firstChildren = childWindows(handleOf("parent"));
        const auto second = topLevelWindows();
        QCOMPARE(second, first);
        QCOMPARE(childWindows(handleOf("parent")), firstChildren);
        // Top-level windows and descendants draw on one set of handles. Sorting puts equal values
        // side by side, so adjacent_find() would meet a handle given to two windows.
        std::vector<HWND> all = first;
        all.insert(all.end(), firstChildren.begin(), firstChildren.end());
        std::sort(all.begin(), all.end());
        QVERIFY(std::adjacent_find(all.begin(), all.end()) == all.end());
    }

    void textsAreCutToTheBufferWithoutSplittingACharacter_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        // The size counts the terminator, so 127 bytes are left for text: 63 letters use 126, and
        // the last byte stays unused rather than hold half a letter.
        QTest::newRow("two-byte letters in 128 bytes") << "long" << 128 << omegas(63);
        // Size 9 leaves 8 bytes. "Rocket " takes 7 and the emoji 4 more, 11 in all, so the emoji
        // is dropped whole. Size 12 leaves exactly those 11.
        QTest::newRow("a four-byte emoji that does not fit") << "emoji" << 9 << "Rocket ";
        QTest::newRow("the emoji that just fits") << "emoji" << 12 << "Rocket 🚀";
        // Size 8 leaves 7 bytes: two characters take 6, and a third would need 9.
        QTest::newRow("three-byte letters") << "cjk" << 8 << "漢字";
        // Size 5 leaves 4 bytes. "Caf" takes 3 and the é two in UTF-8, though it is one byte in
        // Latin-1, so it does not fit.
        QTest::newRow("Latin-1 as UTF-8") << "latin" << 5 << "Caf";
    }
    void textsAreCutToTheBufferWithoutSplittingACharacter() {
        QFETCH(QString, window);
        QFETCH(int, size);
        QFETCH(QString, text);
        std::array<char, 128> buffer{};
        // The result is the length in bytes without the terminator, which is why it bounds the
        // conversion below.
        const int length = win16::GetWindowText(handleOf(window), buffer.data(), size);
        QCOMPARE(QString::fromUtf8(buffer.data(), length), text);
        QCOMPARE(buffer[static_cast<std::size_t>(length)], '\0');
    }

    void classNamesComeFromWmClassElseTheWindowClass_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("className");
        QTest::newRow("WM_CLASS") << "greek"
                                  << "GreekClass";
        QTest::newRow("WM_CLASS in Latin-1") << "latin"
                                             << "Latin1Class";
        // Without WM_CLASS the name is one of the two classes X itself gives windows, InputOutput
        // or InputOnly.
        QTest::newRow("no WM_CLASS") << "parent"
                                     << "InputOutput";
        QTest::newRow("an input-only window") << "input only"
                                              << "InputOnly";
    }
    void classNamesComeFromWmClassElseTheWindowClass() {
        QFETCH(QString, window);
        QFETCH(QString, className);
        std::array<char, 128> buffer{};
        win16::GetClassName(handleOf(window), buffer.data(), 128);
        QCOMPARE(QString::fromUtf8(buffer.data()), className);
    }

    // WM_CLASS is read whole: a long instance part leaves the class after it, which is then
    // cut as titles are.
    void aLongInstancePartLeavesTheClass() {
        // A second client on the shared server: its windows go when it leaves scope, so later
        // tests find the scene as it was.
        testing::TestClient other(*session_, {"--bulk", "0"});
        QVERIFY(other.ok());
        const QString longClass = "Long" + QString(300, QLatin1Char('C'));
        // The last argument is "instance,class". Here 300 bytes of instance come before the class,
        // so reading only the start of the property would miss the class.
        QVERIFY(other.make("long", "", "", QString(300, QLatin1Char('i')) + ",LongClass") != 0);
        QVERIFY(other.make("longer", "", "", "instance," + longClass) != 0);
        // The walk gives the new windows their handles; handleOf() on the desktop only looks them
        // up.
        topLevelWindows();
        std::array<char, 128> buffer{};
        const HWND first = desktop_->handleOf(other.window("long")).value_or(0);
        QCOMPARE(win16::GetClassName(first, buffer.data(), 128), 9);
        QCOMPARE(QString(buffer.data()), QString("LongClass"));
        const HWND second = desktop_->handleOf(other.window("longer")).value_or(0);
        // The class is 304 bytes long; 127 of them fit beside the terminator.
        QCOMPARE(win16::GetClassName(second, buffer.data(), 128), 127);
        QCOMPARE(QString(buffer.data()), longClass.left(127));
        QCOMPARE(winlist::entryText(first), std::string("{ ClassName: LongClass }"));
    }

    // A 300-byte title: the tree's entry holds its first 127 bytes, the listing (one level
    // below the top-level window or nested) all of it, from the same walk.
    void aLongTitleIsListedWholeAndCutInTheTree() {
        testing::TestClient other(*session_, {"--bulk", "0"});
        QVERIFY(other.ok());
        const QString title = omegas(150);
        const QString childTitle = QString("Status line ").repeated(25);
        QCOMPARE(title.toUtf8().size(), 300);
        QCOMPARE(childTitle.toUtf8().size(), 300);
        QVERIFY(other.make("long top", "", title) != 0);
        QVERIFY(other.make("long child", "long top", childTitle) != 0);
        QVERIFY(other.make("short grandchild", "long child", "Short") != 0);
        // Two walks are needed before the lookups: this one meets the top window, and
        // childWindows() below meets the child and grandchild.
        topLevelWindows();
        const HWND top = desktop_->handleOf(other.window("long top")).value_or(0);
        childWindows(top);
        const HWND child = desktop_->handleOf(other.window("long child")).value_or(0);
        const HWND grandchild = desktop_->handleOf(other.window("short grandchild")).value_or(0);
        QVERIFY(top != 0 && child != 0 && grandchild != 0);
        // 127 bytes are available, but the 64th letter would end at byte 128, so the text stops at
        // 126. The child's title is plain ASCII and fills all 127.
        QCOMPARE(QString::fromStdString(winlist::entryText(top)), omegas(63));
        QCOMPARE(QString::fromStdString(winlist::entryText(child)), childTitle.left(127));
        // Builds the expected line with a newline at both ends, so that contains() matches only a
        // whole line with its exact indent and not the tail of a deeper one.
        const auto line = [&](const char* indent, const QString& text, HWND hwnd) {
            return '\n' + QString::fromLatin1(indent) + text + '\t' + QString::number(hwnd) + '\t' +
                   QString::fromStdString(desktop_->nativeId(hwnd)) + '\n';
        };
        // The plain listing puts every descendant at the same two-space indent; only the tree goes
        // deeper, which is why the grandchild's indent depends on the mode.
        for (const bool tree : {false, true}) {
            QTemporaryFile file;
            QVERIFY(file.open());
            winlist::BlockOutput out(file.handle());
            winlist::listDesktop(out, {.tree = tree});
            // The file is read back through a second QFile, so finish() has to succeed first.
            QVERIFY(out.finish());
            QFile written(file.fileName());
            QVERIFY(written.open(QIODevice::ReadOnly));
            // The added newline lets the first line of the file match the pattern too.
            const QString listing = '\n' + QString::fromUtf8(written.readAll());
            QVERIFY2(listing.contains(line("", title, top)), qPrintable(listing));
            QVERIFY(listing.contains(line("  ", childTitle, child)));
            QVERIFY(listing.contains(line(tree ? "    " : "  ", "Short", grandchild)));
        }
    }

    void styleBitsFollowTheXFactsThatMeanTheSame_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("style");
        // CS_VREDRAW 0x1, CS_HREDRAW 0x2, CS_NOCLOSE 0x200, CS_SAVEBITS 0x800
        QTest::newRow("save-under, keeps its contents, takes WM_DELETE_WINDOW")
            << "latin" << 0x0800;
        // 0x0203 is CS_NOCLOSE 0x200 with CS_HREDRAW 0x2 and CS_VREDRAW 0x1. The next row differs
        // only in the 0x200, which WM_DELETE_WINDOW takes away.
        QTest::newRow("forget gravity, no WM_DELETE_WINDOW") << "greek" << 0x0203;
        QTest::newRow("forget gravity, takes WM_DELETE_WINDOW") << "cjk" << 0x0003;
        QTest::newRow("a child window is offered no Close") << "child A" << 0x0003;
        QTest::newRow("an input-only window has no contents") << "input only" << 0;
    }
    void styleBitsFollowTheXFactsThatMeanTheSame() {
        QFETCH(QString, window);
        QFETCH(int, style);
        const HWND hwnd = handleOf(window);
        QCOMPARE(win16::GetClassWord(hwnd, win16::GCW_STYLE), style);
        // There are no extra class or window bytes, so a read at offset 0 also answers 0.
        QCOMPARE(win16::GetClassWord(hwnd, win16::GCW_CBCLSEXTRA), 0);
        QCOMPARE(win16::GetClassWord(hwnd, win16::GCW_CBWNDEXTRA), 0);
        QCOMPARE(win16::GetClassWord(hwnd, 0), 0);
        QCOMPARE(win16::GetWindowWord(hwnd, 0), 0);
    }

    void theModuleIsTheClientsProgram() {
        const win16::HINSTANCE module = win16::GetClassWord(handleOf("latin"), win16::GCW_HMODULE);
        QVERIFY(module != 0);
        std::array<char, 128> buffer{};
        win16::GetModuleFileName(module, buffer.data(), 128);
        // The canonical path has its symbolic links resolved, so the comparison holds even if the
        // client was built or started through a link.
        QCOMPARE(QString::fromUtf8(buffer.data()),
                 QFileInfo(QStringLiteral(QUARROW_X11_CLIENT)).canonicalFilePath());
        // A window with no _NET_WM_PID is known by the server's own account of its client.
        QCOMPARE(win16::GetClassWord(handleOf("child A"), win16::GCW_HMODULE), module);
        QCOMPARE(win16::GetClassWord(handleOf("parent"), win16::GCW_HMODULE), module);
        // A module handle that was not given out answers with length 0.
        QCOMPARE(
            win16::GetModuleFileName(static_cast<win16::HINSTANCE>(module + 1), buffer.data(), 128),
            0);
    }

    void theIconIsTheSizeNearest32() {
        const win16::HICON classIcon = win16::GetClassWord(handleOf("greek"), win16::GCW_HICON);
        QVERIFY(classIcon != 0);
        // A copy gets a handle of its own, apart from the class icon's, and the caller has to
        // destroy it.
        const win16::HICON copy = win16::CopyIcon(0, classIcon);
        QVERIFY(copy != 0 && copy != classIcon);
        const QImage image = win16::imageOfPicture(desktop_->iconImage(copy));
        QCOMPARE(image.size(), QSize(32, 32));
        // Pixels are ARGB, so this is opaque green at the centre; the blue icon further down reads
        // 0xFF0000FF.
        QCOMPARE(image.pixel(16, 16), 0xFF00FF00u);
        QVERIFY(win16::DestroyIcon(copy));
        QVERIFY(!win16::DestroyIcon(classIcon)); // the class's own is never freed
        // Once destroyed, the copy's handle leads to no picture.
        QVERIFY(win16::imageOfPicture(desktop_->iconImage(copy)).isNull());

        const win16::HICON scaled =
            win16::CopyIcon(0, win16::GetClassWord(handleOf("cjk"), win16::GCW_HICON));
        QCOMPARE(win16::imageOfPicture(desktop_->iconImage(scaled)).size(), QSize(32, 32));
        QCOMPARE(win16::imageOfPicture(desktop_->iconImage(scaled)).pixel(16, 16), 0xFF0000FFu);
        QVERIFY(win16::DestroyIcon(scaled));

        // A window with no icon answers 0, and copying 0 gives 0 rather than an error.
        QCOMPARE(win16::GetClassWord(handleOf("latin"), win16::GCW_HICON), 0);
        QCOMPARE(win16::CopyIcon(0, 0), 0);
    }

    // Every copy destroyed gives its handle back: far more copies than handles over time.
    void iconCopiesGiveTheirHandlesBack() {
        const win16::HICON classIcon = win16::GetClassWord(handleOf("greek"), win16::GCW_HICON);
        QVERIFY(classIcon != 0);
        const auto before = desktop_->iconHandlesTaken();
        // More rounds than the 65,536 values a 16-bit word can hold, so handles that were not
        // given back could not last to the end of the loop.
        for (int i = 0; i < 70'000; ++i) {
            const win16::HICON copy = win16::CopyIcon(0, classIcon);
            QVERIFY(copy != 0);
            QVERIFY(win16::DestroyIcon(copy));
        }
        // The same count as before shows that nothing is left over; the copy made after it must
        // still come with a full picture.
        QCOMPARE(desktop_->iconHandlesTaken(), before);
        QCOMPARE(win16::imageOfPicture(desktop_->iconImage(win16::CopyIcon(0, classIcon))).size(),
                 QSize(32, 32));
    }

    // xterm, xclock and xlogo set no _NET_WM_ICON: their class icon is the pixmap and mask
    // WM_HINTS names, drawn as a 32 x 32 picture with its transparent parts.
    void withoutNetWmIconTheIconIsTheHintsPixmap_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::newRow("xterm") << "xterm"
                               << "xterm";
        QTest::newRow("xclock") << "xclock"
                                << "xclock";
        QTest::newRow("xlogo") << "xlogo"
                               << "xlogo";
    }
    void withoutNetWmIconTheIconIsTheHintsPixmap() {
        QFETCH(QString, program);
        QFETCH(QString, title);
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            QSKIP("xterm, xclock or xlogo is missing (make deps installs them)");
        }
        // A server of its own, so that the program's window is the only top-level one and can be
        // taken as the first of the list.
        testing::XSession session;
        QVERIFY(session.ok());
        QVERIFY(session.start(program) != nullptr);
        QVERIFY(session.waitForClients({title}));
        const auto desktop = std::make_shared<X11Desktop>(session.display().toStdString());
        win16::InstallWindowSystem(desktop);
        // A failed QVERIFY or QCOMPARE returns from the test at once, so the shared desktop is put
        // back by a guard and not by a last line.
        const auto restore = qScopeGuard([this] { win16::InstallWindowSystem(desktop_); });
        const std::vector<HWND> top = topLevelWindows();
        QCOMPARE(top.size(), std::size_t{1});
        const win16::HICON icon = win16::GetClassWord(top.front(), win16::GCW_HICON);
        QVERIFY(icon != 0);
        const win16::HICON copy = win16::CopyIcon(0, icon);
        const QImage image = win16::imageOfPicture(desktop->iconImage(copy));
        QCOMPARE(image.size(), QSize(32, 32));
        // Each of the 1024 pixels counts as opaque only at alpha 255; partly transparent ones
        // count as clear.
        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                (qAlpha(image.pixel(x, y)) == 255 ? opaque : clear) += 1;
            }
        }
        // The drawing must fill more than one row's worth of pixels, and the mask must leave at
        // least one pixel that is not opaque. A picture drawn without its mask would fail the
        // second part.
        QVERIFY2(opaque > 32 && clear > 0,
                 qPrintable(QString("%1 opaque, %2 clear").arg(opaque).arg(clear)));
        QVERIFY(win16::DestroyIcon(copy));
    }

    // The class word still gives a handle for an icon whose data is bad; the error comes only when
    // the icon is copied. Its picture is null, without an exception.
    void aMalformedIconCannotBeCopied() {
        const win16::HICON icon = win16::GetClassWord(handleOf("emoji"), win16::GCW_HICON);
        QVERIFY(icon != 0);
        QVERIFY_THROWS_EXCEPTION(win16::WindowSystemError, win16::CopyIcon(0, icon));
        QVERIFY(win16::imageOfPicture(desktop_->iconImage(icon)).isNull());
    }

    void aWalkCostsRoundTripsPerLevelNotPerWindow() {
        // Root, the titles, WM_NAME and WM_CLASS where there is no title, the window class
        // where there is neither.
        QVERIFY(roundTripsOf([] { topLevelWindows(); }) <= 4);
        // Looked up outside the measured actions, since handleOf() makes walks of its own.
        const HWND parent = handleOf("parent");
        // Two levels below the entry, and the leaves' trees: depth + 3 at most.
        QVERIFY(roundTripsOf([&] { childWindows(parent); }) <= 2 + 3);
        // The texts the walk's callbacks ask for cost nothing more.
        QCOMPARE(roundTripsOf([&] {
                     win16::InstalledWindowSystem().enumChildWindows(parent, [](HWND hwnd) {
                         // Asked for while the walk is still running. The text is thrown away;
                         // only its cost matters, and that must be nothing beyond the same walk
                         // without it.
                         winlist::entryText(hwnd);
                         return true;
                     });
                 }),
                 roundTripsOf([&] { childWindows(parent); }));
    }

    void anEntryWithAThousandDescendantsCostsDepthPlusThree() {
        // One top-level window with 10 children, 9 under each of those and 10 under each of these:
        // 10 + 90 + 900 = 1000 descendants on three levels.
        testing::TestClient bulk(*session_, {"--bulk", "1,10,9,10"});
        QVERIFY(bulk.ok());
        const auto top = topLevelWindows();
        QCOMPARE(top.size(), static_cast<std::size_t>(kTopLevelTexts.size() + 1));
        // The window made last is on top, so it comes before the whole scene.
        QCOMPARE(winlist::entryText(top.front()), std::string("Window 1"));
        std::size_t descendants = 0;
        const auto trips = roundTripsOf([&] { descendants = childWindows(top.front()).size(); });
        QCOMPARE(descendants, 1000u);
        QVERIFY2(trips <= 3 + 3, qPrintable(QString::number(trips)));
    }

    void readingTheWholeDesktopCostsRoundTripsPerLevel() {
        testing::TestClient bulk(*session_, {"--bulk", "200,2,1"});
        QVERIFY(bulk.ok());
        std::size_t windows = 0;
        const auto trips = roundTripsOf([&] {
            // Must live as long as the loop. Within it, the walks below 209 top-level windows
            // together have to stay within six round trips; one trip for each would already be far
            // too many.
            const win16::WholeDesktopRead read;
            for (const HWND top : topLevelWindows()) {
                windows += 1 + childWindows(top).size();
                winlist::entryText(top);
            }
        });
        // Each of the 200 bulk trees has 1 + 2 + 2 = 5 windows. The scene adds its 9 top-level
        // windows and the 5 descendants of "parent", 1014 in all.
        QCOMPARE(windows, 200u * 5 + 9 + 5);
        QVERIFY2(trips <= 3 + 3, qPrintable(QString::number(trips)));
    }

    // The destruction is for good: the tests after this one see eight top-level windows in the
    // shared scene.
    void aWindowThatWentAwayAnswersLikeAStaleHandle() {
        // The handle and the earlier list are taken while the window still exists, so there is
        // something stale to ask about.
        const HWND doomed = handleOf("doomed");
        const auto before = topLevelWindows();
        QCOMPARE(client_->command("destroy doomed"), QString("destroyed doomed"));
        std::array<char, 128> buffer{'x'};
        QCOMPARE(win16::GetWindowText(doomed, buffer.data(), 128), 0);
        QCOMPARE(win16::GetClassName(doomed, buffer.data(), 128), 0);
        QCOMPARE(win16::GetClassWord(doomed, win16::GCW_STYLE), 0);
        QCOMPARE(win16::GetClassWord(doomed, win16::GCW_HMODULE), 0);
        QCOMPARE(win16::GetClassWord(doomed, win16::GCW_HICON), 0);
        QVERIFY(childWindows(doomed).empty());
        const auto after = topLevelWindows();
        // "doomed" was the topmost window, so the remaining list is the old one without its first
        // entry.
        QCOMPARE(entryTexts(after), kTopLevelTexts.mid(1));
        // The others keep their handles, and the gone one's is never given again.
        QVERIFY(std::equal(after.begin(), after.end(), before.begin() + 1));
        QVERIFY(std::find(after.begin(), after.end(), doomed) == after.end());
    }

    // The server gives the id range of a client that left to the next one: a window of the
    // new client takes the id of the old one's. The old handle names nothing; the new
    // window gets a handle of its own.
    void aClosedWindowsHandleNeverPassesToTheWindowThatTookItsId() {
        xcb_window_t closedId = 0;
        HWND closed = 0;
        {
            // The inner scope ends this client's connection, which frees its id range for the next
            // client.
            testing::TestClient clock(*session_, {"--bulk", "0"});
            QVERIFY(clock.ok());
            closedId = clock.make("clock", "", "Clock");
            QVERIFY(closedId != 0);
            topLevelWindows();
            closed = desktop_->handleOf(closedId).value_or(0);
            QVERIFY(closed != 0);
            QCOMPARE(winlist::entryText(closed), std::string("Clock"));
        }
        testing::TestClient eyes(*session_, {"--bulk", "0"});
        QVERIFY(eyes.ok());
        // The rest of the test rests on this: only if the new window really has the old id can the
        // old handle be confused with it.
        QCOMPARE(eyes.make("eyes", "", "Eyes"), closedId);
        // Gives the new window a child, so that the old handle would show "Pupil" if it led to the
        // new window.
        QVERIFY(eyes.make("inside", "eyes", "Pupil") != 0);

        std::array<char, 128> buffer{'x'};
        // Asked before any new walk, so the desktop has to know that the old window is gone
        // without listing the windows again.
        QCOMPARE(win16::GetWindowText(closed, buffer.data(), 128), 0);
        QCOMPARE(win16::GetClassName(closed, buffer.data(), 128), 0);
        QCOMPARE(win16::GetClassWord(closed, win16::GCW_STYLE), 0);
        QCOMPARE(win16::GetClassWord(closed, win16::GCW_HMODULE), 0);
        QVERIFY(childWindows(closed).empty());
        QCOMPARE(desktop_->windowOf(closed), std::nullopt);

        const auto after = topLevelWindows();
        // The same id now leads to a new handle, while the old handle leads to no id: the two
        // directions of the lookup are checked apart.
        const auto reused = desktop_->handleOf(closedId);
        QVERIFY(reused.has_value());
        QVERIFY(*reused != closed);
        QVERIFY(std::find(after.begin(), after.end(), *reused) != after.end());
        QCOMPARE(winlist::entryText(*reused), std::string("Eyes"));
        QCOMPARE(entryTexts(childWindows(*reused)), QStringList{"Pupil"});
        // Asked once more now that the new window has been met, because giving it a handle must
        // not bring the old one back to life.
        QCOMPARE(win16::GetWindowText(closed, buffer.data(), 128), 0);
    }

    // The same for a window named by its native id alone, outside any tree the desktop
    // walked: it is watched from the moment it is named.
    void aWindowNamedByItsIdAloneNeverPassesToAnother() {
        // This desktop is not installed and is called directly. No walk is made on it, so the
        // window is known to it only by the id passed in.
        const auto desktop = std::make_shared<X11Desktop>(session_->display().toStdString());
        xcb_window_t closedId = 0;
        HWND closed = 0;
        {
            testing::TestClient clock(*session_, {"--bulk", "0"});
            QVERIFY(clock.ok());
            closedId = clock.make("clock", "", "Clock");
            QVERIFY(closedId != 0);
            closed = desktop->windowOfNativeId(std::to_string(closedId));
            QVERIFY(closed != 0);
            QCOMPARE(desktop->windowText(closed), std::string("Clock"));
        }
        testing::TestClient eyes(*session_, {"--bulk", "0"});
        QVERIFY(eyes.ok());
        QCOMPARE(eyes.make("eyes", "", "Eyes"), closedId);
        QCOMPARE(desktop->windowText(closed), std::string());
        QCOMPARE(desktop->nativeId(closed), std::string());
        // Naming the same id again must give a fresh handle, not the one remembered for the closed
        // window.
        const HWND reused = desktop->windowOfNativeId(std::to_string(closedId));
        QVERIFY(reused != 0 && reused != closed);
        QCOMPARE(desktop->windowText(reused), std::string("Eyes"));
    }

    // The client goes on changing windows until "stop". Windows may vanish between a walk and the
    // request for their text, so nothing in the loop is compared; an exception from any call would
    // fail the test. The list is compared only once the client has stopped.
    void walksWhileWindowsComeAndGoNeitherFailNorListTheDead() {
        QCOMPARE(client_->command("churn"), QString("churning"));
        for (int i = 0; i < 30; ++i) {
            for (const HWND top : topLevelWindows()) {
                for (const HWND child : childWindows(top)) {
                    winlist::entryText(child);
                }
            }
        }
        QCOMPARE(client_->command("stop"), QString("stopped"));
        QCOMPARE(entryTexts(topLevelWindows()), kTopLevelTexts.mid(1));
    }

    void underAWindowManagerTheClientsAreTheTopLevelWindows() {
        testing::XSession managed;
        QVERIFY(managed.ok());
        if (!testing::XSession::hasWindowManager()) {
            QSKIP("twm is not installed (make deps installs it)");
        }
        QVERIFY(managed.startWindowManager());
        // A fresh client on this server makes the full scene, so "doomed" is present again and all
        // nine texts are expected.
        testing::TestClient client(managed);
        QVERIFY(client.ok());
        const auto desktop = std::make_shared<X11Desktop>(managed.display().toStdString());
        win16::InstallWindowSystem(desktop);
        std::vector<HWND> windows;
        const auto before = desktop->connection().roundTrips();
        windows = topLevelWindows();
        // Root, the frames, the clients inside them, their titles and the fallbacks: a few
        // round trips, not a few per window.
        const auto trips = desktop->connection().roundTrips() - before;
        QVERIFY(trips <= 6);
        // The frames are not listed; twm's icon manager is a client of its own, below ours.
        QCOMPARE(entryTexts(windows), kTopLevelTexts + QStringList{"TWM Icon Manager"});
        // The handle has to lead to the client's own window and not to the frame the manager put
        // round it.
        QCOMPARE(desktop->windowOf(windows[1]), client.window("parent"));
        QCOMPARE(entryTexts(childWindows(windows[1])), kParentDescendants);
        win16::InstallWindowSystem(desktop_);
    }

    void aServerThatGoesAwayIsReportedOnce() {
        testing::XSession doomed;
        QVERIFY(doomed.ok());
        testing::TestClient client(doomed);
        QVERIFY(client.ok());
        const auto desktop = std::make_shared<X11Desktop>(doomed.display().toStdString());
        win16::InstallWindowSystem(desktop);
        const auto windows = topLevelWindows();
        QCOMPARE(windows.size(), static_cast<std::size_t>(kTopLevelTexts.size()));
        doomed.stopServer();
        // The first walk after the loss throws. The next returns an empty list, and calls on old
        // handles answer 0, so a caller that goes on is told of the loss just once.
        QVERIFY_THROWS_EXCEPTION(win16::WindowSystemError, topLevelWindows());
        QVERIFY(topLevelWindows().empty());
        std::array<char, 128> buffer{};
        QCOMPARE(win16::GetWindowText(windows.front(), buffer.data(), 128), 0);
        QCOMPARE(win16::GetClassWord(windows.front(), win16::GCW_STYLE), 0);
        win16::InstallWindowSystem(desktop_);
    }

    void aDisplayThatCannotBeOpenedIsNamed() {
        try {
            X11Desktop desktop(":987");
            // Reached only if the constructor returns; the expected path is the exception, whose
            // message has to carry the display's name.
            QFAIL("opened a display that does not exist");
        } catch (const win16::WindowSystemError& e) {
            QCOMPARE(QString(e.what()), QString("cannot open the X display \":987\""));
        }
    }
};

// Runs without a GUI application: the pictures are QImages, which need none.
QTEST_GUILESS_MAIN(TestX11Desktop)
#include "test_x11_desktop.moc"
