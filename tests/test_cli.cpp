// The command line: what each option does, and how the program answers a bad one, a bad
// snapshot or a request for help, run as a user would run it.

#include "quarrow_version.h"
#include "shell/CommandLine.h"
#include "support/ProgramRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <string>
#include <vector>

using shell::CommandLine;

namespace {

using Run = testing::ProgramRun;

// Wraps testing::runProgram so that a test gives only what differs from a plain run: the
// arguments, then the environment, then the executable. The tests that need a redirection or a
// pipe pass a shell as programPath and hand QUARROW_PROGRAM to it among the arguments. A default
// argument is evaluated at each call, so each run without an environment of its own gets the test
// process's environment as it is then.
Run runProgram(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QString& programPath = QStringLiteral(QUARROW_PROGRAM)) {
    return testing::runProgram(programPath, arguments, environment, 20000);
}

// What a command line asks for, in brief: the action, then each setting that differs from
// the default, or "error: " and the message.
QString brief(const CommandLine& line) {
    using A = CommandLine::Action;
    // An error is answered before the table below is indexed, because Error has no name in it.
    // Whatever else was parsed before the error is left out of the text, so the rows compare the
    // message alone.
    if (line.action == A::Error) {
        return QStringLiteral("error: ") + QString::fromStdString(line.error);
    }
    // Indexed by the enumerator's number, so these names must stand in the order in which
    // CommandLine::Action declares its values. An action inserted there without a name here would
    // shift the names after it, and one added past the last name would read beyond the array.
    static const char* const actions[] = {"run",  "list",  "facts", "record",
                                          "diff", "watch", "help",  "version"};
    QString text = QString::fromLatin1(actions[static_cast<int>(line.action)]);
    // An empty value counts as not given and prints nothing, not even its name. The name is
    // printed straight before the value with nothing between them, so a caller includes the "="
    // itself, and the watch target, passed with an empty name, comes out bare: "watch root".
    const auto add = [&text](const char* name, const std::string& value) {
        if (!value.empty()) {
            text += QStringLiteral(" ") + QString::fromLatin1(name) + QString::fromStdString(value);
        }
    };
    add("snapshot=", line.snapshotFile);
    add("record=", line.recordFile);
    add("", line.watchTarget);
    add("id=", line.nativeId);
    // Both names are printed without the check for emptiness that `add` makes, so an operand that
    // got lost would still show, as a doubled or trailing space that the expected text lacks.
    if (line.action == A::Diff) {
        text += QString::fromStdString(" " + line.diffOld + " " + line.diffNew);
    }
    // Not passed through `add`, which would drop an empty value: a display that is set but empty
    // is how a bare --x11 parses, and it must show as "x11=" to differ from a command line without
    // --x11.
    if (line.x11Display) {
        text += QString::fromStdString(" x11=" + *line.x11Display);
    }
    if (line.wine) {
        text += QStringLiteral(" wine");
    }
    if (line.atspi) {
        text += QStringLiteral(" atspi");
    }
    if (line.json) {
        text += QStringLiteral(" json");
    }
    if (line.tree) {
        text += QStringLiteral(" tree");
    }
    if (line.allFacts) {
        text += QStringLiteral(" all");
    }
    // The words are joined by single spaces inside brackets, so the rows can tell what goes to Qt
    // from the program's own settings. An option and its value are separate words here:
    // `-style=fusion` shows as "-style fusion".
    if (!line.qtArguments.empty()) {
        QStringList words;
        for (const std::string& word : line.qtArguments) {
            words << QString::fromStdString(word);
        }
        text += QStringLiteral(" qt=[") + words.join(QLatin1Char(' ')) + QStringLiteral("]");
    }
    return text;
}

} // namespace

// Which of Qt a run loads: none, Qt Core alone, or Widgets, Gui and D-Bus too.
enum class QtLoaded { None, Core, All };

