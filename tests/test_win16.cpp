// The window-system calls as the simulated window manager answers them: on the small
// fixture, on the built-in desktop and on desktops made here. Stale handles of every kind,
// buffers cut at their size, class and window words at every offset, the child walk's
// order, icon copies, and windows that go away while the program runs.

#include "snapshot/Snapshot.h"
#include "win16/PictureImage.h"
#include "win16/UnicodeText.h"
#include "win16/simulated/IconImage.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "win16/win16.h"

#include <QTest>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace win16;

namespace {

// Hands the calls the desktop to answer from and returns it too, so that a test can change it
// behind the calls' back. The installed system keeps the desktop alive by itself: tests that
// ignore the returned pointer still get answers from it.
std::shared_ptr<SimulatedDesktop> install(Desktop desktop) {
    auto simulated = std::make_shared<SimulatedDesktop>(std::move(desktop));
    InstallWindowSystem(simulated);
    return simulated;
}

Desktop fixture(const char* name) {
    return readSnapshotFile(std::string(QUARROW_TEST_DATA) + "/" + name);
}

// What the enumeration callbacks saw, and what they do on each call. The callbacks are
// plain functions, as the program's are, so they reach this through a file-local.
struct Walk {
    std::vector<HWND> seen;
    std::vector<LPARAM> values;
    // Answers whether the walk goes on. The default lets it run to its end, so a plain Walk just
    // records.
    std::function<bool(HWND)> onCall = [](HWND) { return true; };
};
// Points at the Walk of the enumeration now running and is null between walks. There is one slot,
// so a walk started from inside another's callback would take it over; the helpers below finish
// one walk and return its list before the next begins.
Walk* currentWalk = nullptr;

// Records the window before asking onCall. The window on which a walk is stopped is therefore in
// the list, and a callback that looks at the list's size counts the current window too.
BOOL recordWindow(HWND hwnd, LPARAM lParam) {
    currentWalk->seen.push_back(hwnd);
    currentWalk->values.push_back(lParam);
    return currentWalk->onCall(hwnd);
}

// Works on its own copy of the Walk. An onCall that captures the caller's Walk by reference would
// look at a list that stays empty here, so tests whose callback reads the list set currentWalk
// themselves.
std::vector<HWND> topLevel(Walk walk = {}) {
    currentWalk = &walk;
    EnumWindows(recordWindow, 0);
    currentWalk = nullptr;
    return walk.seen;
}

std::vector<HWND> childWindows(HWND parent, Walk walk = {}) {
    currentWalk = &walk;
    // The result is dropped, so a parent that is not a window and a parent without children both
    // give an empty list. Tests that care about the difference call EnumChildWindows directly.
    EnumChildWindows(parent, recordWindow, 0);
    currentWalk = nullptr;
    return walk.seen;
}

// Reads at most 127 characters, the last place being for the terminator, so a longer title comes
// back cut. The string is built from the returned length: when the call answers 0 the buffer's
// contents are not read, which matters because it starts uninitialised.
std::string title(HWND hwnd) {
    char buffer[128];
    const int length = GetWindowText(hwnd, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string className(HWND hwnd) {
    char buffer[128];
    const int length = GetClassName(hwnd, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string moduleFile(HINSTANCE module) {
    char buffer[128];
    const int length = GetModuleFileName(module, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

using Handles = std::vector<HWND>;

WindowClass makeClass(std::string name, WORD wndExtra = 0) {
    WindowClass windowClass;
    windowClass.name = std::move(name);
    windowClass.wndExtra = wndExtra;
    return windowClass;
}

Window makeWindow(HWND handle, std::string className, std::string text = {}) {
    Window window;
    window.handle = handle;
    window.className = std::move(className);
    window.title = std::move(text);
    return window;
}

// Searches depth first, each window before its children, and returns the first match or null. The
// pointer leads into the vector passed in, so the desktop that owns it has to outlive the result
// and must not change meanwhile.
const Window* findWindow(const std::vector<Window>& windows,
                         const std::function<bool(const Window&)>& match) {
    for (const Window& window : windows) {
        if (match(window)) {
            return &window;
        }
        if (const Window* found = findWindow(window.children, match)) {
            return found;
        }
    }
    return nullptr;
}

// Every window of the installed desktop as the calls show it, depth first: its handle and
// the handles of its children, its title and class, its class's words and its own words.
std::vector<std::string> everythingShown() {
    std::vector<std::string> shown;
    const auto describe = [&shown](HWND hwnd) {
        std::string line = std::to_string(hwnd) + " " + title(hwnd) + " | " + className(hwnd);
        for (int index : {GCW_STYLE, GCW_CBCLSEXTRA, GCW_CBWNDEXTRA, GCW_HMODULE, GCW_HICON}) {
            line += " " + std::to_string(GetClassWord(hwnd, index));
        }
        // Steps through the bytes a word at a time. With an odd count such as 5 the offsets are 0,
        // 2 and 4, and the last word holds the fifth byte with a zero high byte, so no byte is
        // missed.
        for (int offset = 0; offset < GetClassWord(hwnd, GCW_CBCLSEXTRA); offset += 2) {
            line += " c" + std::to_string(GetClassWord(hwnd, offset));
        }
        for (int offset = 0; offset < GetClassWord(hwnd, GCW_CBWNDEXTRA); offset += 2) {
            line += " w" + std::to_string(GetWindowWord(hwnd, offset));
        }
        line += " :";
        for (const HWND child : childWindows(hwnd)) {
            line += " " + std::to_string(child);
        }
        shown.push_back(line + " " + moduleFile(GetClassWord(hwnd, GCW_HMODULE)));
    };
    for (const HWND top : topLevel()) {
        describe(top);
        // childWindows already returns every level below the top window, not just the direct
        // children, so one loop describes the whole tree. The shape of the tree is still compared,
        // because each line ends with the list of its own descendants.
        for (const HWND child : childWindows(top)) {
            describe(child);
        }
    }
    return shown;
}

// Makes one entry of the flat form, where the tree is told by parent handles and the class by its
// position in the desktop's class list: index 0 is the first class.
FlatWindow flatWindow(SnapshotHandle handle, SnapshotHandle parent, std::uint32_t classIndex) {
    FlatWindow window;
    window.handle = handle;
    window.parent = parent;
    window.classIndex = classIndex;
    return window;
}

// Counts the levels under a window, not the window itself: 0 for a leaf, 1 for a window with only
// direct children, 2 once one of those has a child.
int depthBelow(const Window& window) {
    int deepest = 0;
    for (const Window& child : window.children) {
        deepest = std::max(deepest, 1 + depthBelow(child));
    }
    return deepest;
}

} // namespace

// The data tables below carry these types in their columns, and Qt Test moves column values
// through the meta-type system.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<win16::FlatWindow>)

class TestWin16 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again for every data row, so a test may
    // destroy windows or copy icons without disturbing the next one.
    void init() { simulated_ = install(fixture("small.json")); }
    void cleanup() {
        // Both owners have to let go: this drops the test's reference and the next line drops the
        // installed one. The next test then starts with no desktop from the last.
        simulated_.reset();
        InstallWindowSystem(nullptr);
    }

    void topLevelWindowsComeInEnumerationOrder() {
        Walk walk;
        QCOMPARE(topLevel(), (Handles{100, 200, 202, 40000, 204, 206}));
        currentWalk = &walk;
        // A walk that is not stopped answers true. The value handed in arrives with each of the
        // six windows, and its upper 16 bits arrive as well, which a value that fits in a WORD
        // would not show.
        QVERIFY(EnumWindows(recordWindow, 0x12345678));
        QCOMPARE(walk.values, std::vector<LPARAM>(6, 0x12345678));
    }

    void callbackReturningFalseStopsTheWalk() {
        Walk walk;
        // The current window is already recorded when this runs: the first call sees size 1 and
        // goes on, the second sees 2 and stops. So two windows are listed, and the call that was
        // stopped answers false.
        walk.onCall = [&walk](HWND) { return walk.seen.size() < 2; };
        currentWalk = &walk;
        QVERIFY(!EnumWindows(recordWindow, 0));
        QCOMPARE(walk.seen, (Handles{100, 200}));
        // The condition counts the recorded windows, so without clearing the list the child walk
        // would stop at its first window.
        walk.seen.clear();
        QVERIFY(!EnumChildWindows(100, recordWindow, 0));
        QCOMPARE(walk.seen, (Handles{102, 104}));
        currentWalk = nullptr;
    }

    void childWalkIsDepthFirstEachParentBeforeItsChildren_data() {
        QTest::addColumn<int>("parent");
        QTest::addColumn<Handles>("expected");
        // The parent itself is not in the list. 104 comes before 106 and 108, which lie under it,
        // and 110, the next child of 100, follows only when that branch is done.
        QTest::newRow("all levels") << 100 << Handles{102, 104, 106, 108, 110};
        QTest::newRow("a subtree") << 104 << Handles{106, 108};
        QTest::newRow("a leaf") << 108 << Handles{};
        QTest::newRow("high-handle parent") << 40000 << Handles{40002};
        QTest::newRow("unknown window") << 999 << Handles{};
        QTest::newRow("handle 0") << 0 << Handles{};
    }
    void childWalkIsDepthFirstEachParentBeforeItsChildren() {
        QFETCH(int, parent);
        QFETCH(Handles, expected);
        QCOMPARE(childWindows(static_cast<HWND>(parent)), expected);
    }

    void textsAreCutToTheBuffer_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("copied");
        QTest::newRow("128-byte buffer holds 127") << 128 << 127;
        QTest::newRow("larger buffer holds all") << 200 << 150;
        // A size of 1 still gets an empty, terminated string, while sizes of 0 and below leave the
        // buffer as it was. The expected count of -1 marks that second case, which the returned
        // length of 0 alone could not tell apart.
        QTest::newRow("size 1 holds the terminator") << 1 << 0;
        QTest::newRow("size 0 writes nothing") << 0 << -1;
        QTest::newRow("negative size writes nothing") << -5 << -1;
    }
    void textsAreCutToTheBuffer() {
        QFETCH(int, size);
        QFETCH(int, copied);
        const std::string full = simulated_->windowText(206);
        QCOMPARE(full.size(), std::size_t{150});
        // The buffer is larger than every size passed in and is filled with a letter the check
        // looks for afterwards, so a write past the given size shows up instead of going
        // unnoticed.
        std::vector<char> buffer(256, 'x');
        const int length = GetWindowText(206, buffer.data(), size);
        if (copied < 0) {
            QCOMPARE(length, 0);
            QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 'x'; }));
            return;
        }
        QCOMPARE(length, copied);
        QCOMPARE(std::string(buffer.data(), static_cast<std::size_t>(length)),
                 full.substr(0, static_cast<std::size_t>(copied)));
        QCOMPARE(buffer[static_cast<std::size_t>(length)], '\0');
        // The character after the terminator is untouched: with size 128 the text fills 0 to 126,
        // the terminator is at 127, and 128 still holds the filler.
        QCOMPARE(buffer[static_cast<std::size_t>(length) + 1], 'x');
    }

    // Before the program installs its desktop (and after a test removes one), the calls
    // answer as for a desktop with nothing on it.
    void withNoBackendInstalledTheDesktopIsEmpty() {
        simulated_.reset();
        InstallWindowSystem(nullptr);
        Walk walk;
        currentWalk = &walk;
        // An empty desktop is walked successfully, with nothing to report. The child walk on the
        // next line fails instead, because its parent is not a window.
        QVERIFY(EnumWindows(recordWindow, 0));
        QVERIFY(!EnumChildWindows(100, recordWindow, 0));
        currentWalk = nullptr;
        QVERIFY(walk.seen.empty());
        QCOMPARE(title(100), std::string());
        QCOMPARE(className(100), std::string());
        QCOMPARE(moduleFile(16), std::string());
        QCOMPARE(GetClassWord(100, GCW_STYLE), WORD{0});
        QCOMPARE(GetWindowWord(100, 0), WORD{0});
        // Copying icon 0 is no error and gives 0, even here. Any other handle names an icon that
        // is not there, and that throws.
        QCOMPARE(CopyIcon(16, 0), HICON{0});
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, CopyIcon(16, 40));
        QVERIFY(!DestroyIcon(40));
        QVERIFY(win16::imageOfPicture(InstalledWindowSystem().iconImage(40)).isNull());
    }

