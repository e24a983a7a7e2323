// `quarrow --x11 --list` run as a user runs it, on an Xvfb of the test's own: the listing
// matches what the server reports (xwininfo -root -tree, and xprop for WM_STATE), with no
// window manager and under twm, over the tests' own client and real X clients; windows that
// come and go while it walks; a display that cannot be opened.

#include "support/TestClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The status stays -1 unless the program ends by itself, so a run that hangs, crashes or does not
// start matches none of the statuses the tests expect.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// The given environment replaces the inherited one entirely, so DISPLAY and WAYLAND_DISPLAY are
// exactly what the test put there. A program still running after 30 seconds gives a default Run
// with both texts empty.
Run runProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUARROW_PROGRAM), arguments);
    Run run;
    if (!program.waitForFinished(30000)) {
        // The second wait reaps the killed process; a QProcess must not be destroyed while its
        // program still runs.
        program.kill();
        program.waitForFinished();
        return run;
    }
    // exitCode means something only after a normal exit, so a crash is mapped to -1 here.
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

// The exit status and the error text of the tool are dropped. A tool that fails or cannot start
// just gives little or no output, which callers read as "no such window" or "not there yet".
QByteArray toolOutput(const QString& tool, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(tool, arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

// One window of `xwininfo -root -tree`.
struct XWindow {
    // Kept as the hexadecimal text xwininfo printed, which xprop takes unchanged after -id.
    QString id;
    QString name; // empty: none, or one xwininfo could not decode
    // True when the name was printed in quotes. It tells a title that is empty, printed as "",
    // from no title at all, which leaves name empty as well.
    bool nameKnown = false;
    QString className; // WM_CLASS's class part
    std::vector<XWindow> children;
};

// xwininfo prints each title's bytes as they are: UTF-8, or Latin-1 from a STRING WM_NAME.
QString lineText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Storing the result in a QString is what runs the decoder, as its call operator only returns
    // a proxy. hasError below therefore has something to report. Latin-1 gives every byte a
    // character, so the fallback cannot fail, and one bad byte turns the whole line to it.
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Rebuilds the tree from indentation alone. Header lines, child counts and blank lines do not
// match the pattern and are passed over. Siblings keep the order in which xwininfo printed them.
std::vector<XWindow> parseTree(const QByteArray& xwininfo) {
    static const QRegularExpression line(
        QStringLiteral(R"re(^( +)(0x[0-9a-f]+) (.*?): \((.*)\)  \d+x\d+)re"));
    static const QRegularExpression classes(QStringLiteral(R"re("[^"]*" "([^"]*)")re"));
    std::vector<XWindow> root;
    // Each level holds an indent and the list that deeper lines are added to. The root's entry is
    // never popped, and since a matching line has at least one leading space, its indent of 0 is
    // below that of any window.
    std::vector<std::pair<int, std::vector<XWindow>*>> levels{{0, &root}};
    for (const QByteArray& bytes : xwininfo.split('\n')) {
        const auto match = line.match(lineText(bytes));
        if (!match.hasMatch()) {
            continue;
        }
        const auto indent = match.capturedLength(1);
        XWindow window;
        window.id = match.captured(2);
        const QString name = match.captured(3);
        window.nameKnown = name.startsWith(QLatin1Char('"'));
        // Drops the quote at each end: "Parent" with its quotes is 8 characters, so mid(1, 6)
        // leaves the 6 of the title.
        window.name = window.nameKnown ? name.mid(1, name.size() - 2) : QString();
        const auto classMatch = classes.match(match.captured(4));
        window.className = classMatch.hasMatch() ? classMatch.captured(1) : QString();
        // Leaves the lists of windows that are not ancestors of this one. With indents 5, 8, 8, 5,
        // the second 8 pops the first and becomes its sibling, and the last 5 pops both remaining
        // levels and goes to the root.
        while (levels.size() > 1 && levels.back().first >= indent) {
            levels.pop_back();
        }
        // This can move the siblings already in the list, which would break pointers to their
        // children; the loop above has just popped those. The address for the new level is taken
        // after the push for the same reason.
        levels.back().second->push_back(window);
        levels.emplace_back(indent, &levels.back().second->back().children);
    }
    return root;
}

// The entry text the listing must show for a window xwininfo describes; a pattern, as an
// untitled window without WM_CLASS is named by a window class xwininfo does not print, and a
// title in a text xwininfo cannot decode can be anything.
QRegularExpression expectedEntry(const XWindow& window) {
    if (window.nameKnown && !window.name.isEmpty()) {
        // The listing prints a title whole up to 4,096 bytes, a longer one cut and marked.
        QString title = window.name;
        if (title.toUtf8().size() > 4096) {
            while (title.toUtf8().size() > 4096) {
                title.chop(1);
            }
            title += QStringLiteral("[...]");
        }
        return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(title) +
                                  QLatin1Char('$'));
    }
    if (window.name.isEmpty() && !window.nameKnown && !window.className.isEmpty()) {
        return QRegularExpression(QStringLiteral("^\\{ ClassName: ") +
                                  QRegularExpression::escape(window.className) +
                                  QStringLiteral(" \\}$"));
    }
    return QRegularExpression(QStringLiteral("^.*$"));
}

