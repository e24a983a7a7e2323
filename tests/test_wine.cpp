// Real Windows windows under Wine, on an Xvfb of the test's own: Wine's notepad and
// winemine and quarrow-testapp.exe (classes with known styles, extra bytes with known
// contents, a known child hierarchy, a title in Cyrillic and Greek), seen through
// `quarrow --wine --list`, through the backend's calls, through the class-data and
// extra-data windows and through Refresh while programs start and end. One Wine prefix, kept
// in the build tree, serves every case.

#include "inspect/Quarrow_data.h"
#include "inspect/Quarrow_extr.h"
#include "snapshot/Snapshot.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "vcl/Outline.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "win16/wine/AgentLocation.h"
#include "win16/wine/WineDesktop.h"
#include "win16/wine/WineFacts.h"
#include "winlist/WindowList.h"
#include "winlist/WindowSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace {

const QString kFamilyTitle = QString::fromUtf8("Проверка Ωμέγα");
const QStringList kBoxes{"cbBAClient",    "cbBAWindow", "cbClassDC", "cbDblclks",
                         "cbHredraw",     "cbNoclose",  "cbOwndc",   "cbParentdc",
                         "cbGlobalClass", "cbSavebits", "cbVredraw"};

QStringList checkedBoxes(QWidget* window) {
    QStringList checked;
    for (const QString& name : kBoxes) {
        if (testing::namedChild<QCheckBox>(window, name.toLatin1().constData())->isChecked()) {
            checked << name;
        }
    }
    return checked;
}

QString memo(QWidget* window, const char* name) {
    return testing::namedChild<QLineEdit>(window, name)->text();
}

QString label(QWidget* window, const char* name) {
    return testing::namedChild<QLabel>(window, name)->text();
}

// A Wine program started by the tests; it ends with them.
struct WineProgram {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    std::uint64_t mainWindow = 0; // as the test program reports it
};

} // namespace

class TestWine : public QObject {
    Q_OBJECT