    void utf8TextsAreCutBetweenCharacters_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("copied");
        // 'a' then U+03A9 (2 bytes), U+20AC (3 bytes), U+1F600 (4 bytes).
        const QByteArray title("a\xce\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
        // The title is 10 bytes long, so 11 holds it with its terminator. Size 10 leaves room for
        // 9 bytes, which would split the last character, so the text ends after 6. Size 5 leaves
        // 4, inside the three-byte character that starts at 3, and size 2 leaves room for the
        // letter alone.
        QTest::newRow("all fits") << title << 11 << title;
        QTest::newRow("inside the emoji") << title << 10 << title.left(6);
        QTest::newRow("inside the euro sign") << title << 5 << title.left(3);
        QTest::newRow("inside omega") << title << 2 << title.left(1);
        // Room for three bytes: the two stray ones are kept as a character each, and the third
        // would be half of the omega, so it is left out.
        QTest::newRow("stray byte counts as one")
            << QByteArray("\xff\xff\xce\xa9") << 4 << QByteArray("\xff\xff");
    }
    void utf8TextsAreCutBetweenCharacters() {
        QFETCH(QByteArray, title);
        QFETCH(int, size);
        QFETCH(QByteArray, copied);
        // The same desktop, handing its texts out as UTF-8, as the live desktops do.
        class Utf8Desktop : public SimulatedDesktop {
        public:
            using SimulatedDesktop::SimulatedDesktop;
            // The cut has to follow the code page: in a single-byte one every byte is a character
            // and any place is a good place to stop.
            CodePage codePage() const override { return CodePage::Utf8; }
        };
        Desktop desktop;
        desktop.classes.push_back({"Edit", 0, 0, 0, 0, 0, {}});
        desktop.windows.push_back({7, "Edit", title.toStdString(), {}, {}, {}});
        InstallWindowSystem(std::make_shared<Utf8Desktop>(std::move(desktop)));
        std::vector<char> buffer(64, 'x');
        // Calls the function directly, because the column named title hides the helper of that
        // name in this test, and because the size varies from row to row.
        const int length = GetWindowText(7, buffer.data(), size);
        QCOMPARE(QByteArray(buffer.data(), length), copied);
        QCOMPARE(buffer[static_cast<std::size_t>(length)], '\0');
        // Converts the whole title, not the cut one. In the row with stray bytes this holds the
        // conversion to the same replacement characters Qt puts in.
        QCOMPARE(textToUnicode(title.toStdString()), QString::fromUtf8(title));
    }