// Runs one xprop process per window asked about. xprop prints the type in parentheses only when
// the property exists, so a missing property or a window that has gone gives false.
bool hasWmState(const QString& id, const QProcessEnvironment& environment) {
    return toolOutput(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")}, environment)
        .contains(QLatin1String("WM_STATE(WM_STATE)"));
}

// What xwininfo -id says of a window's map and override-redirect states.
struct XState {
    bool mapped = false;
    bool overrideRedirect = false;
};
XState stateOf(const QString& id, const QProcessEnvironment& environment) {
    const QByteArray facts =
        toolOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, environment);
    return {facts.contains("Map State: IsViewable"),
            facts.contains("Override Redirect State: yes")};
}

// The window listed for a child of the root under a window manager: the child itself when it
// is a mapped override-redirect window (a popup); else the first window carrying WM_STATE at
// or below it, breadth first; else the child itself when it is unmapped and has a title or a
// class (a withdrawn client).
const XWindow* clientOf(const XWindow& frame, const QProcessEnvironment& environment) {
    const XState outer = stateOf(frame.id, environment);
    if (outer.mapped && outer.overrideRedirect) {
        return &frame;
    }
    std::vector<const XWindow*> level{&frame};
    while (!level.empty()) {
        std::vector<const XWindow*> next;
        for (const XWindow* window : level) {
            if (hasWmState(window->id, environment)) {
                return window;
            }
            for (const XWindow& child : window->children) {
                next.push_back(&child);
            }
        }
        level = next;
    }
    // The window manager's own unmapped windows say nothing of what they are: not listed.
    const bool saysWhatItIs =
        (frame.nameKnown && !frame.name.isEmpty()) || !frame.className.isEmpty();
    return !outer.mapped && !outer.overrideRedirect && saysWhatItIs ? &frame : nullptr;
}

// What the listing must show for a window: its level, its entry text and its window id.
struct ExpectedLine {
    int level;
    QRegularExpression entry;
    QString id;
};

// Children on a top-level entry lists every window below it, depth first, as children of it;
// with --tree, each at its own depth.
void expectDescendants(const XWindow& window, int level, bool tree,
                       std::vector<ExpectedLine>& out) {
    for (const XWindow& child : window.children) {
        out.push_back({tree ? level + 1 : 1, expectedEntry(child), child.id});
        expectDescendants(child, level + 1, tree, out);
    }
}

