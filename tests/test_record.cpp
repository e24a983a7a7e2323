// Recording a desktop: what a recording opened as a snapshot shows is what the desktop it
// was made from showed (the tree --list prints, and every window's class data, extra words,
// child walk, module file and icon), for the built-in desktop, the fixtures and random
// desktops; only what the calls reach is kept; a desktop that moves while it is read still
// gives a sound file; and a recording that cannot be written leaves the target as it was.

#include "snapshot/AtomicFile.h"
#include "snapshot/Snapshot.h"
#include "support/DesktopView.h"
#include "support/ProgramRun.h"
#include "support/RandomDesktop.h"
#include "win16/PictureImage.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/DesktopRecorder.h"
#include "win16/simulated/IconImage.h"
#include "win16/simulated/SimulatedDesktop.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace win16;

// The tests make a Desktop, serve it through a SimulatedDesktop, let a DesktopRecorder read that,
// and send the result through writeSnapshot and parseSnapshot. Two desktops are mostly compared as
// the text of testing::desktopView(), which reads whatever window system is installed; viewOf
// installs one first, and cleanup() removes it after each test. Two subclasses change a single
// call each, to imitate a desktop that moves or disagrees with itself. The later tests start the
// real program and check its exit status, its output and what it leaves in a temporary folder.
Q_DECLARE_METATYPE(win16::Desktop)
Q_DECLARE_METATYPE(win16::CodePage)

namespace {

std::string dataPath(const char* name) {
    return std::string(QUARROW_TEST_DATA) + "/" + name;
}

// Taking the desktop by value leaves the caller's copy free for a second use. The system stays
// installed afterwards and replaces the one before it, so a view needed for comparison must be
// kept as a string before the next call.
std::string viewOf(Desktop desktop) {
    InstallWindowSystem(std::make_shared<SimulatedDesktop>(std::move(desktop)));
    return testing::desktopView();
}

// The recording of a desktop, through the file format and back.
Desktop recorded(WindowSystem& system) {
    DesktopRecorder recorder(system);
    // Recording is not compared in memory: passing through the text also tests that the format can
    // hold what the recorder found.
    const std::string document = writeSnapshot(recorder.record());
    return parseSnapshot(document, "recording");
}

Desktop recordedDesktop(Desktop desktop) {
    SimulatedDesktop system(std::move(desktop));
    return recorded(system);
}

// The generator is seeded from the argument alone, so a failing row can be repeated from the seed
// in its name.
Desktop randomDesktop(unsigned seed) {
    std::mt19937 random(seed);
    return testing::RandomDesktop(random).desktop();
}

// Fields not set here keep the defaults of Window, among them classIndex: a window made this way
// names its class by className only.
Window window(HWND handle, const char* className, const char* title,
              std::vector<Window> children = {}) {
    Window result;
    result.handle = handle;
    result.className = className;
    result.title = title;
    result.children = std::move(children);
    return result;
}

WindowClass windowClass(const char* name, HINSTANCE module = 0, HICON icon = 0) {
    WindowClass result;
    result.name = name;
    result.module = module;
    result.icon = icon;
    return result;
}

Icon icon(HICON handle, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::darkYellow);
    return iconOfImage(handle, win16::pictureOfImage(image));
}

// A window closes while the recorder reads the desktop: right after its own child walk.
class ClosingDesktop : public SimulatedDesktop {
public:
    ClosingDesktop(Desktop desktop, HWND closing)
        : SimulatedDesktop(std::move(desktop)), closing_(closing) {}
    // The base walk runs to its end before the window is destroyed, so the visitor has already
    // been given handles that are dead by the time the recorder asks about them. The result is
    // that of the walk, which tells the caller nothing of the closing.
    bool enumChildWindows(HWND parent, const Visitor& visit) override {
        const bool result = SimulatedDesktop::enumChildWindows(parent, visit);
        if (parent == closing_) {
            destroyWindow(closing_);
        }
        return result;
    }

private:
    HWND closing_;
};