    // What a widget shows of a text: controls and bidirectional controls as visible marks,
    // so that no title hides part of itself or shows turned around.
    void shownTextsMarkWhatWouldHide_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("Caf\xc3\xa9") << QString::fromUtf8("Café");
        // The literal is split after the last escape because f and d are hexadecimal digits, and
        // in one piece they would be read as part of the escape.
        QTest::newRow("a turned-around file name") << QByteArray("invoice\xe2\x80\xae"
                                                                 "fdp.exe")
                                                   << QString::fromUtf8("invoice<RLO>fdp.exe");
        QTest::newRow("every embedding and isolate")
            << QByteArray("\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
                          "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9")
            << QString::fromUtf8("<LRE><RLE><PDF><LRO><LRI><RLI><FSI><PDI>");
        // The escape character and DEL are shown by name, while the C1 control, two bytes in
        // UTF-8, is shown by its number. The characters after the escape are ordinary ones and
        // stay as they are.
        QTest::newRow("C0, DEL and C1")
            << QByteArray("a\x1b[2J\x7f\xc2\x9b!") << QString::fromUtf8("a<ESC>[2J<DEL><U+009B>!");
    }
    void shownTextsMarkWhatWouldHide() {
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        class Utf8Desktop : public SimulatedDesktop {
        public:
            using SimulatedDesktop::SimulatedDesktop;
            CodePage codePage() const override { return CodePage::Utf8; }
        };
        // The desktop has no windows. What it brings to this test is its code page, under which
        // the bytes of the table are UTF-8.
        InstallWindowSystem(std::make_shared<Utf8Desktop>(Desktop{}));
        QCOMPARE(shownText(text.toStdString()), shown);
    }

    void nullBufferGetsNothing() {
        // The window, the class and the module all exist here, so the 0 comes from the missing
        // buffer alone, in spite of the size of 128 claimed for it.
        QCOMPARE(GetWindowText(100, nullptr, 128), 0);
        QCOMPARE(GetClassName(100, nullptr, 128), 0);
        QCOMPARE(GetModuleFileName(16, nullptr, 128), 0);
    }

    void classNameIsTheRegisteredOneWhateverCaseTheWindowUsed() {
        QCOMPARE(className(104), std::string("Button"));
        QCOMPARE(className(100), std::string("Small"));
        QCOMPARE(className(202), std::string("#32770"));
        // An empty title of a window that exists reads the same as the title of a stale handle, so
        // the length by itself does not tell whether a window is there.
        QCOMPARE(title(202), std::string());
        QCOMPARE(title(110), std::string("Order #42"));
    }

    void classWords_data() {
        QTest::addColumn<int>("hwnd");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("word");
        QTest::newRow("style") << 100 << GCW_STYLE << 0x000B;
        QTest::newRow("class extra count") << 100 << GCW_CBCLSEXTRA << 4;
        QTest::newRow("window extra count") << 100 << GCW_CBWNDEXTRA << 2;
        QTest::newRow("module") << 100 << GCW_HMODULE << 16;
        QTest::newRow("icon") << 100 << GCW_HICON << 40;
        QTest::newRow("no icon") << 102 << GCW_HICON << 0;
        QTest::newRow("all style bits") << 106 << GCW_STYLE << 0xFFFF;
        // The class word gives back the handle as the class has it, without looking whether a
        // module or, in the next row, an icon still answers to it. Staleness shows only when the
        // handle is used.
        QTest::newRow("stale module") << 106 << GCW_HMODULE << 99;
        QTest::newRow("stale icon") << 106 << GCW_HICON << 77;
        QTest::newRow("an index not kept") << 100 << -10 << 0;
        QTest::newRow("-1") << 100 << -1 << 0;
        // "41424400": little-endian words; offset o is the low byte of the word at o
        QTest::newRow("offset 0") << 100 << 0 << 0x4241;
        // Words may start at any byte: offset 1 takes 42 as the low byte and 44 as the high one,
        // which makes 0x4442.
        QTest::newRow("odd offset 1") << 100 << 1 << 0x4442;
        QTest::newRow("offset 2") << 100 << 2 << 0x0044;
        QTest::newRow("offset 3: high byte past the count") << 100 << 3 << 0x0000;
        QTest::newRow("offset 4: past the count") << 100 << 4 << 0;
        // The high byte would lie at offset + 1, which does not fit an int here. The row makes
        // sure that a range check gives 0 for this offset as for any other past the count.
        QTest::newRow("huge offset") << 100 << INT_MAX << 0;
        // clsExtra 8, five bytes given "0a0d0080ff": the rest read 0
        QTest::newRow("control bytes") << 106 << 0 << 0x0D0A;
        QTest::newRow("high byte") << 106 << 2 << 0x8000;
        // The bytes at 3 and 4 are 80 and ff, giving 0xFF80. One further on, ff is the low byte
        // and the high byte is reserved but not given, so the word is 0x00FF.
        QTest::newRow("odd offset 3") << 106 << 3 << 0xFF80;
        QTest::newRow("last given byte") << 106 << 4 << 0x00FF;
        QTest::newRow("reserved, not given") << 106 << 5 << 0;
        QTest::newRow("last reserved byte") << 106 << 7 << 0;
        QTest::newRow("class without extra bytes") << 102 << 0 << 0;
    }
    void classWords() {
        QFETCH(int, hwnd);
        QFETCH(int, index);
        QFETCH(int, word);
        QCOMPARE(GetClassWord(static_cast<HWND>(hwnd), index), static_cast<WORD>(word));
    }

    void windowWords_data() {
        QTest::addColumn<int>("hwnd");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("word");
        QTest::newRow("0x0D0A") << 100 << 0 << 0x0D0A;
        // Window 100 has two bytes, 0a and 0d. At offset 1 the low byte is 0d and the high byte
        // would be the third, which reads 0 without spoiling the low one.
        QTest::newRow("odd offset, high byte past the count") << 100 << 1 << 0x000D;
        QTest::newRow("past the count") << 100 << 2 << 0;
        QTest::newRow("ASCII") << 102 << 0 << 0x4B4F;
        // The six bytes of window 102 are 4f 4b 00 80 0d 0a. The word at 2 has its top bit set, so
        // it must be carried unsigned to compare equal to 0x8000.
        QTest::newRow("high byte") << 102 << 2 << 0x8000;
        QTest::newRow("control bytes") << 102 << 4 << 0x0A0D;
        QTest::newRow("last byte") << 102 << 5 << 0x000A;
        QTest::newRow("past the end") << 102 << 6 << 0;
        QTest::newRow("negative") << 102 << -2 << 0;
        QTest::newRow("huge offset") << 102 << INT_MAX << 0;
        QTest::newRow("no bytes given") << 104 << 0 << 0;
    }
    void windowWords() {
        QFETCH(int, hwnd);
        QFETCH(int, offset);
        QFETCH(int, word);
        QCOMPARE(GetWindowWord(static_cast<HWND>(hwnd), offset), static_cast<WORD>(word));
    }

    void windowBytesBeyondTheClassCountReadZero() {
        Desktop desktop;
        desktop.classes.push_back(makeClass("Two", 2));
        desktop.windows.push_back(makeWindow(10, "Two"));
        // Four bytes are given to a window whose class reserves two. The class count decides: at
        // offset 1 the word is 0x0002 and not 0x0302, since the byte 3 is already outside.
        desktop.windows.back().wndExtraBytes = {1, 2, 3, 4};
        install(std::move(desktop));
        QCOMPARE(GetWindowWord(10, 0), WORD{0x0201});
        QCOMPARE(GetWindowWord(10, 1), WORD{0x0002});
        QCOMPARE(GetWindowWord(10, 2), WORD{0});
    }

    void moduleFileNames_data() {
        QTest::addColumn<int>("module");
        QTest::addColumn<std::string>("file");
        QTest::newRow("listed") << 16 << std::string("C:\\WINDOWS\\SMALL.EXE");
        QTest::newRow("system") << 18 << std::string("C:\\WINDOWS\\SYSTEM\\USER.EXE");
        QTest::newRow("stale") << 99 << std::string();
        QTest::newRow("none") << 0 << std::string();
    }
    void moduleFileNames() {
        QFETCH(int, module);
        QFETCH(std::string, file);
        QCOMPARE(moduleFile(static_cast<HINSTANCE>(module)), file);
    }

    void staleWindowHandlesGetNothing_data() {
        QTest::addColumn<int>("hwnd");
        QTest::newRow("0") << 0;
        QTest::newRow("never listed") << 999;
        QTest::newRow("65535") << 65535;
        // The fixture does have a module 16. Handles of different kinds are looked up separately,
        // so it is not mistaken for a window.
        QTest::newRow("a module's handle") << 16;
    }
    void staleWindowHandlesGetNothing() {
        QFETCH(int, hwnd);
        const auto handle = static_cast<HWND>(hwnd);
        // Starts with text in it, so the check below proves that a stale handle still gets an
        // empty, terminated string and does not leave the caller with old contents.
        char buffer[128] = "unchanged";
        QCOMPARE(GetWindowText(handle, buffer, sizeof buffer), 0);
        QCOMPARE(buffer[0], '\0');
        QCOMPARE(GetClassName(handle, buffer, sizeof buffer), 0);
        for (const int index :
             {GCW_STYLE, GCW_CBCLSEXTRA, GCW_CBWNDEXTRA, GCW_HMODULE, GCW_HICON, 0, 1}) {
            QCOMPARE(GetClassWord(handle, index), WORD{0});
        }
        QCOMPARE(GetWindowWord(handle, 0), WORD{0});
        QCOMPARE(childWindows(handle), Handles{});
        // currentWalk is null at this point, so the callback must not be called at all:
        // recordWindow would go through a null pointer.
        QVERIFY(!EnumChildWindows(handle, recordWindow, 0));
    }

    void iconCopyIsANewIconOwnedByTheCaller() {
        const HICON classIcon = GetClassWord(100, GCW_HICON);
        const HICON copy = CopyIcon(16, classIcon);
        QVERIFY(copy != 0);
        QVERIFY(copy != classIcon);
        QVERIFY(copy != 77); // the stale class icon stays stale
        // The handles differ but the pictures are equal, so the comparison is by content.
        QCOMPARE(win16::imageOfPicture(simulated_->iconImage(copy)),
                 win16::imageOfPicture(simulated_->iconImage(classIcon)));
        QCOMPARE(win16::imageOfPicture(simulated_->iconImage(classIcon)).size(), QSize(32, 32));
        // The count covers copies made and not yet destroyed. The desktop's own icons are not in
        // it, or it would not start from nothing.
        QCOMPARE(simulated_->liveIconCopies(), std::size_t{1});

        const HICON second = CopyIcon(16, classIcon);
        QVERIFY(second != copy && second != classIcon);
        QCOMPARE(simulated_->liveIconCopies(), std::size_t{2});

        QVERIFY(DestroyIcon(copy));
        QVERIFY(win16::imageOfPicture(simulated_->iconImage(copy)).isNull());
        QVERIFY(!win16::imageOfPicture(simulated_->iconImage(second)).isNull());
        QVERIFY(!win16::imageOfPicture(simulated_->iconImage(classIcon)).isNull());
        // Once destroyed, the handle is as stale as any other: destroying it again fails, and
        // copying it throws. Neither this nor the first destruction counts as a request against a
        // class icon, as the 0 further down shows.
        QVERIFY(!DestroyIcon(copy));
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, CopyIcon(16, copy));
        QVERIFY(DestroyIcon(second));
        QCOMPARE(simulated_->liveIconCopies(), std::size_t{0});
        QCOMPARE(simulated_->classIconDestroyRequests(), std::size_t{0});
        QVERIFY(CopyIcon(16, classIcon) != 0); // the class icon is still there
    }

    void copyOfACopyIsIndependentOfIt() {
        const HICON copy = CopyIcon(16, 40);
        const HICON copyOfCopy = CopyIcon(16, copy);
        // The first copy has to go before the pictures are compared. That is what shows that the
        // second copy keeps its own picture and does not look it up through the first.
        QVERIFY(DestroyIcon(copy));
        QCOMPARE(win16::imageOfPicture(simulated_->iconImage(copyOfCopy)),
                 win16::imageOfPicture(simulated_->iconImage(40)));
        QVERIFY(DestroyIcon(copyOfCopy));
    }

    void copyOfNoIconIsNoIcon() {
        QCOMPARE(CopyIcon(16, 0), HICON{0});
        QCOMPARE(simulated_->liveIconCopies(), std::size_t{0});
        // Some classes have 0 as their icon word, class 102's among them, yet destroying 0 is not
        // counted as an attempt on a class icon, because 0 stands for no icon.
        QVERIFY(!DestroyIcon(0));
        QCOMPARE(simulated_->classIconDestroyRequests(), std::size_t{0});
    }

    void copyOfAnIconThatIsNotThereFails_data() {
        QTest::addColumn<int>("icon");
        // A class names 77 but the desktop has no such icon, so being named is not enough to be
        // copied. In each of these rows the failure also leaves no copy behind.
        QTest::newRow("stale class icon") << 77;
        QTest::newRow("never an icon") << 12345;
        QTest::newRow("a window's handle") << 100;
    }
    void copyOfAnIconThatIsNotThereFails() {
        QFETCH(int, icon);
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, CopyIcon(16, static_cast<HICON>(icon)));
        QCOMPARE(simulated_->liveIconCopies(), std::size_t{0});
    }

    void classIconsAreNeverDestroyedButTheAttemptIsCounted() {
        QVERIFY(!DestroyIcon(40));
        QCOMPARE(simulated_->classIconDestroyRequests(), std::size_t{1});
        // What makes an icon a class icon for this count is that a class names it, so 77 raises
        // the count to 2 although there is no picture. 12345 is named by none and leaves it there.
        QVERIFY(!DestroyIcon(77)); // a class names it, even though it is stale
        QCOMPARE(simulated_->classIconDestroyRequests(), std::size_t{2});
        QVERIFY(!DestroyIcon(12345)); // nobody's icon
        QCOMPARE(simulated_->classIconDestroyRequests(), std::size_t{2});
        QVERIFY(!win16::imageOfPicture(simulated_->iconImage(40)).isNull());
    }

    void iconCopiesNeverTakeAHandleInUse() {
        // The first handles the window manager would hand out are taken or named.
        Desktop desktop;
        for (const HICON handle : {HICON{0x3A06}, HICON{0x3A08}}) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::white);
            desktop.icons.push_back(iconOfImage(handle, win16::pictureOfImage(image)));
        }
        WindowClass stale = makeClass("Stale");
        // No icon is given for this handle, so it is free as far as the icon list goes. A copy
        // that received it would turn the stale class icon into a valid one.
        stale.icon = 0x3A0A;
        desktop.classes.push_back(stale);
        auto own = install(std::move(desktop));
        std::set<HICON> copies;
        for (int i = 0; i < 1000; ++i) {
            const HICON copy = CopyIcon(0, 0x3A06);
            QVERIFY(copy != 0x3A06 && copy != 0x3A08 && copy != 0x3A0A);
            // Copies get even handles, as the handles of the built-in desktop's windows are even.
            QCOMPARE(copy % 2, 0);
            // Inserting fails when the handle is already in the set. None of the copies is
            // destroyed in the loop, so all thousand handles must differ.
            QVERIFY(copies.insert(copy).second);
        }
        QCOMPARE(own->liveIconCopies(), std::size_t{1000});
        // After a thousand copies the stale handle still names nothing. Had one of them taken it,
        // this call would succeed.
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, CopyIcon(0, 0x3A0A));
    }

    void destroyedWindowAndItsDescendantsBecomeStale() {
        QVERIFY(simulated_->destroyWindow(104));
        for (const HWND gone : {HWND{104}, HWND{106}, HWND{108}}) {
            QVERIFY(!simulated_->isWindow(gone));
            QCOMPARE(title(gone), std::string());
            QCOMPARE(GetClassWord(gone, GCW_STYLE), WORD{0});
        }
        QCOMPARE(childWindows(100), (Handles{102, 110}));
        QCOMPARE(topLevel(), (Handles{100, 200, 202, 40000, 204, 206}));
        QVERIFY(!simulated_->destroyWindow(104));
        // 106 went with its ancestor 104, so there is nothing left to destroy under that handle
        // either.
        QVERIFY(!simulated_->destroyWindow(106));
    }

    void destroyingTopLevelWindowsKeepsTheOthersInOrder() {
        // Takes one from the middle, then the first and the last, so that each kind of gap in the
        // order is closed once.
        QVERIFY(simulated_->destroyWindow(202));
        QCOMPARE(topLevel(), (Handles{100, 200, 40000, 204, 206}));
        QVERIFY(simulated_->destroyWindow(100));
        QVERIFY(simulated_->destroyWindow(206));
        QCOMPARE(topLevel(), (Handles{200, 40000, 204}));
        QVERIFY(!simulated_->isWindow(110));
        for (const HWND hwnd : {HWND{200}, HWND{40000}, HWND{204}}) {
            QVERIFY(simulated_->destroyWindow(hwnd));
        }
        QCOMPARE(topLevel(), Handles{});
        // Walking a desktop that has become empty still succeeds. No Walk is set at this point, so
        // the callback must not run.
        QVERIFY(EnumWindows(recordWindow, 0));
    }

    void openedWindowsComeLastAmongTheirSiblingsWithTheirChildren() {
        Window opened = makeWindow(300, "button", "New");
        opened.children.push_back(makeWindow(302, "Small", "Inside"));
        simulated_->createWindow(104, std::move(opened));
        // The new window goes behind 108, the last one under 104, and brings its child along. 110
        // still comes last, because the whole branch of 104 is walked before it.
        QCOMPARE(childWindows(100), (Handles{102, 104, 106, 108, 300, 302, 110}));
        QCOMPARE(className(300), std::string("Button")); // the registered spelling
        QCOMPARE(title(302), std::string("Inside"));
        // Parent 0 puts the window at the top level. Its handle 1 is the lowest of all and yet it
        // is listed last: order comes from creation, not from the handles.
        simulated_->createWindow(0, makeWindow(1, "Small", "Top"));
        QCOMPARE(topLevel(), (Handles{100, 200, 202, 40000, 204, 206, 1}));
        // A handle taken out can be given again.
        QVERIFY(simulated_->destroyWindow(300));
        simulated_->createWindow(0, makeWindow(300, "Small"));
        // The reused handle belongs to its new place only: it is at the top level and no longer
        // under 104, where it was first opened.
        QCOMPARE(childWindows(104), (Handles{106, 108}));
        QCOMPARE(topLevel().back(), HWND{300});
    }

    void refusedWindowsLeaveTheDesktopAsItWas_data() {
        QTest::addColumn<int>("parent");
        QTest::addColumn<int>("handle");
        QTest::addColumn<int>("childHandle");
        QTest::addColumn<QString>("childClass");
        QTest::newRow("unknown parent") << 999 << 300 << 302 << "Small";
        QTest::newRow("handle 0") << 0 << 0 << 302 << "Small";
        QTest::newRow("handle in use") << 0 << 110 << 302 << "Small";
        // The window itself would be accepted here and in the two rows below; the fault is in its
        // child. A window is therefore taken with all its children or not at all.
        QTest::newRow("child handle in use") << 0 << 300 << 106 << "Small";
        QTest::newRow("child handle twice") << 0 << 300 << 300 << "Small";
        QTest::newRow("child of an unknown class") << 0 << 300 << 302 << "Buton";
    }
    void refusedWindowsLeaveTheDesktopAsItWas() {
        QFETCH(int, parent);
        QFETCH(int, handle);
        QFETCH(int, childHandle);
        QFETCH(QString, childClass);
        Window opened = makeWindow(static_cast<HWND>(handle), "Small", "New");
        opened.children.push_back(
            makeWindow(static_cast<HWND>(childHandle), childClass.toStdString()));
        QVERIFY_THROWS_EXCEPTION(WindowSystemError,
                                 simulated_->createWindow(static_cast<HWND>(parent), opened));
        QCOMPARE(topLevel(), (Handles{100, 200, 202, 40000, 204, 206}));
        QCOMPARE(childWindows(100), (Handles{102, 104, 106, 108, 110}));
        // In the rows where only the child is at fault, this fails if the parent was put in before
        // the child was checked.
        QVERIFY(!simulated_->isWindow(300));
        QVERIFY(!simulated_->isWindow(302));
    }

    void classesRegisteredLaterServeNewWindows() {
        WindowClass late = makeClass("Late", 4);
        late.style = 0x0008;
        QVERIFY(simulated_->registerClass(late));
        // Names that differ only in case are one class, so a second registration is refused,
        // whether the first came from the test or, as for small, from the fixture.
        QVERIFY(!simulated_->registerClass(makeClass("LATE")));
        QVERIFY(!simulated_->registerClass(makeClass("small")));
        simulated_->createWindow(0, makeWindow(300, "late"));
        QCOMPARE(className(300), std::string("Late"));
        QCOMPARE(GetClassWord(300, GCW_STYLE), WORD{0x0008});
        QCOMPARE(GetClassWord(300, GCW_CBWNDEXTRA), WORD{4});
        // The classes there before still answer for their windows.
        QCOMPARE(className(100), std::string("Small"));
        QCOMPARE(GetClassWord(100, GCW_STYLE), WORD{11});
    }

    void windowsDestroyedDuringTheWalkAreNotReported() {
        Walk walk;
        // The callback captures only the test object, not the Walk, so it still works after the
        // Walk is moved into the helper.
        walk.onCall = [this](HWND hwnd) {
            if (hwnd == 100) {
                simulated_->destroyWindow(202);
                simulated_->destroyWindow(204);
                // The walk has to find its way on from a window that no longer exists. 100 stays
                // in the list, as it was reported before it went, and 200 follows as if nothing
                // had happened.
                simulated_->destroyWindow(100); // the window being visited
            }
            return true;
        };
        QCOMPARE(topLevel(std::move(walk)), (Handles{100, 200, 40000, 206}));

        Walk childWalk;
        childWalk.onCall = [this](HWND hwnd) {
            if (hwnd == 40002) {
                // The walk was started from this parent, which goes away at its only child. The
                // walk must then end in good order without going back to it.
                simulated_->destroyWindow(40000); // the parent of the walk
            }
            return true;
        };
        QCOMPARE(childWindows(40000, std::move(childWalk)), (Handles{40002}));
    }

    void subtreeDestroyedDuringTheChildWalkIsSkipped() {
        Walk walk;
        walk.onCall = [this](HWND hwnd) {
            if (hwnd == 102) {
                // 104 comes next, and 106 and 108 disappear with it. The walk must skip the whole
                // branch and still reach 110, which was not touched.
                simulated_->destroyWindow(104);
            }
            return true;
        };
        QCOMPARE(childWindows(100, std::move(walk)), (Handles{102, 110}));
    }

    void installingAnotherDesktopDuringTheWalkIsSafe() {
        std::weak_ptr<SimulatedDesktop> old = simulated_;
        // Leaves the installed system as the only owner of the old desktop. The first callback
        // then replaces it, so from there on the desktop lives only as long as the walk holds on
        // to it.
        simulated_.reset();
        Walk walk;
        walk.onCall = [](HWND) {
            InstallWindowSystem(std::make_shared<SimulatedDesktop>());
            return true;
        };
        // All six windows of the old desktop are still reported, although it was replaced at the
        // first. A walk stays with the desktop it started on, and the empty one answers from the
        // next call onwards.
        QCOMPARE(topLevel(std::move(walk)), (Handles{100, 200, 202, 40000, 204, 206}));
        // The walk's hold ends with the walk. A desktop still alive here would mean that someone
        // kept a reference for good.
        QVERIFY(old.expired());
        QCOMPARE(topLevel(), Handles{});
    }

    // The snapshot format compares class names without Qt: every character takes the upper
    // case Qt gives it, so that a file and the desktop it makes agree on which names are one.
    void utf8UpperCaseIsQtsForEveryCharacter() {
        for (char32_t c = 1; c < 0x110000; ++c) {
            // Surrogates are not characters of their own and have no UTF-8 form, so there is
            // nothing to compare for them.
            if (c >= 0xD800 && c < 0xE000) {
                continue;
            }
            const std::string text = QString::fromUcs4(&c, 1).toStdString();
            const char32_t upper = QChar::toUpper(c);
            const std::string expected = QString::fromUcs4(&upper, 1).toStdString();
            // Compared by hand so that the failure can name the code point, which the bytes of a
            // single character would hardly tell.
            if (upperCase(text, CodePage::Utf8) != expected) {
                QFAIL(qPrintable(QString::asprintf("U+%04X", static_cast<unsigned>(c))));
            }
        }
        // Bytes that are not UTF-8 come out as the replacement character: ff becomes ef bf bd,
        // while the accented letter after it, c3 a9, is still raised to c3 89.
        QCOMPARE(upperCase("a\xFF\xC3\xA9", CodePage::Utf8), std::string("A\xEF\xBF\xBD\xC3\x89"));
    }

    void classNamesAreComparedWithoutRegardToCase() {
        Desktop desktop;
        // The two spellings differ in the last byte as well, e9 against c9, so folding only the
        // ASCII letters would leave the window without a class.
        desktop.classes.push_back(makeClass("Caf\xE9"));
        desktop.windows.push_back(makeWindow(10, "CAF\xC9"));
        install(std::move(desktop));
        QCOMPARE(className(10), std::string("Caf\xE9"));
    }

    void desktopsTheWindowManagerCannotHaveAreRefused_data() {
        QTest::addColumn<int>("firstHandle");
        QTest::addColumn<int>("secondHandle");
        QTest::addColumn<std::string>("secondClass");
        QTest::newRow("handle twice") << 10 << 10 << std::string("Known");
        QTest::newRow("handle 0") << 10 << 0 << std::string("Known");
        QTest::newRow("unknown class") << 10 << 12 << std::string("Unknown");
    }
    void desktopsTheWindowManagerCannotHaveAreRefused() {
        QFETCH(int, firstHandle);
        QFETCH(int, secondHandle);
        QFETCH(std::string, secondClass);
        Desktop desktop;
        desktop.classes.push_back(makeClass("Known"));
        desktop.windows.push_back(makeWindow(static_cast<HWND>(firstHandle), "Known"));
        // The second window is a child of the first, so the rows show that handles must be unique
        // across levels, and not only among siblings, and that the checks reach below the top
        // level.
        desktop.windows.back().children.push_back(
            makeWindow(static_cast<HWND>(secondHandle), secondClass));
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, SimulatedDesktop(std::move(desktop)));
    }

    // The program builds its desktop from the reader's flat form; the tests above build it
    // from the tree. Both show every window alike.
    void theDesktopReadFlatIsTheDesktopReadAsATree_data() {
        QTest::addColumn<std::string>("file");
        for (const char* name : {"small.json", "utf8.json", "recorded.json", "extra.json",
                                 "long-titles.json", "mainwin-tree.json", "diff/shared.json"}) {
            QTest::newRow(name) << std::string(QUARROW_TEST_DATA) + "/" + name;
        }
    }
    void theDesktopReadFlatIsTheDesktopReadAsATree() {
        QFETCH(std::string, file);
        install(readSnapshotFile(file));
        // Taken before the next line replaces the desktop, since everythingShown asks whichever
        // desktop is installed.
        const std::vector<std::string> fromTree = everythingShown();
        InstallWindowSystem(loadSimulatedDesktop(file));
        // Without this, a file that gave no windows by either way would pass, as two empty lists
        // are equal.
        QVERIFY(fromTree.size() > 1);
        QCOMPARE(everythingShown(), fromTree);
    }

    void flatDesktopsTheWindowManagerCannotHaveAreRefused_data() {
        QTest::addColumn<std::vector<FlatWindow>>("windows");
        QTest::newRow("handle twice") << std::vector{flatWindow(10, 0, 0), flatWindow(10, 0, 0)};
        QTest::newRow("handle 0") << std::vector{flatWindow(10, 0, 0), flatWindow(0, 10, 0)};
        // The list must name a parent before its children: here 12 refers to 10 when 10 has not
        // come yet, though both are present.
        QTest::newRow("parent after the child")
            << std::vector{flatWindow(12, 10, 0), flatWindow(10, 0, 0)};
        // The desktop of this test has one class, at index 0, so index 1 is the first that lies
        // outside the list.
        QTest::newRow("no such class") << std::vector{flatWindow(10, 0, 1)};
    }
    void flatDesktopsTheWindowManagerCannotHaveAreRefused() {
        QFETCH(std::vector<FlatWindow>, windows);
        FlatDesktop desktop;
        desktop.classes.push_back(makeClass("Known"));
        desktop.windows.assign(windows.begin(), windows.end());
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, SimulatedDesktop(std::move(desktop)));
    }

    void moduleAndIconHandlesAreUsedOnce() {
        Desktop modules;
        // The file names differ, so it is the shared handle that gets this desktop refused. Each
        // desktop here goes straight to the constructor and is never installed.
        modules.modules = {Module{8, "A.EXE"}, Module{8, "B.EXE"}};
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, SimulatedDesktop(std::move(modules)));
        Desktop icons;
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // The second icon has no picture at all; the handle is still taken twice.
        icons.icons = {iconOfImage(4, win16::pictureOfImage(image)), Icon{4, {}}};
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, SimulatedDesktop(std::move(icons)));
        Desktop noHandle;
        noHandle.modules = {Module{0, "A.EXE"}};
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, SimulatedDesktop(std::move(noHandle)));
    }

    void fullDesktopOf65535Windows() {
        Desktop desktop;
        desktop.classes.push_back(makeClass("Busy"));
        for (unsigned top = 0; top < 256; ++top) {
            Window window = makeWindow(static_cast<HWND>(top * 256 + 1), "Busy", "Top");
            // Each top window takes a block of 256 handles, itself and up to 255 children. The
            // last block starts at 0xFF01 and stops at 0xFFFF, leaving 254 children, so every
            // handle except 0 is used: 255 blocks of 256 and one of 255 make 65535. The handle is
            // checked before the cast, which would wrap 65536 to 0.
            for (unsigned child = 2; child <= 256 && top * 256 + child <= 0xFFFF; ++child) {
                window.children.push_back(makeWindow(static_cast<HWND>(top * 256 + child), "Busy"));
            }
            desktop.windows.push_back(std::move(window));
        }
        auto full = install(std::move(desktop));
        QCOMPARE(topLevel().size(), std::size_t{256});
        QCOMPARE(childWindows(1).size(), std::size_t{255});
        QCOMPARE(childWindows(0xFF01).size(), std::size_t{254});
        QCOMPARE(className(0xFFFF), std::string("Busy"));
        // Stops one short, so that exactly the last block is left and shows that removing so many
        // windows did not touch the rest.
        for (unsigned top = 0; top < 255; ++top) {
            QVERIFY(full->destroyWindow(static_cast<HWND>(top * 256 + 1)));
        }
        QCOMPARE(topLevel(), Handles{0xFF01});
        QVERIFY(!full->isWindow(2));
    }

    // The built-in desktop shows every case the program distinguishes.

    void builtinDesktopIsListedTopmostFirst() {
        // Replaces the fixture that init installed. simulated_ still points at the fixture, so the
        // checks here go through the calls alone.
        install(builtinDesktop());
        const Handles windows = topLevel();
        QVERIFY(windows.size() >= 12);
        QCOMPARE(className(windows.front()), std::string("#32768"));
        QCOMPARE(title(windows.back()), std::string("Program Manager"));
    }

    void builtinDesktopHasTheWindowsTheFiltersTell() {
        const Desktop desktop = builtinDesktop();
        const auto& top = desktop.windows;
        const auto topWith = [&](auto match) { return std::any_of(top.begin(), top.end(), match); };
        for (const char* system : {"#32768", "#32772", "Edit"}) {
            QVERIFY2(
                topWith([&](const Window& w) { return w.className == system && w.title.empty(); }),
                system);
        }
        // Finds a top-level window whose title contains the text; the search below then wants a
        // window under some top-level one with exactly the same title, a case where the title
        // alone cannot tell the two apart.
        const auto hash42 = std::find_if(top.begin(), top.end(), [](const Window& w) {
            return w.title.find("#42") != std::string::npos;
        });
        QVERIFY(hash42 != top.end());
        bool sameTitledChild = false;
        for (const Window& window : top) {
            sameTitledChild = sameTitledChild || findWindow(window.children, [&](const Window& w) {
                                                     return w.title == hash42->title;
                                                 }) != nullptr;
        }
        QVERIFY(sameTitledChild);
        // Handles above 0x7FFF turn negative when they pass through a signed 16-bit value, so the
        // desktop has one at the top level and one below it.
        QVERIFY(topWith([](const Window& w) { return w.handle > 0x7FFF; }));
        QVERIFY(topWith([](const Window& w) {
            return findWindow(w.children, [](const Window& c) { return c.handle > 0x7FFF; });
        }));
        // A title longer than 127 characters is cut by a 128-byte buffer, so this makes the cut
        // visible on the built-in desktop.
        QVERIFY(findWindow(top, [](const Window& w) { return w.title.size() > 127; }));
        QVERIFY(findWindow(top, [](const Window& w) {
            return std::any_of(w.title.begin(), w.title.end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        }));
    }

    void builtinDesktopHasTheApplications() {
        const Desktop desktop = builtinDesktop();
        const auto topTitled = [&](const std::string& text) {
            return findWindow(desktop.windows, [&](const Window& w) { return w.title == text; });
        };
        const auto count = [](const Window& parent, const std::string& ofClass) {
            int found = 0;
            // Held in a std::function because it calls itself. It counts at all depths below the
            // parent, leaves out the parent itself, and compares class names exactly, case
            // included.
            std::function<void(const Window&)> visit = [&](const Window& window) {
                for (const Window& child : window.children) {
                    found += child.className == ofClass ? 1 : 0;
                    visit(child);
                }
            };
            visit(parent);
            return found;
        };
        const Window* programs = topTitled("Program Manager");
        QVERIFY(programs && count(*programs, "MDIClient") == 1 && count(*programs, "PMGroup") >= 3);
        const Window* notepad = topTitled("Notepad - README.TXT");
        QVERIFY(notepad && count(*notepad, "Edit") == 1);
        const Window* calculator = topTitled("Calculator");
        QVERIFY(calculator && count(*calculator, "Button") >= 12);
        const Window* files = topTitled("File Manager");
        QVERIFY(files && depthBelow(*files) >= 3);
        const Window* dialog = findWindow(desktop.windows, [](const Window& w) {
            return w.className == "#32770" && w.title == "Run";
        });
        QVERIFY(dialog && count(*dialog, "Button") >= 2 && count(*dialog, "Edit") >= 1 &&
                count(*dialog, "Static") >= 1);
    }

    void builtinDesktopHasEveryKindOfClassData() {
        const Desktop desktop = builtinDesktop();
        WORD styles = 0;
        std::set<int> classExtra;
        std::set<std::string> stale;
        bool noIcon = false;
        for (const WindowClass& windowClass : desktop.classes) {
            // The style bits are gathered over all classes: no single class needs every bit, but
            // each of the sixteen must be set in at least one.
            styles |= windowClass.style;
            classExtra.insert(windowClass.clsExtra);
            noIcon = noIcon || windowClass.icon == 0;
            const bool listed =
                std::any_of(desktop.icons.begin(), desktop.icons.end(),
                            [&](const Icon& icon) { return icon.handle == windowClass.icon; });
            // An icon handle is stale when it is not 0 and the desktop lists no icon for it. The
            // check below wants exactly one such class, so adding a class with an unlisted icon
            // breaks this test.
            if (windowClass.icon != 0 && !listed) {
                stale.insert(windowClass.name);
            }
        }
        QCOMPARE(styles, WORD{0xFFFF}); // the eleven shown bits and the five that are not
        for (const int count : {0, 4, 5, 40}) {
            QVERIFY2(classExtra.contains(count), qPrintable(QString::number(count)));
        }
        QVERIFY(noIcon);
        QCOMPARE(stale, std::set<std::string>{"MSWRITE_MENU"});
        for (const Icon& icon : desktop.icons) {
            QCOMPARE(win16::imageOfPicture(decodedIcon(icon)).size(), QSize(32, 32));
        }
        for (const Module& module : desktop.modules) {
            QVERIFY2(module.file.starts_with("C:\\WINDOWS\\"), module.file.c_str());
        }
        std::set<std::size_t> windowExtra;
        bool control = false;
        bool high = false;
        bool ascii = false;
        std::function<void(const std::vector<Window>&)> visit = [&](const auto& windows) {
            for (const Window& window : windows) {
                // QCOMPARE returns from the function it stands in, which here is the lambda. A
                // failure is recorded but ends only the current call, and the walk above it goes
                // on.
                QCOMPARE(window.handle % 2, 0);
                windowExtra.insert(window.wndExtraBytes.size());
                for (const std::uint8_t byte : window.wndExtraBytes) {
                    // These look at the bytes one at a time, as they are given, so the three kinds
                    // may be spread over different windows.
                    control = control || byte == 0x0D || byte == 0x0A;
                    high = high || byte >= 0x80;
                    ascii = ascii || (byte >= 'A' && byte <= 'Z');
                }
                visit(window.children);
            }
        };
        visit(desktop.windows);
        // These are the numbers of bytes given to the windows themselves, not the counts their
        // classes reserve.
        for (const std::size_t count : {0u, 2u, 6u}) {
            QVERIFY2(windowExtra.contains(count), qPrintable(QString::number(count)));
        }
        QVERIFY(control && high && ascii);
    }

    void builtinStaleIconIsABadIcon() {
        install(builtinDesktop());
        const HWND write = [] {
            for (const HWND hwnd : topLevel()) {
                if (className(hwnd) == "MSWRITE_MENU") {
                    return hwnd;
                }
            }
            // Handle 0 is no window, so it can stand for not found, and the check that follows
            // fails in clear terms before the handle is used.
            return HWND{0};
        }();
        QVERIFY(write != 0);
        QVERIFY_THROWS_EXCEPTION(WindowSystemError, CopyIcon(0, GetClassWord(write, GCW_HICON)));
        // Only the icon is stale: the same class names a module that is still listed, so the
        // window can be shown with its file although its icon cannot be copied.
        QCOMPARE(moduleFile(GetClassWord(write, GCW_HMODULE)),
                 std::string("C:\\WINDOWS\\WRITE.EXE"));
    }

private:
    // The fixture installed by init. It stays the fixture even when a test installs another
    // desktop, so tests that do so keep their own pointer when they need one.
    std::shared_ptr<SimulatedDesktop> simulated_;
};

// Runs the tests without an application object, as no widget or event loop is used. The moc output
// is included below because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestWin16)
#include "test_win16.moc"