// The listing checked line by line against the server's own account: level, entry text and
// the window id in the third column.
void compareWithServer(const QString& listing, const QProcessEnvironment& environment, bool managed,
                       bool tree = false) {
    const auto xwininfo =
        parseTree(toolOutput(QStringLiteral("xwininfo"),
                             {QStringLiteral("-root"), QStringLiteral("-tree")}, environment));
    std::vector<ExpectedLine> expected;
    for (const XWindow& top : xwininfo) {
        const XWindow* client = managed ? clientOf(top, environment) : &top;
        if (client != nullptr) {
            expected.push_back({0, expectedEntry(*client), client->id});
            expectDescendants(*client, 0, tree, expected);
        }
    }
    QStringList lines = listing.split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), static_cast<qsizetype>(expected.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const ExpectedLine& want = expected[static_cast<std::size_t>(i)];
        const qsizetype spaces = line.indexOf(QRegularExpression(QStringLiteral("[^ ]")));
        const QStringList columns = line.mid(spaces).split(QLatin1Char('\t'));
        QVERIFY2(spaces == 2 * want.level && columns.size() == 3,
                 qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(line)));
        QVERIFY2(want.entry.match(columns[0]).hasMatch(),
                 qPrintable(QStringLiteral("line %1: \"%2\" is not %3")
                                .arg(i + 1)
                                .arg(columns[0], want.entry.pattern())));
        QCOMPARE(columns[2], want.id);
    }
}

// Starts Debian's X clients, as a user's desktop would have them, and waits until they are
// where a listing looks for them; false when one never got there.
bool startRealClients(testing::XSession& session) {
    session.start(QStringLiteral("xlogo"));
    session.start(QStringLiteral("xclock"));
    session.start(QStringLiteral("xterm"),
                  {QStringLiteral("-title"), QStringLiteral("xterm here"), QStringLiteral("-e"),
                   QStringLiteral("sleep"), QStringLiteral("600")});
    return session.waitForClients({"xlogo", "xclock", "xterm here"});
}

// The listing's lines again, from the JSON document of the same listing: every window's
// text, handle and native id, at the level its nesting gives; and each one's facts are its
// own.
void appendLines(const QJsonArray& windows, int level, QString& out) {
    for (const QJsonValue& value : windows) {
        const QJsonObject window = value.toObject();
        const QJsonObject facts = window["facts"].toObject();
        if (facts["status"].toString() != "available" ||
            facts["native_id"].toString() != window["native_id"].toString()) {
            out += "(facts of another window)";
        }
        QString text = window["text"].toString();
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        out += QString(2 * level, ' ') + text + '\t' + QString::number(window["handle"].toInt()) +
               '\t' + window["native_id"].toString() + '\n';
        appendLines(window["children"].toArray(), level + 1, out);
    }
}

QString linesOfJson(const QString& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return error.errorString();
    }
    QString out;
    appendLines(document.object()["windows"].toArray(), 0, out);
    return out;
}

const QStringList kSceneTopLevel{"Doomed window",
                                 "Parent",
                                 "  { ClassName: InputOnly }",
                                 "  Child B",
                                 "  Child A",
                                 "  { ClassName: GrandchildClass }",
                                 "  Grandchild A1",
                                 "{ ClassName: InputOutput }",
                                 "Grüß Gott ✓",
                                 QString(100, QChar(0x03A9)),
                                 "Rocket 🚀 launch",
                                 "漢字のウィンドウ",
                                 "Καλημέρα κόσμε",
                                 "Café crème"};

QStringList entriesOf(const QString& listing) {
    QStringList entries;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        entries << line.left(line.indexOf(QLatin1Char('\t')));
    }
    return entries;
}

} // namespace

class TestX11CommandLine : public QObject {
    Q_OBJECT