// One window's class answers another style than the other windows of that class name.
class TwoFacedDesktop : public SimulatedDesktop {
public:
    TwoFacedDesktop(Desktop desktop, HWND odd) : SimulatedDesktop(std::move(desktop)), odd_(odd) {}
    WORD classWord(HWND hwnd, int index) const override {
        const WORD word = SimulatedDesktop::classWord(hwnd, index);
        // Flipping a bit, rather than setting a fixed style, makes the odd window differ whatever
        // the class style is: 0x0008 becomes 0x4008. The cast is there because ^ gives an int.
        // Other windows and other indexes get the base answer.
        return hwnd == odd_ && index == GCW_STYLE ? static_cast<WORD>(word ^ 0x4000) : word;
    }

private:
    HWND odd_;
};

using Run = testing::ProgramRun;

Run run(const QString& program, const QStringList& arguments) {
    return testing::runProgram(program, arguments);
}

Run quarrow(const QStringList& arguments) {
    return run(QStringLiteral(QUARROW_PROGRAM), arguments);
}

// A file that cannot be opened reads as "(none)", which keeps it apart from an empty file and lets
// a missing target compare equal before and after a run.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// A failed QVERIFY here marks the test as failed but returns only from this helper, so the caller
// runs on. The file is closed on return, which flushes the bytes before another process reads
// them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden and System bring in dot files and dangling links, so a leftover temporary file of either
// kind shows up. QDir sorts by name by default, which lets a test compare against a fixed list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

class TestRecord : public QObject {
    Q_OBJECT

private slots:
    // Qt calls this after every test and every row, also after a failed one, so no desktop stays
    // installed for the next.
    void cleanup() { InstallWindowSystem(nullptr); }

    void aRecordingShowsWhatTheDesktopShowed_data() {
        QTest::addColumn<Desktop>("desktop");
        QTest::newRow("built-in desktop") << builtinDesktop();
        for (const char* fixture :
             {"small.json", "extra.json", "mainwin-tree.json", "empty.json"}) {
            QTest::newRow(fixture) << readSnapshotFile(dataPath(fixture));
        }
        for (unsigned seed = 1; seed <= 40; ++seed) {
            // Qt copies the row name, so the temporary string need not outlive the statement.
            QTest::newRow(("random desktop " + std::to_string(seed)).c_str())
                << randomDesktop(seed);
        }
    }
    void aRecordingShowsWhatTheDesktopShowed() {
        QFETCH(Desktop, desktop);
        // The original goes in as it is and the second view is made from its recording. They are
        // separate statements because each viewOf replaces the installed desktop.
        const std::string live = viewOf(desktop);
        const std::string fromRecording = viewOf(recordedDesktop(desktop));
        QCOMPARE(fromRecording, live);
    }