    QProcess xvfb_;
    std::deque<WineProgram> programs_; // stays where it is as it grows
    WineProgram* doomed_ = nullptr;
    std::uint64_t familyWindow_ = 0;
    std::shared_ptr<win16::WineDesktop> desktop_;
    std::unique_ptr<vcl::Application> app_;
    vcl::Outline entries_;
    vcl::Outline handles_;
    std::unique_ptr<winlist::WindowList> list_;
    QTemporaryDir log_;

public:
    ~TestWine() override { stopEverything(); }

private:
    static bool startXvfb(QProcess& xvfb, QString& display) {
        xvfb.setStandardErrorFile(QProcess::nullDevice());
        xvfb.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!xvfb.waitForReadyRead(20000)) {
            return false;
        }
        display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
        return true;
    }

    // Starts `wine PROGRAM ARGS`; for the test program, waits for its "ready" line. What
    // Wine says goes to a log of the test's own: a server that outlives a failed run must
    // not hold CTest's output open.
    WineProgram* startWine(const QStringList& arguments, bool reportsReady) {
        WineProgram& program = programs_.emplace_back();
        program.process->setStandardErrorFile(log_.filePath(QStringLiteral("wine.log")),
                                              QIODevice::Append);
        program.process->start(QStringLiteral("wine"), arguments);
        if (!reportsReady) {
            return &program;
        }
        const QDeadlineTimer deadline(60000);
        while (!program.process->canReadLine() && !deadline.hasExpired() &&
               program.process->state() != QProcess::NotRunning) {
            program.process->waitForReadyRead(1000);
        }
        const QByteArray line = program.process->readLine().trimmed();
        if (!line.startsWith("ready ")) {
            qWarning("%s did not start (%s, exit status %d); Wine said:\n%s",
                     qPrintable(arguments.join(' ')), line.constData(), program.process->exitCode(),
                     wineLog().constData());
            return nullptr;
        }
        program.mainWindow = line.mid(6).toULongLong(nullptr, 16);
        return &program;
    }

    QByteArray wineLog() const {
        QFile file(log_.filePath(QStringLiteral("wine.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().right(2000) : QByteArray();
    }

    void stopEverything() {
        winlist::setMainWindowList(nullptr);
        app_.reset();
        win16::InstallWindowSystem(nullptr);
        desktop_.reset();
        for (WineProgram& program : programs_) {
            program.process->closeWriteChannel();
            if (!program.process->waitForFinished(3000)) {
                program.process->kill();
                program.process->waitForFinished(3000);
            }
        }
        programs_.clear();
        if (xvfb_.state() != QProcess::NotRunning) {
            QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});
            xvfb_.terminate();
            xvfb_.waitForFinished(5000);
        }
    }

    std::vector<std::pair<win16::HWND, std::string>> topLevel() {
        std::vector<std::pair<win16::HWND, std::string>> windows;
        desktop_->enumWindows([&](win16::HWND hwnd) {
            windows.emplace_back(hwnd, desktop_->windowText(hwnd));
            return true;
        });
        return windows;
    }

    win16::HWND topLevelTitled(const std::string& title) {
        for (const auto& [hwnd, text] : topLevel()) {
            if (text == title) {
                return hwnd;
            }
        }
        return 0;
    }

    win16::HWND childOfClass(win16::HWND parent, const std::string& className) {
        win16::HWND found = 0;
        desktop_->enumChildWindows(parent, [&](win16::HWND hwnd) {
            if (found == 0 && desktop_->className(hwnd) == className) {
                found = hwnd;
            }
            return true;
        });
        return found;
    }

    // A window's rectangle on the screen, from its native facts.
    QRect screenRect(win16::HWND hwnd) {
        const win16::NativeFacts facts = desktop_->nativeFacts(hwnd);
        std::map<std::string, int> numbers;
        for (const win16::Fact& fact : facts.facts) {
            if (fact.number) {
                numbers[fact.key] = static_cast<int>(*fact.number);
            }
        }
        return {numbers["absolute_x"], numbers["absolute_y"], numbers["width"], numbers["height"]};
    }

    vcl::Outline::Index entryIndex(const QString& text) const {
        for (vcl::Outline::Index i = 1; i <= entries_.count(); ++i) {
            if (QString::fromStdString(entries_.text(i)) == text) {
                return i;
            }
        }
        return 0;
    }

    TClassData* openClassData(vcl::Outline::Index index) {
        list_->select(index);
        return app_->createForm<TClassData>(entries_, handles_);
    }

    QString hexLine(TClassData* data, const char* button) {
        testing::namedChild<QPushButton>(data, button)->click();
        auto* extra = qobject_cast<TWnd_Extra*>(app_->ownedWindows().back());
        if (extra == nullptr) {
            return {};
        }
        return testing::namedChild<QPlainTextEdit>(extra, "Memo2")->toPlainText();
    }

private slots:
    void initTestCase() {
        if (QString(QUARROW_AGENT_EXE).isEmpty() || QString(QUARROW_TESTAPP_EXE).isEmpty()) {
            QSKIP("MinGW-w64 (x86_64-w64-mingw32-g++-posix) is not installed: "
                  "quarrow-agent.exe and the test program were not built");
        }
        for (const char* tool : {"wine", "wineserver", "Xvfb"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("%1 is not installed: the Wine tests need wine, "
                                                "wine64 and xvfb")
                                     .arg(QString::fromLatin1(tool))));
            }
        }
        QString display;
        QVERIFY2(startXvfb(xvfb_, display), "Xvfb did not start");
        qputenv("DISPLAY", display.toLocal8Bit());
        QDir().mkpath(QStringLiteral(QUARROW_WINE_PREFIX));
        qputenv("WINEPREFIX", QUARROW_WINE_PREFIX);
        qputenv("WINEDEBUG", "-all");
        qputenv("QUARROW_AGENT", QUARROW_AGENT_EXE);
        // A server left by an earlier run would still hold that run's display; a program
        // started while it is going away can wait a minute for it.
        QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});
        QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-w")});
        // The first start in a fresh prefix builds it: tens of seconds, once.
        QProcess boot;
        boot.setStandardErrorFile(log_.filePath(QStringLiteral("wine.log")), QIODevice::Append);
        boot.start(QStringLiteral("wineboot"), {QStringLiteral("-i")});
        QVERIFY2(boot.waitForFinished(300000) && boot.exitCode() == 0, wineLog().constData());

        const WineProgram* family = startWine({QStringLiteral(QUARROW_TESTAPP_EXE)}, true);
        QVERIFY(family != nullptr);
        familyWindow_ = family->mainWindow;
        doomed_ = startWine({QStringLiteral(QUARROW_TESTAPP_EXE), QStringLiteral("doomed")}, true);
        QVERIFY(doomed_ != nullptr);
        startWine({QStringLiteral("notepad")}, false);
        startWine({QStringLiteral("winemine")}, false);

        desktop_ = std::make_shared<win16::WineDesktop>(win16::wineAgentCommand(QString()));
        win16::InstallWindowSystem(desktop_);
        QTRY_VERIFY_WITH_TIMEOUT(
            topLevelTitled("Untitled - Notepad") != 0 && topLevelTitled("WineMine") != 0, 60000);

        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        app_->createForm<QWidget>(); // the main form, as in the program
        list_ = std::make_unique<winlist::WindowList>(entries_, handles_);
        winlist::setMainWindowList(list_.get());
    }

    void cleanupTestCase() { stopEverything(); }

    // What a user gets from `quarrow --wine --list`: every program's windows, children
    // below their parent, handles the low 16 bits of the Windows handles.
    void listShowsWinesDesktop() {
        QProcess quarrow;
        quarrow.start(QStringLiteral(QUARROW_PROGRAM), {"--wine", "--list"});
        QVERIFY(quarrow.waitForFinished(60000));
        QCOMPARE(quarrow.exitCode(), 0);
        const QString listing = QString::fromUtf8(quarrow.readAllStandardOutput());
        // The third column: each window's full handle, as Wine's own tools spell it.
        const QString id = QStringLiteral("\t0x[0-9A-F]{8}\n");
        const QString family =
            kFamilyTitle + '\t' + QString::number(familyWindow_ & 0xFFFF) + "\t0x" +
            QString::number(familyWindow_, 16).toUpper().rightJustified(8, '0') + "\n" +
            "  Left panel\t\\d+" + id + "  Leaf\t\\d+" + id + "  Right panel\t\\d+" + id;
        QVERIFY2(QRegularExpression(family).match(listing).hasMatch(), qPrintable(listing));
        QVERIFY2(QRegularExpression("(^|\n)Untitled - Notepad\t\\d+" + id +
                                    "  \\{ ClassName: Edit \\}\t")
                     .match(listing)
                     .hasMatch(),
                 qPrintable(listing));
        QVERIFY(listing.contains(QRegularExpression("(^|\n)WineMine\t\\d+" + id)));
        QVERIFY(listing.contains(QRegularExpression("(^|\n)Doomed window\t\\d+" + id)));
    }

    void classWordsAreWhatTheProgramRegistered() {
        const win16::HWND family = topLevelTitled(kFamilyTitle.toStdString());
        QCOMPARE(family, static_cast<win16::HWND>(familyWindow_ & 0xFFFF));
        QCOMPARE(desktop_->className(family), std::string("QuarrowTestMain"));
        QCOMPARE(desktop_->classWord(family, win16::GCW_STYLE), win16::WORD{0x000B});
        QCOMPARE(desktop_->classWord(family, win16::GCW_CBCLSEXTRA), win16::WORD{6});
        QCOMPARE(desktop_->classWord(family, win16::GCW_CBWNDEXTRA), win16::WORD{8});
        QCOMPARE(desktop_->classWord(family, 0), win16::WORD{0x4241});
        QCOMPARE(desktop_->classWord(family, 2), win16::WORD{0x8000});
        QCOMPARE(desktop_->classWord(family, 4), win16::WORD{0x0D0A});
        QCOMPARE(desktop_->classWord(family, 6), win16::WORD{0}); // past the class's bytes
        QCOMPARE(desktop_->windowWord(family, 0), win16::WORD{0x0201});
        QCOMPARE(desktop_->windowWord(family, 6), win16::WORD{0x0807});
        const std::string module =
            desktop_->moduleFileName(desktop_->classWord(family, win16::GCW_HMODULE));
        QVERIFY2(module.ends_with("\\quarrow-testapp.exe"), module.c_str());
        // Wine keeps class icons inside the process that registered the class.
        QCOMPARE(desktop_->classWord(family, win16::GCW_HICON), win16::WORD{0});

        const win16::HWND leaf = childOfClass(family, "QuarrowTestLeaf");
        QVERIFY(leaf != 0);
        QCOMPARE(desktop_->classWord(leaf, win16::GCW_STYLE), win16::WORD{0x4280});
        QCOMPARE(desktop_->classWord(leaf, win16::GCW_CBCLSEXTRA), win16::WORD{5});
        QCOMPARE(desktop_->classWord(leaf, 2), win16::WORD{0x5678});
        const win16::HWND panel = childOfClass(family, "QuarrowTestPanel");
        QCOMPARE(desktop_->classWord(panel, win16::GCW_STYLE), win16::WORD{0x0820});
        QCOMPARE(desktop_->windowWord(panel, 0), win16::WORD{0x4241});
        QCOMPARE(desktop_->windowWord(panel, 2), win16::WORD{0x0043});

        const win16::HWND edit = childOfClass(topLevelTitled("Untitled - Notepad"), "Edit");
        QVERIFY(edit != 0);
        QCOMPARE(desktop_->classWord(edit, win16::GCW_STYLE), win16::WORD{0x4088});
        QCOMPARE(desktop_->classWord(edit, win16::GCW_CBWNDEXTRA), win16::WORD{8});
    }

    // The windows as Windows knows them: full handles both ways, geometry, state, styles by
    // name, links, process and module, the class style's 32 bits, and the X window Wine
    // draws a top-level window in, as the X server lists it. Many windows are one exchange.
    void nativeFactsAreTheWindowsOwn() {
        const win16::HWND family = topLevelTitled(kFamilyTitle.toStdString());
        const std::string id = QStringLiteral("0x%1")
                                   .arg(familyWindow_, 8, 16, QLatin1Char('0'))
                                   .toUpper()
                                   .replace("0X", "0x")
                                   .toStdString();
        QCOMPARE(desktop_->nativeId(family), id);
        QCOMPARE(desktop_->windowOfNativeId(id), family);
        QCOMPARE(desktop_->windowOfNativeId(std::to_string(familyWindow_)), family);
        const win16::HWND leaf = childOfClass(family, "QuarrowTestLeaf");
        const win16::HWND left = childOfClass(family, "QuarrowTestPanel");
        const win16::HWND notepad = topLevelTitled("Untitled - Notepad");
        const std::vector<win16::HWND> asked{family, leaf, notepad};
        const std::size_t exchanges = desktop_->exchanges();
        const std::vector<win16::NativeFacts> facts = desktop_->nativeFactsOf(asked);
        QCOMPARE(desktop_->exchanges(), exchanges + 1);
        for (const win16::NativeFacts& record : facts) {
            QCOMPARE(record.status, win16::NativeFacts::Status::Available);
        }
        const auto value = [](const win16::NativeFacts& record, const std::string& key) {
            for (const win16::Fact& fact : record.facts) {
                if (fact.key == key) {
                    return QString::fromStdString(fact.hasValue() ? fact.value
                                                                  : "(" + fact.missing + ")");
                }
            }
            return QStringLiteral("(no such fact)");
        };
        const win16::NativeFacts& main = facts[0];
        QCOMPARE(value(main, "native_id"), QString::fromStdString(id));
        QCOMPARE(value(main, "title"), kFamilyTitle);
        QCOMPARE(value(main, "window_rect"), QString("(600, 560)-(960, 800), 360 x 240"));
        QCOMPARE(value(main, "visible"), QString("yes"));
        QCOMPARE(value(main, "iconic"), QString("no"));
        QCOMPARE(value(main, "style_names"),
                 QString("WS_OVERLAPPED | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU "
                         "| WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX"));
        QCOMPARE(value(main, "parent"), QString("(none: a top-level window)"));
        QCOMPARE(value(main, "control_id"), QString("(not a child window)"));
        QVERIFY(value(main, "executable").endsWith("\\quarrow-testapp.exe"));
        QVERIFY(value(main, "instance_module").endsWith("\\quarrow-testapp.exe"));
        QVERIFY(value(main, "pid").toUInt() != 0);

        const win16::NativeFacts& leafFacts = facts[1];
        QCOMPARE(value(leafFacts, "style_names"), QString("WS_CHILD | WS_VISIBLE"));
        QCOMPARE(value(leafFacts, "control_id"), QString("104"));
        QCOMPARE(value(leafFacts, "parent"), QString::fromStdString(desktop_->nativeId(left)));
        QCOMPARE(value(leafFacts, "class_style"), QString("0x00034280"));
        QCOMPARE(value(leafFacts, "class_style_names"),
                 QString("CS_DROPSHADOW | CS_IME | CS_GLOBALCLASS | CS_NOCLOSE | CS_PARENTDC"));
        QCOMPARE(value(leafFacts, "pid"), value(main, "pid"));
        QVERIFY(value(leafFacts, "x_window").startsWith("(none"));
        // The class-data window keeps its 16-bit word.
        QCOMPARE(desktop_->classWord(leaf, win16::GCW_STYLE), win16::WORD{0x4280});

        const win16::NativeFacts& notepadFacts = facts[2];
        QVERIFY2(value(notepadFacts, "style_names").startsWith("WS_OVERLAPPED | WS_VISIBLE"),
                 qPrintable(value(notepadFacts, "style_names")));
        QVERIFY(value(notepadFacts, "style_names").contains("WS_CAPTION | WS_SYSMENU"));
        QVERIFY(value(notepadFacts, "executable").endsWith("notepad.exe"));
        QVERIFY(value(notepadFacts, "pid") != value(main, "pid"));

        // The X server knows Wine's X window by the window's title.
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {"-root", "-tree"});
        QVERIFY(xwininfo.waitForFinished(10000));
        const QString tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
        const QString xWindow = value(main, "x_window");
        QVERIFY2(xWindow.startsWith("0x"), qPrintable(xWindow));
        QVERIFY2(tree.contains(xWindow + " \"" + kFamilyTitle + "\""), qPrintable(tree));
        QVERIFY(tree.contains(value(notepadFacts, "x_window") + " \"Untitled - Notepad\""));
    }

    // F3 and F4 on Wine's desktop go through the X display Wine draws on: a click on
    // notepad's text selects notepad's Edit control, a click on the test program's leaf the
    // leaf, and a highlight frames the window where the X server shows it.
    void aPickOnTheXDisplaySelectsTheWindowClicked_data() {
        QTest::addColumn<QString>("topTitle");
        QTest::addColumn<QString>("childClass");
        QTest::addColumn<QString>("entry");
        QTest::newRow("notepad") << "Untitled - Notepad"
                                 << "Edit"
                                 << "{ ClassName: Edit }";
        QTest::newRow("test program") << kFamilyTitle << "QuarrowTestLeaf"
                                      << "Leaf";
    }
    void aPickOnTheXDisplaySelectsTheWindowClicked() {
        QFETCH(QString, topTitle);
        QFETCH(QString, childClass);
        QFETCH(QString, entry);
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed (make deps installs it)");
        }
        const win16::ScreenCapabilities screen = desktop_->screenCapabilities();
        QVERIFY(screen.hasScreen && screen.canPick && screen.canHighlight);
        const win16::HWND top = topLevelTitled(topTitle.toStdString());
        const win16::HWND child = childOfClass(top, childClass.toStdString());
        QVERIFY(top != 0 && child != 0);
        const QRect rect = screenRect(child);
        QVERIFY(!rect.isEmpty());

        std::optional<win16::PickResult> result;
        desktop_->pickWindow([&](const win16::PickResult& picked) { result = picked; });
        QProcess::execute(QStringLiteral("xdotool"),
                          {"mousemove", QString::number(rect.center().x()),
                           QString::number(rect.center().y()), "click", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QCOMPARE(QString::fromStdString(result->error), QString());
        QVERIFY(result->picked.has_value());
        QVERIFY2(result->picked->topLevel == top,
                 (desktop_->windowText(result->picked->topLevel) + " " +
                  desktop_->nativeFacts(result->picked->topLevel).facts[2].value)
                     .c_str());
        QCOMPARE(result->picked->window, child);
        list_->find();
        winlist::selectWindow(*list_, result->picked->topLevel, result->picked->window);
        QCOMPARE(QString::fromStdString(entries_.text(entries_.selected())), entry);

        // The frame's top side: three pixels above the window, three wider on each side.
        QCOMPARE(desktop_->highlightWindow(child), std::string());
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {"-root", "-children"});
        QVERIFY(xwininfo.waitForFinished(10000));
        const QString side =
            QStringLiteral("%1x3+%2+%3").arg(rect.width() + 6).arg(rect.x() - 3).arg(rect.y() - 3);
        const QString children = QString::fromUtf8(xwininfo.readAllStandardOutput());
        QVERIFY2(children.contains(side), qPrintable(side + " not in\n" + children));
    }

    // The class-data and extra-data windows over the test program's main window and over
    // notepad's Edit control, reached through Find and Children as a user reaches them.
    void classDataWindowsShowTheRealClasses() {
        // Round trips: Find is one exchange with the agent, a class-data window one more.
        std::size_t exchanges = desktop_->exchanges();
        list_->find();
        QCOMPARE(desktop_->exchanges(), exchanges + 1);
        const vcl::Outline::Index familyEntry = entryIndex(kFamilyTitle);
        QVERIFY(familyEntry != 0);
        exchanges = desktop_->exchanges();
        TClassData* data = openClassData(familyEntry);
        QCOMPARE(desktop_->exchanges(), exchanges + 1);
        QCOMPARE(memo(data, "lblWinName"), kFamilyTitle);
        QCOMPARE(memo(data, "lblClsName"), QString("QuarrowTestMain"));
        QCOMPARE(checkedBoxes(data), (QStringList{"cbDblclks", "cbHredraw", "cbVredraw"}));
        QCOMPARE(label(data, "lblCB"), QString("6"));
        QCOMPARE(label(data, "lblWB"), QString("8"));
        QVERIFY(memo(data, "lblModName").endsWith("\\quarrow-testapp.exe"));
        QCoreApplication::processEvents(); // the event is over: the agent is asked afresh
        exchanges = desktop_->exchanges();
        QCOMPARE(hexLine(data, "btnClassX"), QString("As Hex: $4241 $8000 $0D0A "));
        QCOMPARE(desktop_->exchanges(), exchanges + 1);
        QCOMPARE(hexLine(data, "btnWinX"), QString("As Hex: $0201 $0403 $0605 $0807 "));

        list_->select(entryIndex(QStringLiteral("Untitled - Notepad")));
        list_->children();
        const vcl::Outline::Index editEntry = entryIndex(QStringLiteral("{ ClassName: Edit }"));
        QVERIFY(editEntry != 0);
        TClassData* edit = openClassData(editEntry);
        QCOMPARE(memo(edit, "lblClsName"), QString("Edit"));
        QCOMPARE(checkedBoxes(edit), (QStringList{"cbDblclks", "cbParentdc", "cbGlobalClass"}));
        QCOMPARE(label(edit, "lblWB"), QString("8"));
        QVERIFY(hexLine(edit, "btnWinX")
                    .contains(QRegularExpression("^As Hex: (\\$[0-9A-F]{4} ){4}$")));
    }

    // quarrow-agent.exe --record, run under Wine with no Linux side, writes what
    // `quarrow --wine --record` writes, byte for byte (version 2: the title is Cyrillic and
    // Greek), but for the native facts that only Quarrow's recording keeps (version 4);
    // opened with --snapshot it lists as the live desktop does, with the same class data.
    void theAgentRecordsWhatTheBackendShows() {
        QTemporaryDir dir;
        QProcess agentRun;
        agentRun.setWorkingDirectory(dir.path()); // Wine's Z: drive maps it
        agentRun.start(QStringLiteral("wine"),
                       {QStringLiteral(QUARROW_AGENT_EXE), "--record", "agent.json"});
        QVERIFY(agentRun.waitForFinished(60000));
        // Two programs' classes share a name but not their data (the test program's panel
        // class, and the IME class of Wine's programs where theirs differ): each is kept.
        QVERIFY2(agentRun.exitCode() == 0, agentRun.readAllStandardError().constData());
        QProcess quarrow;
        quarrow.start(QStringLiteral(QUARROW_PROGRAM),
                      {"--wine", "--record", dir.filePath(QStringLiteral("quarrow.json"))});
        QVERIFY(quarrow.waitForFinished(60000));
        QCOMPARE(quarrow.exitCode(), agentRun.exitCode());

        QFile agentFile(dir.filePath(QStringLiteral("agent.json")));
        QFile quarrowFile(dir.filePath(QStringLiteral("quarrow.json")));
        QVERIFY(agentFile.open(QIODevice::ReadOnly) && quarrowFile.open(QIODevice::ReadOnly));
        const QByteArray recorded = agentFile.readAll();
        const QByteArray quarrowBytes = quarrowFile.readAll();
        win16::Desktop withFacts = win16::parseSnapshot(quarrowBytes.toStdString(), "quarrow.json");
        QVERIFY(quarrowBytes.contains("\"version\": 4,"));
        QVERIFY(!withFacts.nativeFacts.empty());
        QVERIFY(std::ranges::all_of(withFacts.nativeFacts, [](const win16::RecordedFacts& facts) {
            return facts.nativeId.starts_with("0x") && !facts.facts.empty();
        }));
        withFacts.nativeFacts.clear();
        QCOMPARE(recorded, QByteArray::fromStdString(win16::writeSnapshot(withFacts)));
        QVERIFY(recorded.contains("\"version\": 2,\n  \"codePage\": \"utf-8\""));
        QVERIFY(recorded.contains("\"classIndex\""));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).size() == 2); // no temporary left

        const auto listing = [](const QStringList& arguments) {
            QProcess run;
            run.start(QStringLiteral(QUARROW_PROGRAM), arguments);
            run.waitForFinished(60000);
            return run.readAllStandardOutput();
        };
        // The same tree; a recording has no native ids, the live desktop a third column of them.
        QCOMPARE(QString::fromUtf8(listing({"--snapshot", agentFile.fileName(), "--list"})),
                 QString::fromUtf8(listing({"--wine", "--list"}))
                     .replace(QRegularExpression("\t0x[0-9A-F]+\n"), "\n"));

        const auto snapshot = std::make_shared<win16::SimulatedDesktop>(
            win16::readSnapshotFile(agentFile.fileName().toStdString()));
        const win16::HWND family = topLevelTitled(kFamilyTitle.toStdString());
        for (const int index :
             {win16::GCW_STYLE, win16::GCW_CBCLSEXTRA, win16::GCW_CBWNDEXTRA, 0, 2, 4}) {
            QCOMPARE(snapshot->classWord(family, index), desktop_->classWord(family, index));
        }
        for (const int offset : {0, 2, 4, 6}) {
            QCOMPARE(snapshot->windowWord(family, offset), desktop_->windowWord(family, offset));
        }
        QCOMPARE(snapshot->moduleFileName(snapshot->classWord(family, win16::GCW_HMODULE)),
                 desktop_->moduleFileName(desktop_->classWord(family, win16::GCW_HMODULE)));
    }

    // A window closed after Find: its entry stays, and what is asked of it now reads as the
    // window manager gives it for a gone window, zeros and empty texts.
    void aWindowClosedAfterFindAnswersAsStale() {
        list_->find();
        const vcl::Outline::Index entry = entryIndex(QStringLiteral("Doomed window"));
        QVERIFY(entry != 0);
        const auto handle = static_cast<win16::HWND>(std::stoi(handles_.text(entry)));
        QCOMPARE(desktop_->classWord(handle, win16::GCW_CBWNDEXTRA), win16::WORD{2});
        const std::string nativeId = desktop_->nativeId(handle);
        QCOMPARE(desktop_->nativeFacts(handle).status, win16::NativeFacts::Status::Available);

        doomed_->process->closeWriteChannel();
        QVERIFY(doomed_->process->waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(desktop_->className(handle).empty(), 10000);

        TClassData* data = openClassData(entry);
        QCOMPARE(memo(data, "lblWinName"), QString("Doomed window"));
        QCOMPARE(memo(data, "lblClsName"), QString());
        QCOMPARE(checkedBoxes(data), QStringList());
        QCOMPARE(label(data, "lblCB"), QString("0"));
        QCOMPARE(label(data, "lblWB"), QString("0"));
        QCOMPARE(memo(data, "lblModName"), QString());
        QCOMPARE(desktop_->windowWord(handle, 0), win16::WORD{0});
        int children = 0;
        desktop_->enumChildWindows(handle, [&](win16::HWND) { return ++children, true; });
        QCOMPARE(children, 0);
        // Its native facts say it has gone; its handle names no window, its id neither.
        const win16::NativeFacts facts = desktop_->nativeFacts(handle);
        QCOMPARE(facts.status, win16::NativeFacts::Status::Gone);
        QCOMPARE(facts.reason, std::string("window gone"));
        QCOMPARE(desktop_->nativeId(handle), std::string());
        QCOMPARE(desktop_->windowOfNativeId(nativeId), win16::HWND{0});
    }

    // A program that closes: the next Find learns that its windows have gone, the child
    // windows inside them too, without asking about each; their handles are given back
    // once two more walks of the desktop have passed, so a long session never runs out.
    void aClosedProgramsHandlesAreGivenBack() {
        WineProgram* program =
            startWine({QStringLiteral(QUARROW_TESTAPP_EXE), QStringLiteral("doomed")}, true);
        QVERIFY(program != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(topLevelTitled("Doomed window") != 0, 10000);
        const win16::HWND top = topLevelTitled("Doomed window");
        const win16::HWND panel = childOfClass(top, "QuarrowTestPanel");
        QVERIFY(panel != 0);
        QCOMPARE(desktop_->nativeId(top),
                 win16::spelledHandle(program->mainWindow)); // the handle of that program
        const std::size_t taken = desktop_->windowHandlesTaken();

        program->process->closeWriteChannel();
        QVERIFY(program->process->waitForFinished(20000));
        QTRY_COMPARE_WITH_TIMEOUT(topLevelTitled("Doomed window"), win16::HWND{0}, 10000);
        const std::size_t exchanges = desktop_->exchanges();
        QCOMPARE(desktop_->nativeId(top), std::string());
        QCOMPARE(desktop_->nativeId(panel), std::string());
        QCOMPARE(desktop_->className(panel), std::string());
        QCOMPARE(desktop_->exchanges(), exchanges);
        topLevel();
        topLevel();
        QVERIFY2(desktop_->windowHandlesTaken() <= taken - 2,
                 qPrintable(QString::number(desktop_->windowHandlesTaken())));
    }

    // Refresh on Wine's desktop while a program starts and ends: the opened entry of the
    // test program is opened again with its children, the selection stays on its window,
    // and the new program's window comes and goes.
    void refreshKeepsWhatWasOpenWhileProgramsComeAndGo() {
        list_->find();
        const vcl::Outline::Index family = entryIndex(kFamilyTitle);
        QVERIFY(family != 0);
        list_->select(family);
        list_->children();
        const int children = entries_.childCount(entries_.itemAt(family));
        QVERIFY(children > 1);
        list_->select(family + children); // its last child
        const std::string selected = handles_.text(entries_.selected());
        const auto keptWhatWasOpen = [&] {
            const vcl::Outline::Index now = entryIndex(kFamilyTitle);
            QVERIFY(now != 0);
            QVERIFY(entries_.expanded(now));
            QCOMPARE(entries_.childCount(entries_.itemAt(now)), children);
            QCOMPARE(handles_.text(entries_.selected()), selected);
            QCOMPARE(entries_.parent(entries_.selected()), now);
        };

        const WineProgram* newcomer =
            startWine({QStringLiteral(QUARROW_TESTAPP_EXE), QStringLiteral("doomed")}, true);
        QVERIFY(newcomer != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(topLevelTitled("Doomed window") != 0, 10000);
        list_->refresh();
        QVERIFY(entryIndex(QStringLiteral("Doomed window")) != 0);
        keptWhatWasOpen();

        newcomer->process->closeWriteChannel();
        QVERIFY(newcomer->process->waitForFinished(20000));
        QTRY_COMPARE_WITH_TIMEOUT(topLevelTitled("Doomed window"), win16::HWND{0}, 10000);
        list_->refresh();
        QCOMPARE(entryIndex(QStringLiteral("Doomed window")), vcl::Outline::Index{0});
        keptWhatWasOpen();
    }

    // Wine tells no other process's window going or renamed: the desktop is asked again. A
    // notepad opened and closed is told to the tree that follows (and listed, then gone, by
    // the Refresh that following makes), and a watch of the whole desktop logs it made and
    // destroyed.
    void notepadOpenedAndClosedIsFollowedAndWatched() {
        list_->find();
        int changes = 0;
        desktop_->followChanges([&] { ++changes; });
        const std::unique_ptr<win16::EventWatch> watch = desktop_->watchEvents(0);
        QVERIFY(watch != nullptr);
        QCOMPARE(watch->descriptor(), -1);
        QTest::qWait(win16::WineDesktop::kPollMs * 2);
        QCOMPARE(changes, 0); // nothing changed: nothing told
        // The notepads the tree lists, once following's Refresh has run.
        const auto notepadEntries = [&] {
            list_->refresh();
            int count = 0;
            for (vcl::Outline::Index i = 1; i <= entries_.count(); ++i) {
                count += entries_.level(i) == 1 && entries_.text(i) == "Untitled - Notepad" ? 1 : 0;
            }
            return count;
        };
        QCOMPARE(notepadEntries(), 1);
        std::vector<win16::WindowEvent> events;
        const auto eventsOf = [&](const std::string& title) {
            QStringList kinds;
            for (const win16::WindowEvent& event : events) {
                if (event.title == title) {
                    kinds << QString::fromStdString(event.kind);
                }
            }
            return kinds;
        };

        WineProgram* notepad = startWine({QStringLiteral("notepad")}, false);
        QTRY_VERIFY_WITH_TIMEOUT(changes > 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(notepadEntries(), 2, 30000);
        for (int i = 0; i < 100 && !eventsOf("Untitled - Notepad").contains("create"); ++i) {
            QTest::qWait(100);
            const auto taken = watch->take(1000);
            events.insert(events.end(), taken.begin(), taken.end());
        }
        QVERIFY(eventsOf("Untitled - Notepad").contains("create"));

        const int before = changes;
        notepad->process->kill();
        QVERIFY(notepad->process->waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(changes > before, 30000);
        for (int i = 0; i < 100 && !eventsOf("Untitled - Notepad").contains("destroy"); ++i) {
            QTest::qWait(100);
            const auto taken = watch->take(1000);
            events.insert(events.end(), taken.begin(), taken.end());
        }
        QVERIFY(eventsOf("Untitled - Notepad").contains("destroy"));
        QVERIFY(watch->failure().empty());
        desktop_->followChanges({});
        QCOMPARE(notepadEntries(), 1); // the first one stays
    }

    // The agent's icon pictures (Wine gives no class icons of other programs, so the test
    // program draws its own through the agent's code): what shows stays, what the mask
    // hides is transparent.
    void theAgentDrawsIconsAsTheyShow() {
        QProcess icons;
        icons.start(QStringLiteral("wine"), {QStringLiteral(QUARROW_TESTAPP_EXE), "icons"});
        QVERIFY(icons.waitForFinished(60000));
        const QList<QByteArray> lines = icons.readAllStandardOutput().split('\n');
        QVERIFY(lines.size() >= 2);
        const QImage halfRed = QImage::fromData(QByteArray::fromHex(lines[0].trimmed()), "PNG");
        QCOMPARE(halfRed.size(), QSize(32, 32));
        QCOMPARE(halfRed.pixel(3, 7), qRgba(255, 0, 0, 255));
        QCOMPARE(qAlpha(halfRed.pixel(20, 7)), 0);
        const QImage application = QImage::fromData(QByteArray::fromHex(lines[1].trimmed()), "PNG");
        QCOMPARE(application.size(), QSize(32, 32));
        QVERIFY(qAlpha(application.pixel(16, 16)) > 0);
    }

    // The agent itself, asked about handles that name no window (gone or never made).
    void theAgentAnswersGoneHandlesWithZeros() {
        win16::AgentLink link(win16::wineAgentCommand(QString()), {});
        for (const std::uint64_t gone : {std::uint64_t{0xDEAD0000}, std::uint64_t{0xFFFFFFFF},
                                         std::uint64_t{0x12345678ABCDull}}) {
            const agent::WindowReply reply = link.describe(gone);
            agent::WindowReply zeros;
            zeros.window = gone;
            zeros.request = reply.request;
            QVERIFY(reply == zeros);
            QVERIFY(link.walk(gone).windows.empty());
        }
        QVERIFY(!link.walk(0).windows.empty()); // and it still answers
        QVERIFY2(link.system().starts_with("Wine "), link.system().c_str());
    }
};

QTEST_MAIN(TestWine)
#include "test_wine.moc"
