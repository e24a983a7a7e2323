// The native facts of live X windows, on an Xvfb of the test's own, held to what the X.org
// tools print for the same windows: `quarrow --x11 --id ID` against `xwininfo -id` (geometry,
// class, map state, override-redirect) and `xprop -id` (every property by name and type), for
// the tests' own client and real X clients; its JSON; odd properties (a 1 MiB title, hints of
// the wrong length) shown bounded; and, through the backend, windows that have gone.

#include "support/ProgramRun.h"
#include "support/TestClient.h"
#include "support/XTools.h"
#include "win16/WindowSystem.h"
#include "win16/x11/X11Desktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <map>
#include <memory>

using testing::hexId;
using testing::kXwininfoFacts;
using testing::namedLines;
using testing::toolOutput;
using testing::xpropProperties;
using win16::HWND;
using win16::NativeFacts;
using win16::x11::X11Desktop;

namespace {

// The properties `--id` lists: the lines after the process facts.
QStringList quarrowProperties(const QByteArray& text) {
    // Captures "NAME(TYPE)" without the colon, so "WM_NAME(STRING): ..." gives "WM_NAME(STRING)".
    // A fact label such as "Process id" has a space and no parenthesised type, so it does not
    // match.
    static const QRegularExpression property(QStringLiteral(R"(^([A-Za-z0-9_]+\([^)]*\)): )"));
    QStringList out;
    for (const QByteArray& line : text.split('\n')) {
        const auto match = property.match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            out << match.captured(1);
        }
    }
    // Order and duplicates are kept, so comparing this list with xprop's also holds the program to
    // xprop's order.
    return out;
}

// The id of the first top-level window xwininfo names so (waiting for it to appear).
QString windowNamed(const QString& name, const QProcessEnvironment& environment) {
    // 200 tries with 50 ms between them: a program has at least ten seconds to map its window,
    // plus the time xwininfo takes.
    for (int i = 0; i < 200; ++i) {
        const QByteArray tree =
            toolOutput(QStringLiteral("xwininfo"),
                       {QStringLiteral("-root"), QStringLiteral("-tree")}, environment);
        for (const QByteArray& line : tree.split('\n')) {
            // The opening quote and the closing `": (` make this a match on the whole title:
            // looking for "xterm" does not find a window titled "xterm here".
            if (line.contains(QByteArray("\"" + name.toUtf8() + "\": ("))) {
                // The tree output is indented by depth, so the line is trimmed first; its first
                // word is then the hexadecimal id.
                return QString::fromLatin1(line.trimmed().split(' ').front());
            }
        }
        QTest::qWait(50);
    }
    // An empty id means the wait ran out; initTestCase turns that into a failure naming the
    // window.
    return {};
}

} // namespace

// One server and its clients serve the whole run, started once in initTestCase. Most tests run the
// program as a separate process and read its output; the last two call X11Desktop in this process,
// because they hold window handles across several calls. Windows made here stay for later tests,
// so a test that destroys one makes its own first.
class TestX11Facts : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::XSession> session_;
    // Declared after session_, so that both clients, which were started on that session, are
    // destroyed before it.
    std::unique_ptr<testing::TestClient> client_;
    std::unique_ptr<testing::TestClient> odd_;
    // A name that is absent means its program is not installed. Tests ask contains() first, since
    // operator[] would add an empty id.
    std::map<QString, QString> realClients_; // window id by name
    std::map<QString, qint64> realPids_;

    // Runs with the session's environment, so that --x11 reaches the test's own server and not the
    // desktop the tests are run from. session_ must be set.
    testing::ProgramRun quarrow(const QStringList& arguments) const {
        return testing::runProgram(QStringLiteral(QUARROW_PROGRAM), arguments,
                                   session_->environment());
    }