// Qt Test runs each private slot as a test of its own; a slot named with the suffix _data first
// fills a table, and the slot without the suffix then runs once for each row. Only `parse` calls
// the parser in this process. The other tests start the built program and look at its exit status,
// standard output and standard error, so they also cover what happens between parsing and exit.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each row: the words after the program name, and what they ask for in brief (see
    // `brief` above), or "error: " and the message.
    void parse_data() {
        // The column names and types here must be those that `parse` fetches with QFETCH, which
        // looks them up by name while the test runs. The values of a row are streamed in the order
        // of the columns.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, QStringList arguments, const char* expected) {
            QTest::newRow(name) << arguments << QString::fromUtf8(expected);
        };
        row("nothing: the built-in desktop", {}, "run");
        row("snapshot", {"--snapshot", "d.json"}, "run snapshot=d.json");
        row("snapshot=", {"--snapshot=d.json"}, "run snapshot=d.json");
        // After "=" the value is taken as it stands, even with a leading dash. As a separate word
        // an option is not taken for the FILE, which is why `--snapshot --list` below is an error:
        // this spelling is how such a file name can be given.
        row("a FILE beginning with '-' after '='", {"--snapshot=-d.json"}, "run snapshot=-d.json");
        row("list", {"--list"}, "list");
        row("list a snapshot", {"--list", "--snapshot", "d.json"}, "list snapshot=d.json");
        row("help", {"--help"}, "help");
        row("-h", {"-h"}, "help");
        row("version", {"--version"}, "version");
        row("-v", {"-v"}, "version");
        // Between these two the earlier one on the line decides, so this row gives "version"
        // although --help follows.
        row("the first of help and version", {"--version", "--help"}, "version");
        // The bad option comes first here and help still wins, so the parser may not stop at the
        // first error it meets. In the next row --snapshot must not swallow --help as its FILE
        // either.
        row("help wins over a bad option", {"--bogus", "--help"}, "help");
        row("help wins over a missing value", {"--snapshot", "--help"}, "help");
        row("unknown option", {"--bogus"}, "error: unknown option '--bogus'");
        // The octal escape \033 is one ESC byte in the argument, while the doubled backslash in
        // the expected text is a real backslash: the message must hold the four printable
        // characters \x1B in place of the control character.
        row("unknown option, escaped", {"--bo\033[2Jgus"},
            "error: unknown option '--bo\\x1B[2Jgus'");
        row("stray argument", {"d.json"}, "error: unexpected argument 'd.json'");
        row("snapshot without FILE", {"--snapshot"}, "error: --snapshot needs a FILE");
        // The missing FILE is reported, rather than a snapshot named "--list" being looked for.
        row("snapshot with an option for FILE", {"--snapshot", "--list"},
            "error: --snapshot needs a FILE");
        row("empty snapshot=", {"--snapshot="}, "error: --snapshot= needs a FILE");
        row("snapshot twice", {"--snapshot", "a", "--snapshot", "b"},
            "error: --snapshot given twice");
        row("list twice", {"--list", "--list"}, "error: --list given twice");
        row("a value for an option that takes none", {"--list=yes"},
            "error: --list takes no value");
        row("record the built-in desktop", {"--record", "out.json"}, "record record=out.json");
        row("record=, a snapshot", {"--record=out.json", "--snapshot", "d.json"},
            "record snapshot=d.json record=out.json");
        row("record without FILE", {"--record"}, "error: --record needs a FILE");
        row("empty record=", {"--record="}, "error: --record= needs a FILE");
        row("record twice", {"--record", "a", "--record", "b"}, "error: --record given twice");
        // --list, --id and --record each set the action, and a command line has one. The same
        // message serves whichever two of them meet, as the row "id and list" shows.
        row("record and list", {"--record", "a", "--list"},
            "error: --list, --id and --record each say what to print: give one");
        row("a longer option is not record", {"--recorder", "a"},
            "error: unknown option '--recorder'");

        // --x11's NAME is optional: a word of its own only when it has a colon.
        row("x11: DISPLAY's display", {"--x11"}, "run x11=");
        row("x11=NAME", {"--x11=:1"}, "run x11=:1");
        row("x11 NAME", {"--x11", ":1"}, "run x11=:1");
        row("x11 host:NAME, listed", {"--x11", "host:0.1", "--list"}, "list x11=host:0.1");
        row("x11 then an option", {"--x11", "--list"}, "list x11=");
        // Having no colon, the word is not taken as --x11's NAME and is left over as an operand.
        // The message then adds a hint on how a NAME looks, which the plain "stray argument" row
        // above, without --x11, does not have.
        row("x11 then a word without a colon", {"--x11", "d.json"},
            "error: unexpected argument 'd.json' (an X display NAME has a colon: --x11 :1, "
            "--x11=host:0)");
        row("empty x11=", {"--x11="}, "error: --x11= needs a display NAME");
        row("x11 twice", {"--x11", "--x11=:1"}, "error: --x11 given twice");
        row("wine", {"--wine", "--list"}, "list wine");
        row("atspi", {"--atspi", "--list"}, "list atspi");
        row("atspi, recorded", {"--atspi", "--record", "a.json"}, "record record=a.json atspi");
        // The four options that choose a desktop exclude one another, and one message covers each
        // pair. --record is not among them: it says where the desktop is written and goes with any
        // one of them, as in "atspi, recorded".
        row("two desktops", {"--wine", "--x11"},
            "error: --snapshot, --x11, --wine and --atspi each name a desktop: give one");
        row("atspi and a snapshot", {"--atspi", "--snapshot", "d.json"},
            "error: --snapshot, --x11, --wine and --atspi each name a desktop: give one");

        row("diff", {"--diff", "a", "b"}, "diff a b");
        row("diff, json", {"--json", "--diff", "a", "b"}, "diff a b json");
        // Past "--" the two words are file names although they look like options, so the "--list"
        // in the expected text is the NEW file and not a setting.
        row("diff of files after --", {"--diff", "--", "-a", "--list"}, "diff -a --list");
        row("diff of one file", {"--diff", "a"}, "error: --diff needs two FILEs, OLD and NEW");
        row("diff of three files", {"--diff", "a", "b", "c"},
            "error: --diff needs two FILEs, OLD and NEW");
        // An option ends the files of --diff, so --json leaves it with one. Before --diff, or
        // after both files as with --all further down, an option is fine.
        row("diff with an option for a file", {"--diff", "a", "--json"},
            "error: --diff needs two FILEs, OLD and NEW");
        row("diff and snapshot", {"--diff", "a", "b", "--snapshot", "c"},
            "error: --diff compares two files and cannot be used with --list, --id, --record, "
            "--snapshot, --x11, --wine or --atspi");
        row("list, json, tree", {"--list", "--json", "--tree"}, "list json tree");
        // --json by itself leaves the action at "run", which prints nothing that could be JSON.
        // The next row shows that --record does not accept it either.
        row("json alone", {"--json"},
            "error: --json only goes with --diff, --watch, --list or --id");
        row("json with record", {"--record", "a", "--json"},
            "error: --json only goes with --diff, --watch, --list or --id");
        row("tree without list", {"--tree"}, "error: --tree only goes with --list");

        row("id", {"--x11", "--id", "0x400001"}, "facts id=0x400001 x11=");
        // No desktop is named here, so the ID is asked of the built-in one. The ID is kept as the
        // text that was typed, decimal or hexadecimal: turning it into a number is not the
        // parser's part.
        row("id=, json", {"--id=12", "--json"}, "facts id=12 json");
        row("id without ID", {"--id"}, "error: --id needs a window ID");
        row("id and list", {"--id", "1", "--list"},
            "error: --list, --id and --record each say what to print: give one");
        row("id and diff", {"--diff", "a", "b", "--id", "1"},
            "error: --diff compares two files and cannot be used with --list, --id, --record, "
            "--snapshot, --x11, --wine or --atspi");

        row("watch a window", {"--x11", "--watch", "0x800017"}, "watch 0x800017 x11=");
        row("watch the desktop as JSON", {"--wine", "--watch=root", "--json"},
            "watch root wine json");
        row("watch without a window", {"--x11", "--watch"},
            "error: --watch needs a window ID or root");
        row("watch a snapshot", {"--watch", "root"},
            "error: --watch needs a live desktop: --x11 or --wine");
        row("watch and list", {"--x11", "--watch", "root", "--list"},
            "error: --watch cannot be used with --list, --record or --diff");
        row("diff, all", {"--diff", "a", "b", "--all"}, "diff a b all");
        row("all without diff", {"--list", "--all"}, "error: --all only goes with --diff");

        // "--" ends the options: what follows is an operand, even --help.
        row("-- alone", {"--"}, "run");
        // The precedence of help that the rows above show ends at "--": from there the word is a
        // stray operand like any other.
        row("help after --", {"--", "--help"}, "error: unexpected argument '--help'");

        // Qt's own options, read as Qt reads them and handed on to it.
        row("Qt's platform", {"-platform", "offscreen"}, "run qt=[-platform offscreen]");
        // Qt's options may stand among the program's own. Each is taken out together with its
        // value and kept in the order given, so neither "fusion" nor "640x480+0+0" is left behind
        // as a stray operand.
        row("Qt's options before and after the program's",
            {"-style", "fusion", "--snapshot", "d.json", "-geometry", "640x480+0+0", "-session",
             "1a2b"},
            "run snapshot=d.json qt=[-style fusion -geometry 640x480+0+0 -session 1a2b]");
        // Whatever the spelling, an option is handed on in one form: a single dash, and the value
        // as a word of its own. `--platform offscreen` becomes "-platform offscreen".
        row("Qt's options with two dashes or '='", {"--platform", "offscreen", "-style=fusion"},
            "run qt=[-platform offscreen -style fusion]");
        row("Qt's option without its value", {"--list", "-style"}, "error: -style needs a STYLE");
        // Unlike --snapshot or --list, a repeated Qt option is no error: both are passed on in
        // their order, and which one counts is left to Qt.
        row("Qt's option given twice", {"-style", "a", "-style", "b"},
            "run qt=[-style a -style b]");
        row("Qt's option without a value", {"-reverse"}, "run qt=[-reverse]");

        // The X.org spellings: -display is also the display --x11 inspects by default.
        row("-display: the GUI's display", {"-display", ":2"}, "run qt=[-display :2]");
        // One word serves two readers: ":2" stays in Qt's arguments and also fills the display
        // that the bare --x11 leaves open. Without --x11, in the row above, it does not turn the
        // run into one that inspects an X display.
        row("-display with --x11", {"-display", ":2", "--x11"}, "run x11=:2 qt=[-display :2]");
        // A NAME given to --x11 is not replaced by -display, even when -display comes later: the
        // program inspects :3 while its own window goes to :2.
        row("-display and --x11=NAME", {"--x11=:3", "-display", ":2"},
            "run x11=:3 qt=[-display :2]");
        row("-id: --id", {"--x11", "-id", "0x400001"}, "facts id=0x400001 x11=");
        row("-root", {"-root"},
            "error: -root is xwininfo's spelling: quarrow --x11 --list lists from the root "
            "window");
        row("-tree: --tree", {"--list", "-tree"}, "list tree");
    }
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        std::vector<std::string> args;
        for (const QString& a : arguments) {
            args.push_back(a.toStdString());
        }
        // The parser gets the words after the program name, as UTF-8 and without the program name
        // itself. Since the whole result is folded into one string, a setting that was wrongly set
        // as well fails the row, and Qt Test prints both texts.
        QCOMPARE(brief(shell::parseCommandLine(args)), expected);
    }

    // The standard options Qt reads reach Qt: the window opens where -platform says.
    void qtsOwnOptionsReachQt() {
        // The inherited platform is removed and DISPLAY points to where no server answers, so
        // -platform is the one thing that can make the window open. If the option were lost on the
        // way to Qt, the run would fail for want of a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":64999")); // no server
        // With this variable set the program prints "painted" and ends once its splash has been
        // painted, which gives a windowed run an end the test can wait for and an output that
        // proves something was drawn.
        environment.insert(QStringLiteral("QUARROW_EXIT_AFTER_SPLASH_PAINT"), QStringLiteral("1"));
        const QTemporaryDir runtime; // where Qt's offscreen platform would ask for one
        QVERIFY(runtime.isValid());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        const Run started = runProgram({"-platform", "offscreen", "-style=fusion"}, environment);
        // Standard error is compared first, so that a failure shows the program's own message
        // instead of just a wrong status.
        QCOMPARE(started.err, QByteArray());
        QCOMPARE(started.out, QByteArray("painted\n"));
        QCOMPARE(started.status, 0);
    }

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
        // The length is taken from the decoded text and not from the bytes, so a character that
        // needs several bytes in UTF-8 does not make its line look too long. The empty piece after
        // the last newline passes as well.
        for (const QByteArray& line : help.out.split('\n')) {
            QVERIFY2(QString::fromUtf8(line).size() <= 80, line.constData()); // a terminal's width
        }
        for (const char* option : {"--version", "-v"}) {
            const Run version = runProgram({option});
            QCOMPARE(version.status, 0);
            // As GNU tools print it: the version, the copyright and the licence.
            QCOMPARE(version.out, QByteArray("quarrow " QUARROW_VERSION "\n"
                                             "Copyright (C) 2026 The Quarrow developers\n"
                                             "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
                                             "This is free software: you are free to change and "
                                             "redistribute it.\n"
                                             "There is NO WARRANTY, to the extent permitted by "
                                             "law.\n"));
        }
    }

    void aBadCommandLineGivesAOneLineHint_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("mentions");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray("--bogus");
        QTest::newRow("missing FILE") << QStringList{"--list", "--snapshot"} << QByteArray("FILE");
        QTest::newRow("record and list")
            << QStringList{"--record", "x.json", "--list"} << QByteArray("--record");
    }
    // One newline in all, and that one at the end, means exactly one line of text. Besides the
    // status 2 and the empty standard output, the line must name what was wrong and point to
    // --help, whichever mistake was made.
    void aBadCommandLineGivesAOneLineHint() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, mentions);
        const Run run = runProgram(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.endsWith('\n'));
        QVERIFY(run.err.contains(mentions));
        QVERIFY(run.err.contains("--help"));
        QVERIFY(testing::validUtf8(run.err));
    }

    // Bytes from the command line and the environment reach standard error escaped: no
    // control character, C1 character or bidirectional control of theirs gets there raw.
    void outsideBytesReachStandardErrorEscaped_data() {
        // `variable` and `value` name one environment variable to set for the row; with an empty
        // `variable` the environment is passed on as it is. `mentions` holds only the escaped
        // part, so the words of the message around it may change freely.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("mentions");
        const QString none;
        // A \x escape in C++ takes as many hexadecimal digits as follow it; here the bracket ends
        // it after 1b. A text that goes on with a digit or a letter from a to f would have to be
        // split into two literals.
        QTest::newRow("a file name") << QStringList{"--list", "--snapshot", "bad\x1b[31mname.json"}
                                     << none << none << QByteArray("bad\\x1B[31mname.json");
        QTest::newRow("a display name") << QStringList{"--list", "--x11=\x1b]0;PWN\a:99"} << none
                                        << none << QByteArray("\\x1B]0;PWN\\x07:99");
        QTest::newRow("an unknown option")
            << QStringList{"--bo\x1b[2Jgus"} << none << none << QByteArray("--bo\\x1B[2Jgus");
        QTest::newRow("a C1 and a turned-around file name")
            << QStringList{"--list", "--snapshot", QString::fromUtf8("a\u009b31m\u202etxt.json")}
            << none << none << QByteArray("a\\xC2\\x9B31m\\u202Etxt.json");
        // Here the hostile text arrives through the environment and not through an argument. The
        // plain string literals are stored as QString, which fits the two middle columns; a
        // QByteArray column needs its constructor spelled out.
        QTest::newRow("QUARROW_AGENT") << QStringList{"--wine", "--list"} << "QUARROW_AGENT"
                                       << "/no/such\x1b]0;PWN\a" << QByteArray("\\x1B]0;PWN\\x07");
        QTest::newRow("WINE") << QStringList{"--wine", "--list"} << "WINE"
                              << "/no/wine\x1b[31m" << QByteArray("\\x1B[31m");
    }
    void outsideBytesReachStandardErrorEscaped() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QByteArray, mentions);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!variable.isEmpty()) {
            environment.insert(variable, value);
        }
        const Run run = runProgram(arguments, environment);
        // Only failure is asked for, not a particular status, because the rows fail for different
        // reasons: a bad option, a file, a display, an agent.
        QVERIFY(run.status != 0);
        QVERIFY2(run.err.contains(mentions), run.err.constData());
        // The last newline is cut off because it is itself a control character and would fail the
        // check below. Any other newline stays in and does fail it, so the message must also be a
        // single line. Standard error is not empty at this point: the check above has found
        // `mentions` in it.
        const QByteArray line = run.err.chopped(1);
        QVERIFY(run.err.endsWith('\n'));
        // Without the cast, the bytes of a UTF-8 character would be negative where char is signed,
        // 0xE2 becoming -30, and so count as control characters.
        QVERIFY2(std::none_of(line.begin(), line.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                 run.err.constData());
        // These characters can only be told apart after decoding. As a byte, 0x9B may be a
        // harmless part of some longer character, and U+202E is spread over the three bytes E2 80
        // AE.
        const QString text = QString::fromUtf8(line);
        QVERIFY2(std::none_of(text.begin(), text.end(),
                              [](QChar c) {
                                  // The ranges are DEL with the C1 controls, the embeddings and
                                  // overrides of bidirectional text, and its isolates.
                                  return (c.unicode() >= 0x7F && c.unicode() <= 0x9F) ||
                                         (c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
                                         (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
                              }),
                 run.err.constData());
    }

    // The window would open on a bad file in neither mode: the reader's message and exit 2.
    void aBadSnapshotIsReportedWithExitStatus2_data() {
        // The same broken file is given once for the window and once for the listing, since both
        // modes must read it with the same result. `mentions` is a part of the message that
        // identifies the fault: the unknown class's name or the file's name.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("mentions");
        const QString broken = QStringLiteral(QUARROW_TEST_DATA "/unknown_class.json");
        const QString missing = QStringLiteral(QUARROW_TEST_DATA "/no-such-file.json");
        QTest::newRow("unknown class, window")
            << QStringList{"--snapshot", broken} << QByteArray("Buton");
        QTest::newRow("unknown class, listing")
            << QStringList{"--snapshot", broken, "--list"} << QByteArray("Buton");
        QTest::newRow("missing file")
            << QStringList{"--snapshot", missing} << QByteArray("no-such-file.json");
        // Escaping is for control characters, not for everything beyond ASCII: the accented letter
        // and the check mark must come out as plain UTF-8, directly followed by the reason.
        QTest::newRow("missing file, named beyond ASCII")
            << QStringList{"--list", "--snapshot", QStringLiteral(QUARROW_TEST_DATA "/café ✓.json")}
            << QString("café ✓.json: cannot be read").toUtf8();
    }
    void aBadSnapshotIsReportedWithExitStatus2() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, mentions);
        const Run run = runProgram(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains(mentions), run.err.constData());
        QVERIFY2(run.err.count('\n') == 1, run.err.constData()); // nothing of Qt's beside it
        QVERIFY(testing::validUtf8(run.err));
    }

    // How bench/run times the start-up: the program ends once the splash is painted,
    // long before the splash's two seconds are up. No picture format plugin is loaded on
    // the way (the dynamic loader tells, LD_DEBUG=files): the splash picture and the icon
    // are decoded by libpng, not by Qt's reader, which would try its plugins first.
    void startUpTimingEndsTheProgramOnceTheSplashIsPainted() {
        // Started before the program is, so the time compared below takes in the loading of the
        // program and its exit as well as the painting. The limit of 2000 ms is the splash's own
        // duration: a run that waited for the splash to finish could not stay under it.
        QElapsedTimer timer;
        timer.start();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARROW_EXIT_AFTER_SPLASH_PAINT"), QStringLiteral("1"));
        // This makes the dynamic loader write each file it handles to standard error. That stream
        // is therefore searched in this test, and not compared with an empty one.
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        const Run run = runProgram({}, environment);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QByteArray("painted\n"));
        QVERIFY2(timer.elapsed() < 2000, QByteArray::number(timer.elapsed()));
        // A check of the method itself: a dynamically linked program loads libc, so its absence
        // would mean that the loader wrote nothing, and the next check would then pass without
        // having tested anything.
        QVERIFY2(run.err.contains("file=libc.so"), "LD_DEBUG=files tells nothing here");
        QVERIFY2(!run.err.contains("/imageformats/"), "a picture format plugin was loaded");
    }

    // Each run loads only the Qt it uses, as the dynamic loader itself tells (LD_DEBUG=files,
    // which a user can run as well): what needs no Qt (the help, the version, a bad command
    // line, the listing and --id of a live X11 desktop) loads none; the other runs that open no
    // window load Qt Core but neither Qt Widgets nor Gui nor D-Bus; a run that opens the windows,
    // or reads the accessibility desktop, loads them all.
    void eachRunLoadsOnlyTheQtItUses_data() {
        // `environment` holds NAME=value words, and %DIR% in it or in the arguments is replaced by
        // a fresh directory when the row runs. The directory does not exist yet while this table
        // is filled, hence the mark.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QtLoaded>("loaded");
        const QString small = QStringLiteral(QUARROW_TEST_DATA "/small.json");
        QTest::newRow("--version") << QStringList{"--version"} << QStringList{} << QtLoaded::None;
        QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << QtLoaded::None;
        QTest::newRow("a bad command line")
            << QStringList{"--bogus"} << QStringList{} << QtLoaded::None;
        QTest::newRow("--list") << QStringList{"--snapshot", small, "--list"} << QStringList{}
                                << QtLoaded::Core;
        QTest::newRow("--list --tree --json")
            << QStringList{"--snapshot", small, "--list", "--tree", "--json"} << QStringList{}
            << QtLoaded::Core;
        QTest::newRow("--id") << QStringList{"--snapshot", small, "--id", "0x1"} << QStringList{}
                              << QtLoaded::Core;
        // Recording into the row's own directory leaves no file behind: the directory is removed
        // with its contents when the test function ends.
        QTest::newRow("--record") << QStringList{"--snapshot", small, "--record", "%DIR%/r.json"}
                                  << QStringList{} << QtLoaded::Core;
        QTest::newRow("--diff") << QStringList{"--diff", small, small} << QStringList{}
                                << QtLoaded::Core;
        // A run does not have to succeed to count here. What matters is what has been loaded by
        // the time it ends, so these rows need no X server.
        QTest::newRow("--x11 --list")
            << QStringList{"--x11=:4095", "--list"} << QStringList{} << QtLoaded::None;
        QTest::newRow("--x11 --list --tree --json")
            << QStringList{"--x11=:4095", "--list", "--tree", "--json"} << QStringList{}
            << QtLoaded::None;
        QTest::newRow("--x11 --id")
            << QStringList{"--x11=:4095", "--id", "0x400001"} << QStringList{} << QtLoaded::None;
        QTest::newRow("--x11 --watch")
            << QStringList{"--x11=:4095", "--watch", "root"} << QStringList{} << QtLoaded::Core;
        // WINE names a file in the fresh directory that nothing creates, so the row behaves the
        // same whether or not Wine is installed.
        QTest::newRow("--wine --list") << QStringList{"--wine", "--list"}
                                       << QStringList{"WINE=%DIR%/no-wine"} << QtLoaded::Core;
        // The variable lets this windowed run end by itself; without it the window would stay
        // open.
        QTest::newRow("the windows")
            << QStringList{"--snapshot", small} << QStringList{"QUARROW_EXIT_AFTER_SPLASH_PAINT=1"}
            << QtLoaded::All;
        // Both bus addresses lead to a socket path in the fresh directory where nothing listens,
        // so the run does not reach the accessibility bus of the session the tests are started
        // from.
        QTest::newRow("--atspi --list")
            << QStringList{"--atspi", "--list"}
            << QStringList{"AT_SPI_BUS_ADDRESS=unix:path=%DIR%/no-bus",
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=%DIR%/no-bus"}
            << QtLoaded::All;
    }
    void eachRunLoadsOnlyTheQtItUses() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QtLoaded, loaded);
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // QFETCH made local copies, so replacing the mark in place leaves the table alone. The
        // loop below likewise takes each word by value because it changes it.
        arguments.replaceInStrings(QStringLiteral("%DIR%"), dir.path());
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        for (QString variable : environment) {
            variable.replace(QStringLiteral("%DIR%"), dir.path());
            // Split at the first "=" only, since a value may contain more of them:
            // "AT_SPI_BUS_ADDRESS=unix:path=/tmp/x/no-bus" gives the name AT_SPI_BUS_ADDRESS and
            // the value "unix:path=/tmp/x/no-bus".
            const qsizetype equals = variable.indexOf(QLatin1Char('='));
            variables.insert(variable.left(equals), variable.mid(equals + 1));
        }
        const Run run = runProgram(arguments, variables);
        QVERIFY2(run.status >= 0, run.err.constData());
        // As in the start-up test, this proves that the loader's report is there. Without it, each
        // check below that a library is absent would hold for an empty report.
        QVERIFY2(run.err.contains("file=libc.so"), "LD_DEBUG=files tells nothing here");
        // Finds a library by the start of its file name as the loader reports it, so the version
        // number that follows ".so" does not matter.
        const auto mapped = [&](const char* library) {
            return run.err.contains(QByteArray("file=") + library);
        };
        // Wider than the checks by name below: a run that needs no Qt may not load any library
        // whose name begins with libQt6, also one that is not listed here.
        QVERIFY2(!run.err.contains("file=libQt6") || loaded != QtLoaded::None,
                 "Qt loaded by a run that needs none");
        // The comparison of two truths works in both directions: Qt Core must be there for Core
        // and All, and must be absent for None. A run that loads too little fails like one that
        // loads too much.
        QVERIFY2(mapped("libQt6Core.so") == (loaded != QtLoaded::None),
                 loaded == QtLoaded::None ? "Qt Core loaded" : "Qt Core not loaded");
        // These three go together: all of them for a run marked All, none of them otherwise. The
        // message is put together for each library so that a failure names the one at fault.
        for (const char* library : {"libQt6Widgets.so", "libQt6Gui.so", "libQt6DBus.so"}) {
            QVERIFY2(mapped(library) == (loaded == QtLoaded::All),
                     (QByteArray(library) + (loaded == QtLoaded::All ? " not loaded" : " loaded"))
                         .constData());
        }
    }

    // The agent starts while Qt does, and its waiting window is on the screen before the
    // agent is waited for: here an agent that never answers, and the window is painted all
    // the same (the program ends on that paint, as the start-up benchmark has it end).
    void theAgentsWaitingWindowIsPaintedBeforeItAnswers() {
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString wine = dir.filePath(QStringLiteral("silent-wine"));
        QFile script(wine);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // With exec, sleep takes the place of the shell, so no child process is left over when
        // this one is ended. The script looks at none of its arguments and writes nothing, which
        // from the outside is an agent that hangs.
        script.write("#!/bin/sh\nexec sleep 60\n");
        // Closing comes before the run for two reasons: it writes out what QFile still buffers,
        // and Linux refuses to execute a file that is open for writing.
        script.close();
        // The shell named in the first line must read the script, so the right to execute is not
        // enough by itself.
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // WINE makes the script run in Wine's place. QUARROW_AGENT is given a path that is sure to
        // exist, the program's own, and the script does not start it. XDG_STATE_HOME moves into
        // the temporary directory, so that state written there goes when the test ends.
        environment.insert(QStringLiteral("WINE"), wine);
        environment.insert(QStringLiteral("QUARROW_AGENT"), QStringLiteral(QUARROW_PROGRAM));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.path());
        environment.insert(QStringLiteral("QUARROW_EXIT_AFTER_SPLASH_PAINT"), QStringLiteral("1"));
        const Run run = runProgram({"--wine"}, environment);
        // The status comes first, with standard error as the failure's text. Had the program
        // waited for the agent before painting, it would have been held up by the script's 60
        // seconds.
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.out, QByteArray("painted\n"));
    }

    // Where no display can be opened, a bad file is still reported as such, not as Qt's
    // failure to find a display.
    void aBadSnapshotIsReportedWithoutADisplay() {
        // Asking for xcb with neither display variable set makes it certain that Qt could not open
        // a window. The message about the class can then appear only if the file is read before a
        // display is asked for.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const Run run = runProgram(
            {"--snapshot", QStringLiteral(QUARROW_TEST_DATA "/unknown_class.json")}, environment);
        QCOMPARE(run.status, 2);
        // The beginning is checked, and not just the content, because a message of Qt's in front
        // of the program's own would otherwise go unnoticed.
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
        const QStringList snapshot{"--snapshot", QStringLiteral(QUARROW_TEST_DATA "/small.json")};
        const QString unset;
        // The three failing rows reach the same message by different ways: no display named at
        // all, xcb demanded without one, and a display named where no server answers. The last
        // also loads a good snapshot, so the display is all that can go wrong.
        QTest::newRow("no DISPLAY") << none << unset << unset << 2;
        QTest::newRow("no DISPLAY, X11 asked for") << none << unset << QStringLiteral("xcb") << 2;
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
        // All three are cleared before the row sets its own, because one inherited from the test's
        // surroundings, such as an offscreen platform, would let the window open and hide the
        // failure that is looked for.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // An empty column leaves the variable out altogether, instead of setting it to an empty
        // text.
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        if (!platform.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        const Run run = runProgram(arguments, environment);
        QCOMPARE(run.status, status);
        // Only the listing expects success: the built-in desktop's first line and a silent
        // standard error. It returns here, so what follows applies to the runs that must fail.
        if (status == 0) {
            QVERIFY(run.out.startsWith("About Notepad\t"));
            QCOMPARE(run.err, QByteArray());
            return;
        }
        QCOMPARE(run.out, QByteArray());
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
        // With this platform the window row does not depend on a display, so the error it reports
        // can only come from the file.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run run = runProgram(arguments, environment);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.startsWith("quarrow: "), run.err.constData());
        // The message gives the place of the picture inside the snapshot, which lets a user find
        // it. Together with the single newline below, this rules out a line from the PNG library
        // beside it.
        QVERIFY2(run.err.contains("icons[0].png: the PNG image cannot be decoded"),
                 run.err.constData());
        QCOMPARE(run.err.count('\n'), 1);
    }

    // Output that was lost is an error, as the GNU tools make it one.
    // Output that was lost is an error, as the GNU tools make it one, in one wording: the
    // system's reason (a comparison's trouble is status 2, as diff's is).
    void lostOutputIsReportedWithExitStatus1_data() {
        // `redirection` is a piece of shell text that the test puts at the end of a command, and
        // `message` is the whole of standard error, not a part of it.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("status");
        // The two texts are the system's words for the two ways output is lost here: a write to
        // /dev/full fails as on a full disk, and after `>&-` there is no descriptor 1 to write to.
        const QByteArray full = "quarrow: standard output: No space left on device\n";
        const QByteArray closed = "quarrow: standard output: Bad file descriptor\n";
        const QStringList diff{"--diff", QStringLiteral(QUARROW_TEST_DATA "/diff/base.json"),
                               QStringLiteral(QUARROW_TEST_DATA "/diff/title.json")};
        QTest::newRow("listing to a full device")
            << QStringList{"--list"} << "> /dev/full" << full << 1;
        QTest::newRow("listing with standard output closed")
            << QStringList{"--list"} << ">&-" << closed << 1;
        QTest::newRow("help to a full device")
            << QStringList{"--help"} << "> /dev/full" << full << 1;
        QTest::newRow("version with standard output closed")
            << QStringList{"--version"} << ">&-" << closed << 1;
        // The same lost output gives status 2 for a comparison and 1 for the other commands, so
        // the status has a column of its own.
        QTest::newRow("comparison to a full device") << diff << "> /dev/full" << full << 2;
        QTest::newRow("comparison as JSON to a full device")
            << (diff + QStringList{"--json"}) << "> /dev/full" << full << 2;
        QTest::newRow("comparison with standard output closed") << diff << ">&-" << closed << 2;
    }
    // In `sh -c`, the word after the script is $0, here the program, and the rest are "$@", so the
    // arguments pass through quoted and unchanged while the redirection is read as shell syntax.
    // Because of exec the shell gives way to the program, and the status seen is the program's own
    // and not one passed on by the shell.
    void lostOutputIsReportedWithExitStatus1() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, redirection);
        QFETCH(QByteArray, message);
        QFETCH(int, status);
        // The shell gives the program the output a user's command line would.
        const Run run = runProgram(QStringList{"-c", "exec \"$0\" \"$@\" " + redirection,
                                               QStringLiteral(QUARROW_PROGRAM)} +
                                       arguments,
                                   QProcessEnvironment::systemEnvironment(), "/bin/sh");
        QCOMPARE(run.err, message);
        QVERIFY(testing::validUtf8(run.err));
        QCOMPARE(run.status, status);
    }

    // A reader that stops early (`| head -1`) is no error: the program ends quietly, killed
    // by SIGPIPE as the GNU tools are (status 141 in the shell), also where the shell it was
    // started from ignores SIGPIPE.
    void aReaderThatStopsEarlyEndsTheProgramQuietly_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("pipeIgnored");
        QTest::addColumn<QByteArray>("firstLine");
        // Each command runs with SIGPIPE as it normally is and with it ignored, since the result
        // must be the same. TALL and EMPTY are marks for the two files, which the test writes
        // itself and puts in their place.
        for (const bool ignored : {false, true}) {
            const char* how = ignored ? ", SIGPIPE ignored" : "";
            QTest::newRow(qPrintable(QStringLiteral("listing%1").arg(how)))
                << QStringList{"--list", "--snapshot", "TALL"} << ignored
                << QByteArray("Window 0\t100");
            QTest::newRow(qPrintable(QStringLiteral("comparison%1").arg(how)))
                << QStringList{"--diff", "EMPTY", "TALL"} << ignored
                << QByteArray("added /C[0] \"Window 0\"");
        }
    }
    void aReaderThatStopsEarlyEndsTheProgramQuietly() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, pipeIgnored);
        QFETCH(QByteArray, firstLine);
        // More than a pipe holds, so that the program is still writing when the reader goes.
        QTemporaryDir dir;
        QByteArray windows;
        // Titles and handles count up together, so the first line is known: "Window 0" with handle
        // 100. Listed, the 20,000 windows come to about 358,000 bytes, against the 65,536 that a
        // Linux pipe holds by default. A much smaller number would let the program finish before
        // `head` has gone.
        for (int i = 0; i < 20000; ++i) {
            windows +=
                QStringLiteral("%1{\"handle\": %2, \"class\": \"C\", \"title\": \"Window %3\"}")
                    .arg(i == 0 ? "" : ",")
                    .arg(100 + i)
                    .arg(i)
                    .toUtf8();
        }
        const QString tall = dir.filePath(QStringLiteral("tall.json"));
        const QString empty = dir.filePath(QStringLiteral("empty.json"));
        // Both files share one header and differ only in their windows; compared with the empty
        // one, each window of the tall one counts as added. The QFile goes out of scope at the end
        // of each turn, which closes and writes out the file before the program reads it.
        for (const auto& [path, list] :
             {std::pair{tall, windows}, std::pair{empty, QByteArray()}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"format\": \"quarrow-snapshot\", \"version\": 1, \"classes\": "
                       "[{\"name\": \"C\"}], \"windows\": [" +
                       list + "]}");
        }
        arguments.replaceInStrings(QStringLiteral("TALL"), tall);
        arguments.replaceInStrings(QStringLiteral("EMPTY"), empty);
        // PIPESTATUS[0] is the status of the program, where $? would be that of `head`. It goes to
        // standard error because standard output carries the line that `head` lets through. A
        // signal ignored with trap '' is still ignored in the commands the shell starts, which is
        // how the program comes to inherit that state. There is no exec here: the shell has to
        // live on to print the status.
        const QString script = QStringLiteral("%1\"$0\" \"$@\" | head -n 1; "
                                              "echo \"status ${PIPESTATUS[0]}\" >&2")
                                   .arg(pipeIgnored ? "trap '' PIPE; " : "");
        // This needs bash, because PIPESTATUS is not part of the POSIX shell that the redirection
        // test makes do with.
        const Run run =
            runProgram(QStringList{"-c", script, QStringLiteral(QUARROW_PROGRAM)} + arguments,
                       QProcessEnvironment::systemEnvironment(), "/bin/bash");
        QCOMPARE(run.out, firstLine + '\n');
        // 141 is 128 plus 13, the number of SIGPIPE, and is how the shell reports a death by that
        // signal. As the comparison covers the whole stream, a complaint from the program about
        // the broken pipe would fail it too.
        QCOMPARE(run.err, QByteArray("status 141\n"));
    }

    // The listing is the program's own, not the main window's tree: rows past 32,767 are
    // listed like any other, where Children in the window stops with a range check error.
    void listingGoesOnPastTheWindowsRowLimit() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::string windows;
        std::string expected = "First\t1\n";
        // The 32,767 children fill the first window up to the limit, so the second window and its
        // child lie beyond it. Their handles start at 100 to stay clear of 1, 2 and 3. Without a
        // title they are listed by their class, each line indented by two spaces.
        for (int i = 0; i < 32767; ++i) {
            const std::string handle = std::to_string(100 + i);
            windows.append(i == 0 ? "" : ",")
                .append(R"({"handle": )")
                .append(handle)
                .append(R"(, "class": "C"})");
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
        // Written out before the program starts; the QFile itself lives on to the end of the
        // function.
        file.close();
        const Run run = runProgram({"--list", "--snapshot", path});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        // One line for the first window, 32,767 for its children, and one each for the second
        // window and its child make 32,770. The count is compared before the text, so a listing
        // that was cut short shows how far it got.
        QCOMPARE(run.out.count('\n'), 32770);
        QVERIFY(run.out == QByteArray::fromStdString(expected));
    }

    // --tree nests as the snapshot nests; --json holds the same tree, and a snapshot says it
    // has no native facts. Neither has a third column: snapshots have no native ids.
    void treeAndJsonNestAsTheDesktopDoes() {
        const QString small = QStringLiteral(QUARROW_TEST_DATA "/small.json");
        const Run tree = runProgram({"--list", "--tree", "--snapshot", small});
        QCOMPARE(tree.status, 0);
        // Each level adds two spaces, so "Level 4", three levels below its top-level window, has
        // six. The handle follows after a tab. "Order #42" appears twice, once as a child and once
        // at the top: equal titles do not merge, and the handles tell the two apart.
        QCOMPARE(tree.out, QByteArray("Small Window\t100\n"
                                      "  OK\t102\n"
                                      "  { ClassName: Button }\t104\n"
                                      "    Level 3\t106\n"
                                      "      Level 4\t108\n"
                                      "  Order #42\t110\n"
                                      "Order #42\t200\n"
                                      "High Handle\t40000\n"
                                      "  Child of High\t40002\n"
                                      "{ ClassName: Button }\t204\n"
                                      "A title of one hundred and fifty characters, longer than "
                                      "the 127 that a 128-byte buffer holds, so that every text "
                                      "call must cut it short. 0123456789!!\t206\n"));
        const Run json = runProgram({"--list", "--tree", "--json", "--snapshot", small});
        QCOMPARE(json.status, 0);
        QJsonParseError error;
        const QJsonArray windows =
            QJsonDocument::fromJson(json.out, &error).object()["windows"].toArray();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The five lines of the tree above that have no indent: handles 100, 200, 40000, 204 and
        // 206. Text that failed to parse would give an empty array, and the error is checked just
        // before this.
        QCOMPARE(windows.size(), 5);
        // The path follows the tree printed above: window 100, its second child 104, then 106,
        // then 108, which is "Level 4".
        const QJsonObject level4 =
            windows[0]["children"][1]["children"][0]["children"][0].toObject();
        QCOMPARE(level4["text"].toString(), QString("Level 4"));
        QCOMPARE(level4["handle"].toInt(), 108);
        QCOMPARE(level4["facts"]["status"].toString(), QString("not_available"));
        QCOMPARE(level4["facts"]["reason"].toString(), QString("not available on this desktop"));
        // Without --tree, every window below a top-level one is one level in, as in --list.
        const Run flat = runProgram({"--list", "--json", "--snapshot", small});
        const QJsonArray first =
            QJsonDocument::fromJson(flat.out).object()["windows"][0]["children"].toArray();
        // Flat, the five descendants of window 100 stand side by side in the order of the tree:
        // 102, 104, 106, 108, 110. "Level 4" is therefore the fourth of them, at index 3.
        QCOMPARE(first.size(), 5);
        QCOMPARE(first[3]["text"].toString(), QString("Level 4"));
    }

    void listingShowsTheTreeEscapedInUtf8() {
        const Run run = runProgram(
            {"--list", "--snapshot", QStringLiteral(QUARROW_TEST_DATA "/mainwin-tree.json")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // A tab inside a title is printed as a backslash and a t, so the one real tab on a line is
        // the one before the handle and a line can be split there. A backslash is doubled, which
        // keeps a title that holds "\t" as two characters, as in C:\TEMP in lower case, distinct
        // from one that holds a tab.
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

    // A version-2 file's texts in Greek, Chinese and Japanese, and emoji, listed as they are,
    // the long title whole (the tree's 128-byte buffer cuts it after 42 whole characters).
    void listingShowsTheTextsOfAUtf8Snapshot() {
        const Run run =
            runProgram({"--list", "--snapshot", QStringLiteral(QUARROW_TEST_DATA "/utf8.json")});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // Built as text and turned into UTF-8 at the end, to compare with the bytes the program
        // wrote. The long title is 50 characters of three bytes each, 150 bytes, so a listing that
        // took its titles from the 128-byte buffer would fall short here.
        QCOMPARE(run.out, QString("Χωρίς τίτλο – Σημειωματάριο\t100\n"
                                  "  日本語のテキスト\t101\n"
                                  "  { ClassName: Σημείωμα }\t102\n"
                                  "Party \U0001F389\U0001F99C time\t200\n" +
                                  QString("漢字").repeated(25) +
                                  "\t300\n"
                                  "Café €\t400\n")
                              .toUtf8());
    }

    // Titles of 300 bytes, which the tree cuts to 127, listed whole and escaped as any title,
    // at one level below their top-level window or nested.
    void listingPrintsWholeTitles_data() {
        // The titles expected are the same for both rows; only the indent of the window nested
        // deepest differs.
        QTest::addColumn<bool>("tree");
        QTest::newRow("--list") << false;
        QTest::newRow("--list --tree") << true;
    }
    void listingPrintsWholeTitles() {
        QFETCH(bool, tree);
        QStringList arguments{"--list", "--snapshot",
                              QStringLiteral(QUARROW_TEST_DATA "/long-titles.json")};
        if (tree) {
            arguments << "--tree";
        }
        const Run run = runProgram(arguments);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray());
        // The phrase is 47 bytes long, so seven of them make 329, cut to 300. The note's phrase
        // has 27 bytes, and twelve make 324, cut to the same length.
        const QByteArray report =
            QByteArray("Quarterly report of the northern region, draft ").repeated(7).left(300);
        QByteArray note = QByteArray("A note that goes on and on ").repeated(12).left(300);
        // The tab is placed beyond byte 127, in the part that the tree would cut off, so the rest
        // of the title must be escaped as well as printed.
        note[200] = '\t';
        // The note's one tab becomes two characters: 200 bytes, "\t" and the remaining 99 make 301
        // on the line. "Short" lies two levels deep, hence four spaces with --tree and two
        // without. The last title has exactly 127 bytes, the longest that the tree would show
        // whole.
        QCOMPARE(run.out, report + "\t100\n" + "  " + note.left(200) + "\\t" + note.mid(201) +
                              "\t101\n" + (tree ? "    " : "  ") + "Short\t102\n" +
                              QByteArray(127, 'x') + "\t200\n");
    }
};

// Creates a QCoreApplication and no GUI application, so the test program needs no display; the
// programs it starts choose their own platform. The .moc file is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_cli.moc"