    // The listing of a desktop with our client and real ones, under twm or none, against
    // xwininfo -root -tree.
    void listingMatchesTheServer(bool managed, bool tree) {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        if (managed && !testing::XSession::hasWindowManager()) {
            QSKIP("twm is not installed (make deps installs it)");
        }
        QVERIFY(!managed || session.startWindowManager());
        testing::TestClient client(session);
        QVERIFY(client.ok());
        for (const char* tool : {"xlogo", "xclock", "xterm"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP("xlogo, xclock or xterm is missing (make deps installs them)");
            }
        }
        QVERIFY(startRealClients(session));
        if (tree) {
            if (QStandardPaths::findExecutable(QStringLiteral("xcalc")).isEmpty()) {
                QSKIP("xcalc is missing (make deps installs it)");
            }
            QVERIFY(session.start(QStringLiteral("xcalc")) != nullptr);
            QVERIFY(session.waitForClients({"Calculator"}));
        }
        // Enough windows more that the JSON's facts are read in several batches, each
        // window's its own.
        std::optional<testing::TestClient> bulk;
        if (tree) {
            bulk.emplace(session, QStringList{"--bulk", "400,1,1"});
            QVERIFY(bulk->ok());
        }
        // The listing and the server's account of the same desktop: nothing moves meanwhile.
        const testing::XSession::Paused still(session);
        QStringList arguments{"--x11", "--list"};
        if (tree) {
            arguments << "--tree";
        }
        const Run run = runProgram(arguments, session.environment());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        compareWithServer(run.out, session.environment(), managed, tree);
        if (tree) {
            const Run json = runProgram(arguments << "--json", session.environment());
            QCOMPARE(json.status, 0);
            QCOMPARE(linesOfJson(json.out), run.out);
            QVERIFY(run.out.contains(QRegularExpression(QStringLiteral("\n {8}\\{ ClassName"))));
            return; // the nesting is held to xwininfo's above
        }
        // Our own client's windows, in the order it stacked them, below the real clients.
        const QStringList entries = entriesOf(run.out);
        const auto first = entries.indexOf(kSceneTopLevel.front());
        QVERIFY(first >= 0);
        QCOMPARE(entries.mid(first, kSceneTopLevel.size()), kSceneTopLevel);
        for (const char* real : {"xterm here", "xclock", "xlogo"}) {
            QVERIFY2(entries.indexOf(QString::fromLatin1(real)) >= 0 &&
                         entries.indexOf(QString::fromLatin1(real)) < first,
                     real);
        }
    }

private slots:
    void listsTheDesktopAsTheServerReportsIt_data() {
        QTest::addColumn<bool>("managed");
        QTest::newRow("no window manager") << false;
        QTest::newRow("twm") << true;
    }
    void listsTheDesktopAsTheServerReportsIt() {
        QFETCH(bool, managed);
        listingMatchesTheServer(managed, false);
    }

    // xcalc nests its windows five levels deep; --tree shows each at its own depth, as
    // xwininfo -tree does, and --json holds the same tree with every window's facts.
    void treeNestsAsTheServerDoes_data() { listsTheDesktopAsTheServerReportsIt_data(); }
    void treeNestsAsTheServerDoes() {
        QFETCH(bool, managed);
        listingMatchesTheServer(managed, true);
    }

    // Under a window manager a popup (override-redirect, mapped on the root) is a top-level
    // entry of its own, marked so in its facts, and a client that never mapped its window is
    // listed still, its state shown.
    void popupsAndWithdrawnClientsAreListedUnderAWindowManager() {
        if (!testing::XSession::hasWindowManager()) {
            QSKIP("twm is not installed (make deps installs it)");
        }
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        QVERIFY(session.startWindowManager());
        testing::TestClient odd(session, {"--odd"});
        QVERIFY(odd.ok());
        const testing::XSession::Paused still(session);
        const Run run = runProgram({"--x11", "--list"}, session.environment());
        QCOMPARE(run.status, 0);
        compareWithServer(run.out, session.environment(), true);
        const QString popup = "0x" + QString::number(odd.window("popup"), 16);
        const QString withdrawn = "0x" + QString::number(odd.window("withdrawn"), 16);
        QVERIFY(
            run.out.contains(QRegularExpression("(^|\\n)Popup menu\\t\\d+\\t" + popup + "\\n")));
        QVERIFY(run.out.contains(
            QRegularExpression("(^|\\n)Withdrawn client\\t\\d+\\t" + withdrawn + "\\n")));
        const Run popupFacts = runProgram({"--x11", "--id", popup}, session.environment());
        QVERIFY(popupFacts.out.contains("\nListed as: top-level: a mapped override-redirect child "
                                        "of the root (a menu, tooltip or popup)\n"));
        QVERIFY(popupFacts.out.contains("\nOverride Redirect State: yes\n"));
        const Run withdrawnFacts = runProgram({"--x11", "--id", withdrawn}, session.environment());
        QVERIFY(withdrawnFacts.out.contains("\nMap State: IsUnMapped\n"));
        QVERIFY(!withdrawnFacts.out.contains("Listed as"));
    }