private slots:
    // The session comes first, as the clients are built on it. A skip here skips the whole test
    // class, so the tests need not check for a missing server themselves.
    void initTestCase() {
        session_ = std::make_unique<testing::XSession>();
        if (!session_->ok()) {
            QSKIP(qPrintable(session_->problem()));
        }
        client_ = std::make_unique<testing::TestClient>(*session_);
        QVERIFY(client_->ok());
        odd_ = std::make_unique<testing::TestClient>(*session_, QStringList{"--odd"});
        QVERIFY(odd_->ok());
        // The first word of the name is the program to start, and the whole name is the title to
        // wait for: "xterm here" starts xterm. The sleep keeps that xterm open for ten minutes,
        // longer than the tests should need.
        const std::vector<std::pair<QString, QStringList>> real{
            {"xlogo", {}}, {"xterm here", {"-title", "xterm here", "-e", "sleep", "600"}}};
        for (const auto& [name, arguments] : real) {
            const QString program = name.section(' ', 0, 0);
            if (QStandardPaths::findExecutable(program).isEmpty()) {
                // A program that is not installed leaves no map entry, so its row is skipped later
                // and the others still run.
                continue;
            }
            QProcess* process = session_->start(program, arguments);
            QVERIFY(process != nullptr);
            realPids_[name] = process->processId();
            realClients_[name] = windowNamed(name, session_->environment());
            QVERIFY2(!realClients_[name].isEmpty(), qPrintable(name));
        }
    }

    void idPrintsWhatXwininfoAndXpropPrint_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("made"); // by the tests' client, its odd windows, or a real one
        for (const char* name : {"latin", "parent", "child A", "input only", "grandchild A2"}) {
            QTest::newRow(name) << QString(name) << QString("client");
        }
        for (const char* name : {"odd hints", "popup", "withdrawn"}) {
            QTest::newRow(name) << QString(name) << QString("odd");
        }
        QTest::newRow("xlogo") << QString("xlogo") << QString("real");
        QTest::newRow("xterm") << QString("xterm here") << QString("real");
    }
    void idPrintsWhatXwininfoAndXpropPrint() {
        QFETCH(QString, window);
        QFETCH(QString, made);
        QString id;
        qint64 pid = 0;
        if (made == "real") {
            if (!realClients_.contains(window)) {
                QSKIP("xlogo or xterm is not installed (make deps installs them)");
            }
            id = realClients_[window];
            pid = realPids_[window];
        } else {
            const testing::TestClient& client = made == "odd" ? *odd_ : *client_;
            // The id and the pid must come from the same client: "odd" windows belong to a second
            // process with a pid of its own.
            id = hexId(client.window(window));
            pid = client.pid();
        }
        const auto environment = session_->environment();
        const testing::ProgramRun run = quarrow({"--x11", "--id", id});
        // Standard error is compared before the status, so that a failed run reports its message
        // and not just a number.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.status, 0);
        const auto ours = namedLines(run.out);
        QCOMPARE(ours.at("Window id"), id);
        const auto theirs = namedLines(toolOutput("xwininfo", {"-id", id}, environment));
        for (const QString& name : kXwininfoFacts) {
            // Checked before at(), which would throw on a missing label; this way the failure
            // names the fact.
            QVERIFY2(ours.contains(name), qPrintable(name));
            QCOMPARE(ours.at(name), theirs.at(name));
        }
        QCOMPARE(quarrowProperties(run.out),
                 xpropProperties(toolOutput("xprop", {"-id", id}, environment)));
        // The server knows the process behind every window (X-Resource); where it did not,
        // the client's own _NET_WM_PID would do.
        QCOMPARE(ours.at("Process id"), QString::number(pid));
        // A fact without a value is printed as its reason in parentheses, so a leading "(" would
        // mean the executable was not found.
        QVERIFY(!ours.at("Executable").startsWith('('));
    }

    void idTakesHexOrDecimalAndSaysWhenNoWindowHasIt() {
        const xcb_window_t latin = client_->window("latin");
        const testing::ProgramRun hex = quarrow({"--x11", "--id", hexId(latin)});
        const testing::ProgramRun decimal = quarrow({"--x11", "--id=" + QString::number(latin)});
        QCOMPARE(decimal.status, 0);
        QCOMPARE(decimal.out, hex.out);
        // Three kinds of wrong id get the same answer: a well-formed number no window has, a
        // window's name, and a prefix with no digits.
        for (const QString& wrong : {QString("0x7fffff0"), QString("latin"), QString("0x")}) {
            const testing::ProgramRun run = quarrow({"--x11", "--id", wrong});
            QCOMPARE(run.status, 1);
            QCOMPARE(run.out, QByteArray());
            QCOMPARE(run.err, "quarrow: no window has the id \"" + wrong.toUtf8() + "\"\n");
        }
        // Without --x11 even the id just found is refused, with a message of its own instead of
        // "no window has the id".
        const testing::ProgramRun snapshot = quarrow({"--id", hexId(latin)});
        QCOMPARE(snapshot.status, 1);
        QCOMPARE(snapshot.err,
                 QByteArray("quarrow: --id: native ids are not available on this desktop\n"));
    }

    void propertiesAreDecodedAsXpropDecodesThem() {
        const testing::ProgramRun run =
            quarrow({"--x11", "--id", hexId(odd_->window("odd hints"))});
        QCOMPARE(run.status, 0);
        const auto facts = namedLines(run.out);
        // The odd window is transient for this one, so the same id is expected twice: bare as a
        // fact, and after "window id # " as a property.
        const QString huge = hexId(odd_->window("huge title"));
        QCOMPARE(facts.at("Transient for"), huge);
        QCOMPARE(facts.at("WM_TRANSIENT_FOR(WINDOW)"), "window id # " + huge);
        QCOMPARE(facts.at("_NET_WM_STATE(ATOM)"),
                 QString("_NET_WM_STATE_ABOVE, _NET_WM_STATE_STICKY"));
        QCOMPARE(facts.at("_NET_WM_WINDOW_TYPE(ATOM)"), QString("_NET_WM_WINDOW_TYPE_DIALOG"));
        QCOMPARE(facts.at("QUARROW_INTEGER(INTEGER)"), QString("-5"));
        QCOMPARE(facts.at("QUARROW_ODD(QUARROW_ODD_TYPE)"), QString("0x1, 0xbeef, 0x3"));
        QCOMPARE(facts.at("_NET_WM_NAME(UTF8_STRING)"), QString("\"Odd hints\""));
        // Three values where WM_HINTS has nine: said so, nothing read past them.
        QCOMPARE(facts.at("WM_HINTS(WM_HINTS)"),
                 QString("(malformed: 12 bytes where WM_HINTS needs 36)"));

        const testing::ProgramRun xterm =
            realClients_.contains("xterm here")
                ? quarrow({"--x11", "--id", realClients_["xterm here"]})
                : testing::ProgramRun{};
        if (xterm.status == 0) {
            const auto xtermFacts = namedLines(xterm.out);
            QCOMPARE(xtermFacts.at("WM_CLASS(STRING)"), QString("\"xterm\", \"XTerm\""));
            QCOMPARE(xtermFacts.at("WM_PROTOCOLS(ATOM)"), QString("WM_DELETE_WINDOW"));
            // The increment is xterm's character cell, so the expected 6 by 13 depends on the font
            // it starts with.
            QVERIFY(xtermFacts.at("WM_NORMAL_HINTS(WM_SIZE_HINTS)")
                        .contains("program specified resize increment: 6 by 13"));
            QVERIFY(xtermFacts.at("WM_HINTS(WM_HINTS)")
                        .startsWith("Client accepts input or input focus: True"));
            // The argument holding a space is shown quoted, so the line keeps the arguments apart.
            // The expected text also fixes xterm's place in /usr/bin.
            QCOMPARE(xtermFacts.at("Command line"),
                     QString("/usr/bin/xterm -title 'xterm here' -e sleep 600"));
        }
    }

    void aHugeTitleIsShownBoundedWithItsLength() {
        const testing::ProgramRun run =
            quarrow({"--x11", "--id", hexId(odd_->window("huge title"))});
        QCOMPARE(run.status, 0);
        // The cut title is printed both as a fact and as a property, 2 x 4096 = 8192 characters,
        // which leaves room for the rest below 20000; one uncut copy would be over a million.
        QVERIFY(run.out.size() < 20000);
        const auto facts = namedLines(run.out);
        // The fact is cut with a bare mark, while the property below is quoted and also gives the
        // full length, 1024 x 1024 = 1048576 bytes.
        QCOMPARE(facts.at("Title"), QString(4096, 'x') + "[...]");
        QCOMPARE(facts.at("WM_NAME(STRING)"),
                 '"' + QString(4096, 'x') + "\" [...] (1048576 bytes in all)");
    }

    void jsonHoldsTheSameFacts() {
        const QString id = hexId(client_->window("parent"));
        const testing::ProgramRun lines = quarrow({"--x11", "--id", id});
        const testing::ProgramRun json = quarrow({"--x11", "--json", "--id", id});
        QCOMPARE(json.status, 0);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(json.out, &error).object();
        // Checking after object() is sound: a failed parse gives a null document, whose object is
        // empty.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object["native_id"].toString(), id);
        QCOMPARE(object["status"].toString(), QString("available"));
        QStringList fromJson;
        for (const QJsonValue& value : object["facts"].toArray()) {
            const QJsonObject fact = value.toObject();
            // Rebuilds the plain "label: value" line, with a missing value's reason in
            // parentheses, so the comparison at the end covers labels, values and order at once.
            fromJson << fact["label"].toString() + ": " +
                            (fact.contains("missing") ? '(' + fact["missing"].toString() + ')'
                                                      : fact["value"].toString());
            if (fact["key"] == "child") {
                QCOMPARE(fact["link"].toString(), fact["value"].toString());
            }
            // The number field holds the width as a JSON number, beside the text in "value".
            if (fact["key"] == "width") {
                QCOMPARE(fact["number"].toInt(), 120);
            }
        }
        QCOMPARE(fromJson.join('\n') + '\n', QString::fromUtf8(lines.out));
    }

    void aWindowThatHasGoneSaysSo() {
        // The backend is used directly because a handle has to outlive its window, which a single
        // run of the program cannot show.
        auto desktop = std::make_shared<X11Desktop>(session_->display().toStdString());
        const xcb_window_t made = client_->make("short-lived", {}, "Short-lived");
        QVERIFY(made != 0);
        const HWND hwnd = desktop->windowOfNativeId(hexId(made).toStdString());
        QVERIFY(hwnd != 0);
        QCOMPARE(desktop->nativeId(hwnd), hexId(made).toStdString());
        // The decimal form must lead to the handle already given for this window, not to a second
        // one.
        QCOMPARE(desktop->windowOfNativeId(std::to_string(made)), hwnd);
        const HWND latin = desktop->windowOfNativeId(hexId(client_->window("latin")).toStdString());
        // Read once while the window lives, so that the Gone below is a change of state and not a
        // handle that never worked.
        QCOMPARE(desktop->nativeFacts(hwnd).status, NativeFacts::Status::Available);
        QCOMPARE(client_->command("destroy short-lived"), QString("destroyed short-lived"));
        // In a batch, the gone one among the living, in the order asked.
        const HWND asked[] = {latin, hwnd, 0, latin};
        // Four handles give four answers by position: the null handle takes a slot and counts as
        // gone, and the repeated one is answered again.
        const auto all = desktop->nativeFactsOf(asked);
        QCOMPARE(all.size(), std::size_t{4});
        QCOMPARE(all[0].status, NativeFacts::Status::Available);
        QCOMPARE(all[1].status, NativeFacts::Status::Gone);
        QCOMPARE(all[1].reason, std::string("window gone"));
        QVERIFY(all[1].facts.empty());
        QCOMPARE(all[2].status, NativeFacts::Status::Gone);
        QCOMPARE(all[3].nativeId, all[0].nativeId);
        QCOMPARE(desktop->windowOfNativeId(hexId(made).toStdString()), HWND{0}); // told gone
        QCOMPARE(desktop->nativeFacts(hwnd).reason, std::string("window gone"));
        // A new process has no memory of the window, so it reports the id as unknown, not as gone.
        const testing::ProgramRun run = quarrow({"--x11", "--id", hexId(made)});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, "quarrow: no window has the id \"" + hexId(made).toUtf8() + "\"\n");
    }

    void everyFactHasAValueOrSaysWhyNot() {
        auto desktop = std::make_shared<X11Desktop>(session_->display().toStdString());
        std::vector<HWND> windows;
        for (const char* name : {"latin", "untitled", "input only", "emoji"}) {
            // A failed lookup gives the null handle, which is answered as Gone, so the status
            // check below catches that too.
            windows.push_back(
                desktop->windowOfNativeId(hexId(client_->window(name)).toStdString()));
        }
        for (const NativeFacts& facts : desktop->nativeFactsOf(windows)) {
            QCOMPARE(facts.status, NativeFacts::Status::Available);
            for (const win16::Fact& fact : facts.facts) {
                // The two tests must differ, so exactly one of value and reason is filled: both
                // empty fails, and so does both set.
                QVERIFY2(fact.value.empty() != fact.missing.empty(), fact.key.c_str());
                QVERIFY(!fact.key.empty() && !fact.label.empty());
            }
        }
    }
};

// The guiless main makes no GUI application, so this process needs no display of its own; the X
// server comes from the session.
QTEST_GUILESS_MAIN(TestX11Facts)
#include "test_x11_facts.moc"
