// The command line: what each option does, and how the program answers a bad one, a bad
// snapshot or a request for help, run as a user would run it.

#include "quarrow_version.h"
#include "shell/CommandLine.h"
#include "support/ProgramRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using shell::CommandLine;

// Qt Test carries table columns in a QVariant, so the enum has to be known as a metatype before
// addColumn and QFETCH can use it. The macro has to stand at global scope, outside the namespace
// below.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

using Run = testing::ProgramRun;

// The path is a parameter because the lost-output test starts /bin/sh in place of the program. The
// environment defaults to the one the test was started in, so a test that depends on the display
// has to pass its own.
Run runProgram(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& programPath = QStringLiteral(QUARROW_PROGRAM)) {
    return testing::runProgram(programPath, arguments, environment, 20000);
}

} // namespace

// Qt Test calls a slot whose name ends in _data first, then runs the slot of the same name once
// for every row it made. parse() calls the parser in this process; the other tests start the built
// program and judge its exit status, standard output and standard error.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // The lists hold what follows the program name. Rows that end in Error expect both file names
    // empty, so the parser may not hand back what it had read before it met the mistake.
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("record");
        using A = CommandLine::Action;
        QTest::newRow("nothing: the built-in desktop") << QStringList{} << A::Run << ""
                                                       << "";
        QTest::newRow("snapshot") << QStringList{"--snapshot", "d.json"} << A::Run << "d.json"
                                  << "";
        // The joined spelling has to give the same result as the two separate words in the row
        // above.
        QTest::newRow("snapshot=") << QStringList{"--snapshot=d.json"} << A::Run << "d.json"
                                   << "";
        QTest::newRow("list") << QStringList{"--list"} << A::List << ""
                              << "";
        // --snapshot says which desktop and --list says what to do with it, so the action stays
        // List and the file name is kept beside it.
        QTest::newRow("list a snapshot")
            << QStringList{"--list", "--snapshot", "d.json"} << A::List << "d.json"
            << "";
        QTest::newRow("help") << QStringList{"--help"} << A::Help << ""
                              << "";
        QTest::newRow("-h") << QStringList{"-h"} << A::Help << ""
                            << "";
        QTest::newRow("version") << QStringList{"--version"} << A::Version << ""
                                 << "";
        QTest::newRow("-v") << QStringList{"-v"} << A::Version << ""
                            << "";
        // The bad option comes first here, so a parser that returned at the first mistake would
        // answer Error. A request for help has to be found before any mistake is reported.
        QTest::newRow("help wins over a bad option")
            << QStringList{"--bogus", "--help"} << A::Help << ""
            << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << A::Error << ""
                                        << "";
        // A bare file name is not taken as a snapshot; the option has to be written out.
        QTest::newRow("stray argument") << QStringList{"d.json"} << A::Error << ""
                                        << "";
        QTest::newRow("snapshot without FILE") << QStringList{"--snapshot"} << A::Error << ""
                                               << "";
        // An empty name has to be refused here, because an empty snapshotFile is how the result
        // says "the built-in desktop". Let through, a slip such as an unset shell variable would
        // quietly show another desktop.
        QTest::newRow("empty snapshot=") << QStringList{"--snapshot="} << A::Error << ""
                                         << "";
        // The last one does not win: a repeated option is an error, and neither "a" nor "b" is
        // left in the result.
        QTest::newRow("snapshot twice")
            << QStringList{"--snapshot", "a", "--snapshot", "b"} << A::Error << ""
            << "";
        // The name after --record is the file to write. With no --snapshot beside it, snapshotFile
        // stays empty and the built-in desktop is the one recorded.
        QTest::newRow("record the built-in desktop")
            << QStringList{"--record", "out.json"} << A::Record << ""
            << "out.json";
        QTest::newRow("record=, a snapshot")
            << QStringList{"--record=out.json", "--snapshot", "d.json"} << A::Record << "d.json"
            << "out.json";
        QTest::newRow("record without FILE") << QStringList{"--record"} << A::Error << ""
                                             << "";
        QTest::newRow("empty record=") << QStringList{"--record="} << A::Error << ""
                                       << "";
        QTest::newRow("record twice")
            << QStringList{"--record", "a", "--record", "b"} << A::Error << ""
            << "";
        // --record and --list each choose an action, so they exclude each other, while --snapshot
        // goes with either.
        QTest::newRow("record and list") << QStringList{"--record", "a", "--list"} << A::Error << ""
                                         << "";
        // The table has no column for the two files to compare. These rows show that the action is
        // Diff and that "a" and "b" end up in neither snapshotFile nor recordFile.
        QTest::newRow("diff") << QStringList{"--diff", "a", "b"} << A::Diff << ""
                              << "";
        QTest::newRow("diff, json") << QStringList{"--json", "--diff", "a", "b"} << A::Diff << ""
                                    << "";
        QTest::newRow("diff of one file") << QStringList{"--diff", "a"} << A::Error << ""
                                          << "";
        // The word after "a" is an option, so it does not count as the second file. With both
        // files given, --json may come before --diff, as in the row above, or after the files.
        QTest::newRow("diff with an option for a file")
            << QStringList{"--diff", "a", "--json"} << A::Error << ""
            << "";
        // The comparison is complete with "a" and "b"; it is the added --snapshot that makes the
        // line an error, since --diff names its own files.
        QTest::newRow("diff and snapshot")
            << QStringList{"--diff", "a", "b", "--snapshot", "c"} << A::Error << ""
            << "";
        QTest::newRow("json without diff") << QStringList{"--list", "--json"} << A::Error << ""
                                           << "";
        // --recorder begins with --record, so a parser that compared only the start of the word
        // would take "a" as the file to write.
        QTest::newRow("a longer option is not record")
            << QStringList{"--recorder", "a"} << A::Error << ""
            << "";
    }
    // The parser takes std::string, so the Qt strings of the table are converted on the way in and
    // the results on the way back.
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, snapshot);
        QFETCH(QString, record);
        std::vector<std::string> args;
        for (const QString& a : arguments) {
            args.push_back(a.toStdString());
        }
        const CommandLine parsed = shell::parseCommandLine(args);
        QCOMPARE(parsed.action, action);
        QCOMPARE(QString::fromStdString(parsed.snapshotFile), snapshot);
        QCOMPARE(QString::fromStdString(parsed.recordFile), record);
        // The error text and the action have to agree in both directions: a message exactly when
        // the action is Error, and none for any other action.
        QCOMPARE(parsed.error.empty(), action != CommandLine::Action::Error);
    }

    // Help and version were asked for, so they are results and not complaints: exit status 0, and
    // for help nothing on standard error. That lets a user pipe the text into a pager.
    void helpAndVersionGoToStandardOutput() {
        const Run help = runProgram({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith("Usage: quarrow"));
        QVERIFY(help.out.contains("--snapshot FILE"));
        QVERIFY(help.out.contains("--list"));
        QVERIFY(help.out.contains("--record FILE"));
        // Both short forms, and where the rest is told.
        QVERIFY(help.out.contains("-h, --help"));
        QVERIFY(help.out.contains("-v, --version"));
        QVERIFY(help.out.contains("man quarrow"));
        // What exit status 1 means, as `quarrow --list >/dev/full` shows it.
        QVERIFY(help.out.contains("1 when --list cannot write standard output"));
        QCOMPARE(help.err, QByteArray());
        // The whole output is compared, line end included. QUARROW_VERSION is a string literal
        // that the compiler joins to its neighbours, so the expected text follows the version
        // header.
        for (const char* option : {"--version", "-v"}) {
            const Run version = runProgram({option});
            QCOMPARE(version.status, 0);
            QCOMPARE(version.out, QByteArray("quarrow " QUARROW_VERSION "\n"));
        }
    }

    void aBadCommandLineGivesAOneLineHint_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("mentions");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray("--bogus");
        // --list is complete by itself; the error comes from --snapshot standing last with no file
        // after it, and the hint has to say FILE.
        QTest::newRow("missing FILE") << QStringList{"--list", "--snapshot"} << QByteArray("FILE");
        QTest::newRow("record and list")
            << QStringList{"--record", "x.json", "--list"} << QByteArray("--record");
    }
    void aBadCommandLineGivesAOneLineHint() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, mentions);
        const Run run = runProgram(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        // One line end in all, and the check below that it is the last character, together mean
        // exactly one complete line.
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.endsWith('\n'));
        QVERIFY(run.err.contains(mentions));
        QVERIFY(run.err.contains("--help"));
    }

    // The window would open on a bad file in neither mode: the reader's message and exit 2.
    void aBadSnapshotIsReportedWithExitStatus2_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("mentions");
        // This fixture names a class "Buton" that it does not define, so the name has to turn up
        // in the message.
        const QString broken = QStringLiteral(QUARROW_TEST_DATA "/unknown_class.json");
        const QString missing = QStringLiteral(QUARROW_TEST_DATA "/no-such-file.json");
        // The row without --list would go on to open the window, so the file has to be read and
        // refused before that.
        QTest::newRow("unknown class, window")
            << QStringList{"--snapshot", broken} << QByteArray("Buton");
        QTest::newRow("unknown class, listing")
            << QStringList{"--snapshot", broken, "--list"} << QByteArray("Buton");
        QTest::newRow("missing file")
            << QStringList{"--snapshot", missing} << QByteArray("no-such-file.json");
    }
    void aBadSnapshotIsReportedWithExitStatus2() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, mentions);
        const Run run = runProgram(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        // The mention may stand anywhere in the message; on a failure the whole of standard error
        // is shown.
        QVERIFY2(run.err.contains(mentions), run.err.constData());
    }

    // How bench/run times the start-up: the program ends once the splash is painted,
    // long before the splash's two seconds are up.
    void startUpTimingEndsTheProgramOnceTheSplashIsPainted() {
        // The clock starts before the child process does, so the time measured includes loading
        // and ending the program.
        QElapsedTimer timer;
        timer.start();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARROW_EXIT_AFTER_SPLASH_PAINT"), QStringLiteral("1"));
        const Run run = runProgram({}, environment);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QByteArray("painted\n"));
        // A program that waited for the splash to run out would need at least 2000 ms and fail
        // here. The measured time goes into the failure message.
        QVERIFY2(timer.elapsed() < 2000, QByteArray::number(timer.elapsed()));
    }

    // Where no display can be opened, a bad file is still reported as such, not as Qt's
    // failure to find a display.
    void aBadSnapshotIsReportedWithoutADisplay() {
        // With both display variables gone and the xcb platform forced, Qt has nothing to connect
        // to. The reader's message can come out only if the file is judged ahead of the display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const Run run = runProgram(
            {"--snapshot", QStringLiteral(QUARROW_TEST_DATA "/unknown_class.json")}, environment);
        QCOMPARE(run.status, 2);
        // The program's own prefix has to be the very first thing on standard error, so a line
        // from Qt ahead of it fails the test.
        QVERIFY2(run.err.startsWith("quarrow: "), run.err.constData());
        QVERIFY2(run.err.contains("no class named \"Buton\""), run.err.constData());
    }

    // No display to open: one line that says so and how to run the program, exit status 2,
    // no abort and none of Qt's messages; --list needs no display.
    void withoutADisplayTheProgramSaysHowToRunIt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");  // empty: not set
        QTest::addColumn<QString>("platform"); // empty: not set, Qt's default
        QTest::addColumn<int>("status");
        const QStringList none;
        // A good file, so that in the row using it the display is the one thing that can go wrong.
        const QStringList snapshot{"--snapshot", QStringLiteral(QUARROW_TEST_DATA "/small.json")};
        const QString unset;
        QTest::newRow("no DISPLAY") << none << unset << unset << 2;
        QTest::newRow("no DISPLAY, X11 asked for") << none << unset << QStringLiteral("xcb") << 2;
        // DISPLAY is set in this row, so looking whether the variable exists is not enough to
        // pass; the program has to find out that no server answers there.
        QTest::newRow("no X server at DISPLAY")
            << snapshot << QStringLiteral(":64999") << unset << 2;
        QTest::newRow("--list needs none") << QStringList{"--list"} << unset << unset << 0;
    }
    void withoutADisplayTheProgramSaysHowToRunIt() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(int, status);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // All three are cleared first and then set only as the row asks. Otherwise the settings of
        // the machine running the tests, such as an offscreen platform, would decide the result.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        if (!platform.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        const Run run = runProgram(arguments, environment);
        QCOMPARE(run.status, status);
        // Only the --list row expects 0. It checks the start of the built-in desktop's listing, a
        // title followed by a tab, and leaves before the checks meant for the failing rows.
        if (status == 0) {
            QVERIFY(run.out.startsWith("About Notepad\t"));
            QCOMPARE(run.err, QByteArray());
            return;
        }
        QCOMPARE(run.out, QByteArray());
        // The comparison is with the whole of standard error, so one extra line from Qt, before or
        // after, fails it.
        QCOMPARE(run.err, QByteArray("quarrow: cannot open a display; start it from a graphical "
                                     "session, or use --list to print the window tree without "
                                     "one\n"));
    }

    // A library's warnings about the broken picture would come first and bury the message.
    void aBrokenPictureIsReportedInTheProgramsWordsAlone_data() {
        QTest::addColumn<QStringList>("arguments");
        const QString broken = QStringLiteral(QUARROW_TEST_DATA "/broken_png.json");
        QTest::newRow("listing") << QStringList{"--list", "--snapshot", broken};
        QTest::newRow("window") << QStringList{"--snapshot", broken};
    }
    void aBrokenPictureIsReportedInTheProgramsWordsAlone() {
        QFETCH(QStringList, arguments);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display, so the window row cannot fail for want of one
        // and the picture is what gets reported.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run run = runProgram(arguments, environment);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.startsWith("quarrow: "), run.err.constData());
        // The message leads to the spot in the JSON: the png field of the first entry in icons.
        QVERIFY2(run.err.contains("icons[0].png: the PNG image cannot be decoded"),
                 run.err.constData());
        // A warning printed by a picture library on a line of its own would raise this count.
        QCOMPARE(run.err.count('\n'), 1);
    }

    // Output that was lost is an error, as the GNU tools make it one.
    void lostOutputIsReportedWithExitStatus1_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<QByteArray>("message");
        // The endings are the C library's English texts for ENOSPC and EBADF, the errors a write
        // meets on a full device and on a closed descriptor.
        const QByteArray full = "quarrow: standard output: No space left on device\n";
        const QByteArray closed = "quarrow: standard output: Bad file descriptor\n";
        // /dev/full refuses every write with "no space left", so it stands in for a full disk.
        QTest::newRow("listing to a full device") << QStringList{"--list"} << "> /dev/full" << full;
        // The shell closes descriptor 1 before it starts the program, so the program never had a
        // standard output to write to.
        QTest::newRow("listing with standard output closed")
            << QStringList{"--list"} << ">&-" << closed;
        QTest::newRow("help to a full device") << QStringList{"--help"} << "> /dev/full" << full;
        QTest::newRow("version with standard output closed")
            << QStringList{"--version"} << ">&-" << closed;
    }
    // After -c and the script, sh puts the next word in $0 and the rest in "$@", so the program
    // path and its arguments arrive unsplit. The redirection is shell syntax and has to be part of
    // the script text. exec replaces the shell, so the status seen is the program's own.
    void lostOutputIsReportedWithExitStatus1() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, redirection);
        QFETCH(QByteArray, message);
        // The shell gives the program the output a user's command line would.
        const Run run = runProgram(QStringList{"-c", "exec \"$0\" \"$@\" " + redirection,
                                               QStringLiteral(QUARROW_PROGRAM)} +
                                       arguments,
                                   QProcessEnvironment::systemEnvironment(), "/bin/sh");
        QCOMPARE(run.err, message);
        // Status 1 keeps lost output apart from a bad command line or a bad file, which end with
        // 2.
        QCOMPARE(run.status, 1);
    }

    // The listing is the program's own, not the main window's tree: rows past 32,767 are
    // listed like any other, where Children in the window stops with a range check error.
    void listingGoesOnPastTheWindowsRowLimit() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::string windows;
        std::string expected = "First\t1\n";
        // The input and the listing expected from it grow side by side. The 32,767 children get
        // the handles 100 to 32866, clear of 1, 2 and 3 used by the other windows. They have no
        // title, so they are listed by class name, indented two spaces for their depth.
        for (int i = 0; i < 32767; ++i) {
            const std::string handle = std::to_string(100 + i);
            windows +=
                (i == 0 ? "" : ",") + std::string(R"({"handle": )") + handle + R"(, "class": "C"})";
            expected += "  { ClassName: C }\t" + handle + "\n";
        }
        const std::string json =
            R"({"format": "quarrow-snapshot", "version": 1, "classes": [{"name": "C"}],
                "windows": [{"handle": 1, "class": "C", "title": "First", "children": [)" +
            windows + R"(]}, {"handle": 2, "class": "C", "title": "Second", "children": [
                {"handle": 3, "class": "C", "title": "Row 32,770"}]}]})";
        expected += "Second\t2\n  Row 32,770\t3\n";
        const QString path = dir.filePath(QStringLiteral("tall.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json.data(), static_cast<qint64>(json.size()));
        // Closing writes out what is still buffered; the child process has to find the whole file.
        file.close();
        const Run run = runProgram({"--list", "--snapshot", path});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        // The count comes before the full comparison, so missing rows show up as a number.
        QCOMPARE(run.out.count('\n'), 32770);
        QVERIFY(run.out == QByteArray::fromStdString(expected));
    }

    void listingShowsTheTreeEscapedInUtf8() {
        const Run run = runProgram(
            {"--list", "--snapshot", QStringLiteral(QUARROW_TEST_DATA "/mainwin-tree.json")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // A tab inside a title is written as \t and a backslash is doubled, so the one real tab on
        // a line is the one before the handle. The C++ literal doubles each backslash once more:
        // four in the source are two in the output.
        QCOMPARE(run.out, QByteArray("Program Manager\t101\n"
                                     "Clock\t103\n"
                                     "Untitled - Notepad\t104\n"
                                     "  { ClassName: Edit }\t141\n"
                                     "  Ln 1\\tCol 1\t142\n"
                                     "Bug #42 report\t40001\n"
                                     "  { ClassName: #42 }\t40011\n"
                                     "  OK\t40013\n"
                                     "  C:\\\\TEMP\t40014\n"
                                     "Last handle\t65535\n"));
    }

    // A version-2 file's texts in Greek, Chinese and Japanese, and emoji, listed as they are;
    // the 128-byte buffer cuts the long title after 42 whole characters.
    void listingShowsTheTextsOfAUtf8Snapshot() {
        const Run run =
            runProgram({"--list", "--snapshot", QStringLiteral(QUARROW_TEST_DATA "/utf8.json")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // Each of these Chinese characters takes three bytes in UTF-8: 21 pairs are 42 characters
        // and 126 bytes. One more would need 129, past the end of the buffer, and the cut may not
        // leave part of a character behind.
        QCOMPARE(run.out, QString("Χωρίς τίτλο – Σημειωματάριο\t100\n"
                                  "  日本語のテキスト\t101\n"
                                  "  { ClassName: Σημείωμα }\t102\n"
                                  "Party \U0001F389\U0001F99C time\t200\n" +
                                  QString("漢字").repeated(21) +
                                  "\t300\n"
                                  "Café €\t400\n")
                              .toUtf8());
    }
};

// The test process gets a QCoreApplication and needs no display itself; whatever opens a window
// does so in a child process. The moc file is included below because a class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_cli.moc"