    void windowsThatComeAndGoDuringTheWalkAreNeverAnError() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        // The reply is awaited, so windows are already coming and going when the first listing
        // runs.
        QCOMPARE(client.command("churn"), QString("churning"));
        for (int i = 0; i < 20; ++i) {
            const Run run = runProgram({"--x11", "--list"}, session.environment());
            QCOMPARE(run.err, QString());
            QCOMPARE(run.status, 0);
            // What else is listed differs from run to run, so just one window that stays
            // throughout is looked for.
            QVERIFY(run.out.contains(QStringLiteral("Καλημέρα κόσμε")));
        }
        QCOMPARE(client.command("stop"), QString("stopped"));
    }

    void windowsPastTheLastHandleAreLeftOutAndSaidOnce() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session, {"--bulk", "65600"});
        QVERIFY(client.ok());
        const Run run = runProgram({"--x11", "--list"}, session.environment());
        QCOMPARE(run.status, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 65535);
        QVERIFY(lines.front().startsWith("Window 65600\t1\t0x"));
        QVERIFY(lines.back().startsWith("Window 66\t65535\t0x"));
        QCOMPARE(run.err, QString("quarrow: the display has more windows than the 65,535 handles "
                                  "that can name them; the windows met after those are not "
                                  "listed\n"));
    }

    void aNamedDisplayIsOpenedInsteadOfDisplay() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        auto environment = session.environment();
        // DISPLAY names a display with no server, so the scene can be listed only if the option's
        // display wins.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":986"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        const Run run = runProgram({"--list", "--x11=" + session.display()}, environment);
        QCOMPARE(run.status, 0);
        // No other clients run here, so the scene is the complete listing.
        QCOMPARE(entriesOf(run.out), kSceneTopLevel);
        // Under Wayland only the X clients' windows are there to be seen: said once.
        QCOMPARE(run.err, QString("quarrow: this is a Wayland session: only the windows of X "
                                  "clients (XWayland) can be seen\n"));
    }

    void aDisplayThatCannotBeOpenedIsOneLineAndStatus2_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("message");
        QTest::newRow("--list, DISPLAY") << QStringList{"--x11", "--list"} << ":985"
                                         << "quarrow: cannot open the X display \":985\"\n";
        // DISPLAY differs from the option, so the message shows which of the two was tried.
        QTest::newRow("--list, named") << QStringList{"--x11=:984", "--list"} << ":1"
                                       << "quarrow: cannot open the X display \":984\"\n";
        QTest::newRow("the windows") << QStringList{"--x11=:984"} << ""
                                     << "quarrow: cannot open the X display \":984\"\n";
        QTest::newRow("no DISPLAY") << QStringList{"--x11", "--list"} << ""
                                    << "quarrow: cannot open an X display: DISPLAY is not set\n";
    }
    void aDisplayThatCannotBeOpenedIsOneLineAndStatus2() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(QString, message);
        auto environment = QProcessEnvironment::systemEnvironment();
        // A Wayland session of the person running the tests would add its own notice to the error
        // text, which is compared as a whole.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        // An empty string in the table means the variable is absent, not set to nothing.
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        const Run run = runProgram(arguments, environment);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, message);
        QCOMPARE(run.out, QString());
    }
};

// The guiless main creates no GUI application, so the test process itself needs no display. The
// moc file is included because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestX11CommandLine)
#include "test_x11_cli.moc"