    // A desktop of UTF-8 texts is recorded as version 1 when all of them show the same in
    // Windows-1252, through the 128-byte buffers and in --list; otherwise as version 2.
    void aUtf8DesktopIsRecordedAsVersion1WhenItShowsTheSame_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("className");
        QTest::addColumn<CodePage>("recordedAs");
        const auto narrow = CodePage::Windows1252;
        const auto wide = CodePage::Utf8;
        QTest::newRow("ASCII") << "Notepad"
                               << "Edit" << narrow;
        // All of these characters have a Windows-1252 byte: the title is 10 bytes there and 15 in
        // UTF-8, where é takes two bytes and the dash and the euro sign take three each. Both
        // lengths are far below the buffer size, so nothing is cut.
        QTest::newRow("Windows-1252 letters and signs") << "Café – 5 €"
                                                        << "Éditeur" << narrow;
        QTest::newRow("a Greek title") << "Χωρίς τίτλο"
                                       << "Edit" << wide;
        QTest::newRow("a Chinese class name") << "Notepad"
                                              << "編集" << wide;
        QTest::newRow("an emoji") << "Party \U0001F389"
                                  << "Edit" << wide;
        // Each U+00E9 is two bytes in UTF-8, so 63 of them take 126 bytes, or 127 with the closing
        // zero. One more would need 129 and no longer fit in 128.
        QTest::newRow("accents that fit the buffer in UTF-8")
            << QString(63, QChar(0xE9)) << "Edit" << narrow;
        // 100 characters in Windows-1252, cut to 63 by the buffer in UTF-8
        QTest::newRow("accents that the buffer cuts in UTF-8 only")
            << QString(100, QChar(0xE9)) << "Edit" << wide;
        // ASCII takes one byte per character in both code pages, so the buffer cuts this title at
        // the same place in both and version 1 still shows the same.
        QTest::newRow("a long ASCII title") << QString(300, QChar('a')) << "Edit" << narrow;
        // listed as \x81 in Windows-1252 but \xC2\x81 in UTF-8
        QTest::newRow("a byte Windows-1252 leaves undefined")
            << QString(QChar(0x81)) << "Edit" << wide;
    }
    void aUtf8DesktopIsRecordedAsVersion1WhenItShowsTheSame() {
        QFETCH(QString, title);
        QFETCH(QString, className);
        QFETCH(CodePage, recordedAs);
        Desktop desktop;
        // The source is UTF-8 in every row, even for plain ASCII, so a version 1 result comes from
        // the recorder's choice and not from the input.
        desktop.codePage = CodePage::Utf8;
        desktop.modules = {{8, "C:\\APP.EXE"}};
        desktop.classes = {windowClass(className.toUtf8().constData(), 8)};
        desktop.windows = {window(1, className.toUtf8().constData(), title.toUtf8().constData()),
                           window(2, className.toUtf8().constData(), "")};
        const std::string live = viewOf(desktop);
        SimulatedDesktop system(desktop);
        DesktopRecorder recorder(system);
        const std::string document = writeSnapshot(recorder.record());
        // The search depends on the writer's exact line break and indentation. It is compared for
        // equality below, so narrow rows also fail if the version 2 header appears.
        const bool version2 =
            document.find("\"version\": 2,\n  \"codePage\": \"utf-8\"") != std::string::npos;
        QCOMPARE(version2, recordedAs == CodePage::Utf8);
        const Desktop recording = parseSnapshot(document, "recording");
        QCOMPARE(recording.codePage, recordedAs);
        // Whichever code page was chosen, the recording must give the same view as the UTF-8
        // original.
        QCOMPARE(viewOf(recording), live);
    }

    // A live title is not always valid UTF-8; a snapshot holds only valid UTF-8, so the stray
    // byte is kept as the windows show it, U+FFFD.
    void aStrayByteOfAUtf8TitleIsRecordedAsTheWindowsShowIt() {
        Desktop desktop;
        desktop.codePage = CodePage::Utf8;
        desktop.classes = {windowClass("Edit")};
        // The byte E9 opens a three-byte sequence in UTF-8, but a space follows, so it stands
        // alone and is invalid. CE A3 is a valid capital sigma and must come through unchanged.
        // Neither U+FFFD nor sigma exists in Windows-1252, so the recording has to stay UTF-8.
        desktop.windows = {window(1, "Edit", "caf\xE9 \xCE\xA3")};
        const Desktop recording = recordedDesktop(desktop);
        QCOMPARE(recording.codePage, CodePage::Utf8);
        QCOMPARE(recording.windows.at(0).title, std::string("caf\uFFFD \u03A3"));
    }

    // Classes no window has, and modules and icons no class names, cannot be reached.
    void onlyWhatTheCallsReachIsRecorded() {
        Desktop desktop;
        // Module 8 is the only one to survive: 9 is named only by a class without windows, and 10
        // is named by a class in use but has an empty file name.
        desktop.modules = {{8, "C:\\APP.EXE"}, {9, "C:\\UNUSED.DLL"}, {10, ""}};
        desktop.icons = {icon(40, 32), icon(41, 32)};
        // Handles 77 and 78 belong to no module or icon in this desktop.
        desktop.classes = {windowClass("Used", 8, 40), windowClass("Unused", 9, 41),
                           windowClass("Stale", 77, 78), windowClass("Empty module", 10)};
        // Two windows spell their class in another case than the class does. They must still reach
        // it, and the recording is expected to keep the spelling of the class.
        desktop.windows = {window(1, "Used", "one"), window(2, "stale", "two"),
                           window(3, "EMPTY MODULE", "three")};
        const Desktop recording = recordedDesktop(desktop);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(recording.modules, (std::vector<Module>{{8, "C:\\APP.EXE"}}));
        QCOMPARE(recording.icons.size(), std::size_t{1});
        QCOMPARE(recording.icons[0].handle, HICON{40});
        std::vector<std::string> classes;
        for (const WindowClass& recordedClass : recording.classes) {
            classes.push_back(recordedClass.name);
        }
        QCOMPARE(classes, (std::vector<std::string>{"Used", "Stale", "Empty module"}));
        // the stale handles stay what the class says, and stay stale
        QCOMPARE(recording.classes[1].module, HINSTANCE{77});
        QCOMPARE(recording.classes[1].icon, HICON{78});
    }

    void aWindowThatClosesWhileRecordedIsLeftOutWithItsChildren() {
        const Desktop desktop = readSnapshotFile(dataPath("small.json"));
        // 104 holds 106, which holds 108
        ClosingDesktop closing(desktop, 104);
        DesktopRecorder recorder(closing);
        const Desktop recording = parseSnapshot(writeSnapshot(recorder.record()), "recording");
        // The count is 3 because closing 104 takes 106 and 108 with it. The recorder is a named
        // variable so that it can be asked after record() has run.
        QCOMPARE(recorder.windowsGone(), std::size_t{3});
        auto expected = std::make_shared<SimulatedDesktop>(desktop);
        // The expected view comes from the same desktop with 104 closed beforehand, so a window
        // lost during recording must look as if it had never been there.
        expected->destroyWindow(104);
        InstallWindowSystem(expected);
        const std::string afterClosing = testing::desktopView();
        QCOMPARE(viewOf(recording), afterClosing);
    }

    // Each X client has its own "InputOutput" class, with its own module: a recording keeps
    // every one, and the windows of such a name say by index which class is theirs.
    void classesThatShareANameButNotTheirDataAreAllKept() {
        Desktop desktop;
        desktop.classes = {windowClass("Edit")};
        desktop.classes[0].style = 0x0008;
        // Windows 5 and 7 share one class despite the different case, while 6 will answer another
        // style. The child's class has a name of its own, so it needs no index.
        desktop.windows = {window(5, "Edit", "first"), window(6, "Edit", "second"),
                           window(7, "edit", "third", {window(8, "Static", "")})};
        desktop.classes.push_back(windowClass("Static"));
        TwoFacedDesktop twoFaced(desktop, 6);
        DesktopRecorder recorder(twoFaced);
        const std::string document = writeSnapshot(recorder.record());
        // still Windows-1252, but version 1 cannot hold two classes of one name
        QVERIFY2(document.find("\"version\": 2,\n  \"codePage\": \"windows-1252\"") !=
                     std::string::npos,
                 document.c_str());
        const Desktop recording = parseSnapshot(document, "recording");
        // The three are Edit with style 0x0008 at index 0, Edit with 0x4008 at index 1, and
        // Static. Window 7 finds the first again instead of adding a fourth.
        QCOMPARE(recording.classes.size(), std::size_t{3});
        QCOMPARE(recording.windows.at(0).classIndex, std::optional<std::size_t>(0));
        QCOMPARE(recording.windows.at(1).classIndex, std::optional<std::size_t>(1));
        QCOMPARE(recording.windows.at(2).classIndex, std::optional<std::size_t>(0));
        // An index is given only where the name is ambiguous; for Static the name alone is enough.
        QCOMPARE(recording.windows.at(2).children.at(0).classIndex, std::nullopt);
        // The desktop is a local variable, so the shared pointer gets a deleter that does nothing.
        // The viewOf call below installs another system before the local goes out of scope.
        InstallWindowSystem(std::shared_ptr<WindowSystem>(&twoFaced, [](WindowSystem*) {}));
        const std::string live = testing::desktopView();
        QCOMPARE(viewOf(recording), live);
    }

    // A snapshot holds icons of at most 256 x 256 pixels and 64 levels of children; a live
    // desktop may have more.
    void aLargeIconIsScaledToWhatASnapshotHolds() {
        Desktop desktop;
        desktop.icons = {icon(40, 512)};
        desktop.classes = {windowClass("Big", 0, 40)};
        desktop.windows = {window(1, "Big", "")};
        const Desktop recording = recordedDesktop(desktop);
        QCOMPARE(recording.icons.size(), std::size_t{1});
        const QImage image = win16::imageOfPicture(decodedIcon(recording.icons[0]));
        QCOMPARE(image.size(), QSize(kMaxIconSide, kMaxIconSide));
        QCOMPARE(image.pixel(100, 100), QColor(Qt::darkYellow).rgba());
    }
    void aTreeDeeperThanASnapshotHoldsIsRefusedWithItsPlace() {
        Desktop desktop;
        desktop.classes = {windowClass("C")};
        Window chain = window(1, "C", "innermost");
        for (HWND handle = 2; handle <= kMaxChildLevels + 2; ++handle) {
            chain = window(handle, "C", "", {chain});
        }
        desktop.windows = {chain};
        SimulatedDesktop system(desktop);
        DesktopRecorder recorder(system);
        const Desktop recording = recorder.record();
        try {
            writeSnapshot(recording);
            QFAIL("a tree too deep for a snapshot was written");
        } catch (const SnapshotError& error) {
            QVERIFY2(error.path().starts_with("windows[0].children[0]"), error.what());
        }
    }

    // Through the program: --record, then --snapshot on the recording.
    void theProgramsRecordingListsAsTheDesktopDid_data() {
        QTest::addColumn<QString>("snapshot"); // empty: the built-in desktop
        QTest::newRow("built-in desktop") << QString();
        QTest::newRow("small.json") << QString::fromStdString(dataPath("small.json"));
        QTest::newRow("mainwin-tree.json") << QString::fromStdString(dataPath("mainwin-tree.json"));
        QTest::newRow("utf8.json, version 2") << QString::fromStdString(dataPath("utf8.json"));
        for (unsigned seed : {7u, 11u, 23u}) {
            // The row carries only a seed, since the snapshot file must be written into the
            // temporary folder that the test itself creates.
            QTest::newRow(("random desktop " + std::to_string(seed)).c_str())
                << QStringLiteral("random:%1").arg(seed);
        }
    }
    void theProgramsRecordingListsAsTheDesktopDid() {
        QFETCH(QString, snapshot);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (snapshot.startsWith("random:")) {
            // Skipping the 7 characters of "random:" leaves the seed, so "random:23" gives 23.
            const Desktop desktop = randomDesktop(snapshot.mid(7).toUInt());
            const QString file = folder.filePath("random.json");
            writeFile(file, QByteArray::fromStdString(writeSnapshot(desktop)));
            snapshot = file;
        }
        const QStringList source =
            snapshot.isEmpty() ? QStringList{} : QStringList{"--snapshot", snapshot};
        const QString recording = folder.filePath("recording.json");
        const Run record = quarrow(source + QStringList{"--record", recording});
        // The error output is compared before the status, so a failing run reports its message and
        // not just a number.
        QCOMPARE(record.err, QByteArray());
        QCOMPARE(record.status, 0);
        QCOMPARE(record.out, QByteArray());
        const Run live = quarrow(source + QStringList{"--list"});
        const Run replayed = quarrow({"--snapshot", recording, "--list"});
        // The replay is held to the status and output of the live listing, whatever they are,
        // instead of to fixed values.
        QCOMPARE(replayed.status, live.status);
        QCOMPARE(replayed.out, live.out);
        const Desktop original =
            snapshot.isEmpty() ? builtinDesktop() : readSnapshotFile(snapshot.toStdString());
        // The --list output covers only the tree, so both files are also viewed in this process
        // for the class data, words and icons.
        const std::string liveView = viewOf(original);
        QCOMPARE(viewOf(readSnapshotFile(recording.toStdString())), liveView);
        // A random row leaves its source and the recording in the folder, the others just the
        // recording. A temporary file left behind would raise the count.
        QCOMPARE(entriesOf(folder.path()).size(), snapshot.startsWith(folder.path()) ? 2 : 1);
    }

    // A recording ended by SIGINT or SIGTERM while it writes leaves no temporary file behind,
    // and the target as it was; the process ends by that signal.
    void aSignalDuringTheWriteLeavesNoTemporaryFile_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void aSignalDuringTheWriteLeavesNoTemporaryFile() {
        QFETCH(int, signal);
        QTemporaryDir folder;
        const std::string target = folder.filePath("out.json").toStdString();
        writeFile(QString::fromStdString(target), "the previous recording");
        // Long enough to write that the signal comes in the middle of it.
        const std::string bytes(std::size_t{256} << 20, 'x');
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // As in the program, which leaves both signals as they come (QTest catches them).
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            win16::writeFileAtomically(target, bytes);
            ::_exit(0);
        }
        QElapsedTimer waited;
        waited.start();
        while (entriesOf(folder.path()).size() < 2 && waited.elapsed() < 10000) {
        }
        QCOMPARE(entriesOf(folder.path()).size(), 2); // the target and the temporary file
        ::kill(child, signal);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal, "the write ended first");
        QCOMPARE(entriesOf(folder.path()), QStringList{"out.json"});
        QCOMPARE(contents(QString::fromStdString(target)), QByteArray("the previous recording"));
    }

    // What a killed recording left (SIGKILL cannot be caught) goes with the next one into the
    // same folder: hidden files of the recorder's own pattern for that file, older than the
    // program, not locked by a recording still writing. Nothing else is touched.
    void theNextRecordingRemovesTemporaryFilesAKilledOneLeft() {
        QTemporaryDir folder;
        const auto make = [&](const char* name, qint64 secondsFromNow) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            writeFile(path, "left");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow),
                                     QFileDevice::FileModificationTime));
        };
        make(".out.json.1x9z.tmp", -3600);   // left by a killed recording: removed
        make(".out.json.abc.tmp", 3600);     // newer than this program: kept
        make(".out.json.locked.tmp", -3600); // a recording still writing it: kept
        make(".other.json.1x9z.tmp", -3600); // another file's: kept
        make(".out.json.backup", -3600);     // not of the pattern: kept
        make(".out.json.ABC.tmp", -3600);    // not of the pattern: kept
        const int locked =
            ::open(folder.filePath(".out.json.locked.tmp").toLocal8Bit().constData(), O_RDONLY);
        QVERIFY(locked >= 0 && ::flock(locked, LOCK_EX) == 0);
        const Run record = quarrow({"--record", folder.filePath("out.json")});
        ::close(locked);
        QCOMPARE(record.err, QByteArray());
        QCOMPARE(record.status, 0);
        QDir dir(folder.path());
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{".other.json.1x9z.tmp", ".out.json.ABC.tmp", ".out.json.abc.tmp",
                              ".out.json.backup", ".out.json.locked.tmp", "out.json"}));
    }

    // A file of another owner keeps its owner and group (as root, who may give them).
    void replacingAFileOfAnotherOwnerKeepsItsOwnerAndGroup() {
        if (::geteuid() != 0) {
            QSKIP("only root can give a file to another owner");
        }
        QTemporaryDir folder;
        const QString target = folder.filePath("theirs.json");
        writeFile(target, "theirs");
        QVERIFY(::chown(target.toLocal8Bit().constData(), 4242, 4343) == 0);
        const Run record = quarrow({"--record", target});
        QCOMPARE(record.status, 0);
        struct stat status {};
        QVERIFY(::stat(target.toLocal8Bit().constData(), &status) == 0);
        QCOMPARE(status.st_uid, uid_t{4242});
        QCOMPARE(status.st_gid, gid_t{4343});
        QVERIFY(contents(target).startsWith("{"));
    }

    // A symbolic link that names no file yet stays a link, and the file it names is made.
    void aDanglingLinkIsFollowedAndStays() {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        const QString link = folder.filePath("link.json");
        QVERIFY(QFile::link("sub/made.json", link));
        const Run record = quarrow({"--record", link});
        QCOMPARE(record.err, QByteArray());
        QCOMPARE(record.status, 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(contents(folder.filePath("sub/made.json")).startsWith("{"));
        QCOMPARE(entriesOf(folder.filePath("sub")), QStringList{"made.json"});
    }

    // A file that is replaced keeps its permissions, and a link stays a link to it.
    void replacingAFileKeepsItsPermissionsAndLinks() {
        QTemporaryDir folder;
        const QString target = folder.filePath("desk.json");
        const QString link = folder.filePath("link.json");
        writeFile(target, "old");
        // Under the common umask of 022 a new file gets 0640's wider neighbour 0644, so a
        // replacement made with default permissions would be noticed.
        QVERIFY(::chmod(target.toLocal8Bit().constData(), 0640) == 0);
        QVERIFY(QFile::link(target, link));
        const Run record = quarrow({"--record", link});
        QCOMPARE(record.status, 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contents(target), contents(link));
        // The opening brace shows that the old text is gone; equal contents alone would also hold
        // if nothing had been written.
        QVERIFY(contents(target).startsWith("{"));
        struct stat status {};
        QVERIFY(::stat(target.toLocal8Bit().constData(), &status) == 0);
        // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
        // sticky bits.
        QCOMPARE(status.st_mode & 07777, 0640u);
        QCOMPARE(entriesOf(folder.path()), (QStringList{"desk.json", "link.json"}));
    }

    // Each case leaves the target (and its folder) exactly as it was.
    void aRecordingThatCannotBeWrittenChangesNothing_data() {
        QTest::addColumn<QString>("target"); // %D is the test's folder, %S the snapshot
        QTest::addColumn<QString>("limit");  // a file-size limit in KiB for the program
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("the snapshot being read")
            << "%S"
            << "" << QByteArray("not written: it is the snapshot being read");
        QTest::newRow("the snapshot spelt another way")
            << "%D/sub/../desk.json"
            << "" << QByteArray("it is the snapshot being read");
        // A hard link has no path in common with the snapshot and resolves to nothing else, so
        // comparing paths cannot detect this case; only the identity of the file can.
        QTest::newRow("a hard link to the snapshot")
            << "%D/hard.json"
            << "" << QByteArray("it is the snapshot being read");
        QTest::newRow("a symbolic link to the snapshot")
            << "%D/soft.json"
            << "" << QByteArray("it is the snapshot being read");
        QTest::newRow("a folder") << "%D/sub"
                                  << "" << QByteArray("cannot be written (it is a folder)");
        QTest::newRow("a device") << "/dev/null"
                                  << ""
                                  << QByteArray("cannot be written (it is not a regular file)");
        QTest::newRow("a folder that does not exist")
            << "%D/missing/out.json"
            << "" << QByteArray("(No such file or directory)");
        // The message must show the escape character as the text \x1B, so that a file name cannot
        // send commands to the terminal.
        QTest::newRow("a name with a control character")
            << "%D/missing\x1b[2J/out.json"
            << "" << QByteArray("missing\\x1B[2J/out.json: cannot");
        QTest::newRow("a folder that is a file") << "%D/desk.json/out.json"
                                                 << "" << QByteArray("(Not a directory)");
        // Creating a file in /proc fails even for root, so this row works for any user.
        QTest::newRow("a folder no one can write") << "/proc/out.json"
                                                   << "" << QByteArray("cannot be written");
        QTest::newRow("a read-only folder") << "%D/locked/out.json"
                                            << "" << QByteArray("(Permission denied)");
        QTest::newRow("the disk fills up while writing") << "%D/old.json"
                                                         << "1" << QByteArray("(File too large)");
    }
    void aRecordingThatCannotBeWrittenChangesNothing() {
        QFETCH(QString, target);
        QFETCH(QString, limit);
        QFETCH(QByteArray, says);
        // The check comes before %D is replaced, so it sees only the row's own text and never the
        // name of the temporary folder.
        if (target.contains("locked") && ::geteuid() == 0) {
            QSKIP("folder permissions do not stop root; the /proc row covers an unwritable folder");
        }
        QTemporaryDir folder;
        const QString snapshot = folder.filePath("desk.json");
        // The program works on a copy, so a failure here cannot damage the fixture that other
        // tests read.
        QVERIFY(QFile::copy(QString::fromStdString(dataPath("small.json")), snapshot));
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        QVERIFY(QDir(folder.path()).mkdir("locked"));
        // Mode 0555 lets ordinary users list the folder but add nothing to it. It is set back
        // right after the run, before a failing check can return from the test.
        QVERIFY(::chmod(folder.filePath("locked").toLocal8Bit().constData(), 0555) == 0);
        QVERIFY(::link(snapshot.toLocal8Bit().constData(),
                       folder.filePath("hard.json").toLocal8Bit().constData()) == 0);
        QVERIFY(QFile::link(snapshot, folder.filePath("soft.json")));
        writeFile(folder.filePath("old.json"), "the previous recording");
        target.replace("%D", folder.path()).replace("%S", snapshot);

        // The state is taken once all the files are in place and just before the run, so any
        // difference afterwards is the program's doing.
        const QStringList entries = entriesOf(folder.path());
        const QByteArray before = contents(target);
        const QByteArray snapshotBefore = contents(snapshot);
        // With a limit, bash takes the program as $0 and these arguments as "$@". The exec
        // replaces the shell, so the status is the program's own, and the ignored signal and the
        // limit both carry over. A limit of 1 makes writes past 1024 bytes fail.
        const QStringList arguments{"--snapshot", snapshot, "--record", target};
        // An ignored SIGXFSZ turns the size limit into a failing write, as a full disk does.
        const Run record =
            limit.isEmpty()
                ? quarrow(arguments)
                : run("bash",
                      QStringList{"-c", "trap '' XFSZ; ulimit -f " + limit + "; exec \"$0\" \"$@\"",
                                  QStringLiteral(QUARROW_PROGRAM)} +
                          arguments);
        ::chmod(folder.filePath("locked").toLocal8Bit().constData(), 0755);

        QCOMPARE(record.status, 2);
        QCOMPARE(record.out, QByteArray());
        const QByteArray shownTarget = target.toLocal8Bit().replace("\x1b", "\\x1B");
        QVERIFY2(record.err.startsWith("quarrow: " + shownTarget + ": "), record.err.constData());
        QVERIFY2(record.err.contains(says), record.err.constData());
        // Exactly one line break means one message, with no second error and no raw line break
        // from a name.
        QCOMPARE(record.err.count('\n'), 1);
        QCOMPARE(contents(target), before);
        QCOMPARE(contents(snapshot), snapshotBefore);
        // The names are compared as well as the contents, which catches a temporary file left next
        // to the target.
        QCOMPARE(entriesOf(folder.path()), entries);
        QCOMPARE(entriesOf(folder.filePath("sub")), QStringList{});
        // Putting a new file in the place of /dev/null would succeed for root and harm the whole
        // machine, so the device is checked after every row.
        struct stat device {};
        QVERIFY(::stat("/dev/null", &device) == 0 && S_ISCHR(device.st_mode));
    }
};

// This main makes a QCoreApplication, so the tests run without a display; QImage needs none. The
// moc file is included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestRecord)
#include "test_record.moc"
