// The accessibility desktop on an accessibility bus of the test's own: a Qt program of the
// tests' own with a known widget tree and a GTK program (zenity) read by the backend and by
// python3-pyatspi, object for object; the program's own windows; programs that quit or hang
// while they are read; a GTK program on a headless Wayland compositor; the command line.

#include "support/AtspiSession.h"
#include "win16/WholeDesktopRead.h"
#include "win16/WindowSystem.h"
#include "win16/atspi/AtspiDesktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <thread>

using win16::HWND;
using win16::atspi::AtspiDesktop;

namespace {

// The literals join at compile time: from the test data directory one step up, then into atspi.
// referenceTree hands this script a process id and reads back one line per object.
const QString kReference = QStringLiteral(QUARROW_TEST_DATA "/../atspi/atspi_tree.py");

// The tree of one application's windows as the backend reads it, as the reference prints it.
void appendTree(AtspiDesktop& desktop, HWND hwnd, int depth, QStringList& out) {
    // A line break inside a name would split one object over two lines, and the trees are compared
    // line by line, so it becomes a space.
    QString name = QString::fromStdString(desktop.windowText(hwnd));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Two spaces per level, the role, a tab, the name: a button named OK directly below its window
    // gives "  push button\tOK". The tab stays even when the name is empty.
    out << QString(2 * depth, QLatin1Char(' ')) + QString::fromStdString(desktop.className(hwnd)) +
               QLatin1Char('\t') + name;
    // Children follow their parent at once, in the order childrenOf gives them, so the list also
    // records the order of siblings and not just their nesting.
    for (const HWND child : desktop.childrenOf(hwnd)) {
        appendTree(desktop, child, depth + 1, out);
    }
}

// A program can have several top-level windows, so the enumeration goes on after a match and the
// result keeps the desktop's order. The result is empty while the program has no window on the
// bus.
std::vector<HWND> windowsOf(AtspiDesktop& desktop, qint64 pid) {
    std::vector<HWND> windows;
    desktop.enumWindows([&](HWND hwnd) {
        if (desktop.processOf(hwnd) == static_cast<std::uint32_t>(pid)) {
            windows.push_back(hwnd);
        }
        return true;
    });
    return windows;
}

QStringList backendTree(AtspiDesktop& desktop, qint64 pid) {
    // Kept for the whole function, so that the enumeration, the walks below each window and the
    // reads in appendTree all happen within one whole read.
    const win16::WholeDesktopRead whole;
    QStringList out;
    for (const HWND window : windowsOf(desktop, pid)) {
        // The callback has nothing to do. The call is made for the walk itself, which goes through
        // everything below the window before appendTree descends through childrenOf.
        desktop.enumChildWindows(window, [](HWND) { return true; });
        appendTree(desktop, window, 0, out);
    }
    return out;
}

// The first object of the program's tree with this role and name; 0 when there is none.
HWND findObject(AtspiDesktop& desktop, qint64 pid, const std::string& role,
                const std::string& name) {
    const win16::WholeDesktopRead whole;
    HWND found = 0;
    for (const HWND window : windowsOf(desktop, pid)) {
        // enumChildWindows reports what lies below a window, so the window itself is passed to the
        // same check separately. Once found is set, later matches are ignored, which makes the
        // first one in walk order the result.
        const auto check = [&](HWND hwnd) {
            if (found == 0 && desktop.className(hwnd) == role && desktop.windowText(hwnd) == name) {
                found = hwnd;
            }
            return true;
        };
        check(window);
        desktop.enumChildWindows(window, check);
    }
    return found;
}

// The result points into facts, so it is valid just as long as that object is; a caller must keep
// the NativeFacts in a variable. It is null when no fact has the key.
const win16::Fact* factOf(const win16::NativeFacts& facts, const std::string& key) {
    for (const win16::Fact& fact : facts.facts) {
        if (fact.key == key) {
            return &fact;
        }
    }
    return nullptr;
}

// There are three outcomes: the value, the fact's own reason for having none, or "(no fact)" when
// the key is absent. A failed comparison therefore prints why the value was not there.
QString valueOf(const win16::NativeFacts& facts, const std::string& key) {
    const win16::Fact* fact = factOf(facts, key);
    return fact == nullptr ? QStringLiteral("(no fact)")
                           : QString::fromStdString(fact->hasValue() ? fact->value : fact->missing);
}

// The status stays -1 for a program that did not start, ran out of time or crashed, so a
// comparison with an expected exit code of 0, 1 or 2 fails in those cases too.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run runIn(const testing::AtspiSession& session, const QString& program,
          const QStringList& arguments, const QProcessEnvironment& environment = {}) {
    QProcess process;
    // An empty environment means the session's own. A caller that wants a variation passes a
    // complete environment, as noAccessibilityBus does with a changed copy, since nothing is
    // merged here.
    process.setProcessEnvironment(environment.isEmpty() ? session.environment() : environment);
    process.start(program, arguments);
    Run run;
    // This is false both when the program could not be started and when it is still running after
    // 60 seconds. Either way the caller gets a Run with status -1 and no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // program still runs.
        process.waitForFinished();
        return run;
    }
    // An exit code means something just after a normal exit; a crash is reported as -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList referenceTree(const testing::AtspiSession& session, qint64 pid) {
    const Run run =
        runIn(session, QStringLiteral("/usr/bin/python3"), {kReference, QString::number(pid)});
    // A failure is a warning and not the end of the test: settledTree may ask again, and if it
    // goes on failing, the comparison of the trees fails with the warning above it.
    if (run.status != 0) {
        qWarning("the reference reader failed: %s", qPrintable(run.err));
    }
    // Skipping empty parts drops the piece after the last line break, which the backend's list
    // does not have.
    return run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// An accessible application of the test process's own on the accessibility bus, on a
// connection of its own: the root (path "root"), one window (path "1") holding the objects
// of `objects` (paths "2", ...) and a kept button (path "99"). A path missing from `objects`
// names no object. Its requests are answered while the desktop waits for them, as the
// program's own windows are.
class FakeApplication : public QDBusVirtualObject {
public:
    // What the application answers for one path: name for a property read, role for GetRole. The
    // nesting is not stored here; handleMessage derives it from the paths.
    struct Object {
        QString name;
        unsigned role = 0;
    };
    // Tests change this map while the application is on the bus. Each request looks its path up
    // afresh and no signal tells of a change, so a reader learns of it when it asks again. The key
    // order is also the order of the children: "2" comes before "99".
    std::map<QString, Object> objects;

    // Joining takes steps that depend on each other: ask the session bus for the accessibility
    // bus's address, connect there, register the paths, then announce the root. Any step that
    // fails leaves ok_ false, which the test must check before it relies on the application.
    FakeApplication() : connection_(QString()) {
        objects[QStringLiteral("root")] = {QStringLiteral("fake"), 75};
        objects[QStringLiteral("1")] = {QStringLiteral("Fake window"), 23};
        objects[QStringLiteral("99")] = {QStringLiteral("Kept button"), 43};
        // Qt must know how to write Ref and its list before either travels in a message inside a
        // QVariant, so both are registered ahead of the Embed call and the first GetChildren
        // reply.
        qDBusRegisterMetaType<Ref>();
        qDBusRegisterMetaType<QList<Ref>>();
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 5000);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) {
            return;
        }
        // The connection has a name of its own, by which the destructor closes it. It also gets
        // its own unique bus name, the one bus() returns and the native ids begin with.
        connection_ = QDBusConnection::connectToBus(address.arguments().constFirst().toString(),
                                                    QStringLiteral("quarrow-test-fake"));
        // The path is registered without its closing slash, as D-Bus paths require. SubPath sends
        // requests for whatever lies below it to handleMessage, so objects can be added or dropped
        // without registering them one by one.
        if (!connection_.isConnected() ||
            !connection_.registerVirtualObject(QString::fromLatin1(kPrefix).chopped(1), this,
                                               QDBusConnection::SubPath)) {
            return;
        }
        // Embed comes after the registration: from this call on, others on the bus may ask the
        // root about itself, and its path must already be answered.
        QDBusMessage embed = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), path(QStringLiteral("root")).path(),
            QStringLiteral("org.a11y.atspi.Socket"), QStringLiteral("Embed"));
        embed << QVariant::fromValue(Ref{connection_.baseService(), path(QStringLiteral("root"))});
        // An error reply and a call that gets no answer within 5 seconds both count as not joined.
        ok_ = connection_.call(embed, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }
    ~FakeApplication() override {
        // The paths are taken back before the connection closes, so that Qt holds no pointer to
        // this object once it is gone.
        connection_.unregisterObject(QString::fromLatin1(kPrefix).chopped(1));
        QDBusConnection::disconnectFromBus(QStringLiteral("quarrow-test-fake"));
    }
    // The bus registration holds the address of this very object, and a copy's destructor would
    // end the connection the first one still uses.
    FakeApplication(const FakeApplication&) = delete;
    FakeApplication& operator=(const FakeApplication&) = delete;

    bool ok() const { return ok_; }
    std::string bus() const { return connection_.baseService().toStdString(); }

    QString introspect(const QString&) const override { return {}; }

    // Both exits return true, which tells Qt that the message was dealt with; on false Qt would
    // send an error reply of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Cuts the common prefix off, which leaves the key into objects:
        // "/org/a11y/atspi/accessible/2" becomes "2".
        const QString name = message.path().mid(qsizetype(std::strlen(kPrefix)));
        const auto found = objects.find(name);
        // This is how an erased object looks from outside: its path is still routed here, but any
        // question about it gets an UnknownObject error.
        if (found == objects.end()) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                         QStringLiteral("gone")));
            return true;
        }
        QDBusMessage reply;
        if (message.member() == QLatin1String("Get")) {
            // A property read must be answered with a D-Bus variant, hence the QDBusVariant inside
            // the QVariant. The answer is the name, whichever property was named in the request.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(found->second.name)));
        } else if (message.member() == QLatin1String("GetRole")) {
            reply = message.createReply(QVariant::fromValue(found->second.role));
        } else if (message.member() == QLatin1String("GetChildren")) {
            QList<Ref> children;
            // A child is offered if it is still in the map. Erasing "1" thus takes the window out
            // of the root's list, and with it the way to the objects below.
            const auto add = [&](const QString& child) {
                if (objects.contains(child)) {
                    children.push_back({connection_.baseService(), path(child)});
                }
            };
            // The tree has a fixed shape of three levels: the root holds "1", "1" holds whatever
            // else is in the map, and the rest have no children and answer with an empty list.
            if (name == QLatin1String("root")) {
                add(QStringLiteral("1"));
            } else if (name == QLatin1String("1")) {
                for (const auto& [child, object] : objects) {
                    if (child != QLatin1String("root") && child != QLatin1String("1")) {
                        add(child);
                    }
                }
            }
            reply = message.createReply(QVariant::fromValue(children));
        } else {
            // Whatever else the reader asks, such as states or extents, gets an ordinary D-Bus
            // error at once, so the reader does not have to wait for a timeout.
            reply = message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
        }
        connection.send(reply);
        return true;
    }

    // The pair by which accessibility messages name an object: the bus name of its application and
    // its path there. Both stream operators below are needed for qDBusRegisterMetaType to accept
    // the type.
    struct Ref {
        QString bus;
        QDBusObjectPath path;
        friend QDBusArgument& operator<<(QDBusArgument& out, const Ref& ref) {
            // The structure markers make bus name and path one value of the message. Without them
            // they would be two separate arguments, and a list of Ref would have the wrong
            // signature.
            out.beginStructure();
            out << ref.bus << ref.path;
            out.endStructure();
            return out;
        }
        friend const QDBusArgument& operator>>(const QDBusArgument& in, Ref& ref) {
            in.beginStructure();
            in >> ref.bus >> ref.path;
            in.endStructure();
            return in;
        }
    };

private:
    // It ends in a slash so that names can be appended and cut off directly; the registration
    // calls chop the slash again.
    static constexpr const char* kPrefix = "/org/a11y/atspi/accessible/";
    static QDBusObjectPath path(const QString& name) {
        return QDBusObjectPath(QString::fromLatin1(kPrefix) + name);
    }

    QDBusConnection connection_;
    bool ok_ = false;
};

// Tells the tests' Qt program (started with --churn) a command and waits for its answer.
bool tell(QProcess& program, const char* command, const QByteArray& answer) {
    // The line break ends the command, since the two sides talk in whole lines.
    program.write(QByteArray(command) + '\n');
    // At most 100 waits of 100 ms, about 10 seconds. Output that arrives earlier ends a wait
    // early, so an answer is normally seen without delay.
    for (int i = 0; i < 100; ++i) {
        // All complete lines are taken before waiting again, as one arrival may bring several.
        // Lines other than the answer are dropped, and half a line stays buffered until its end
        // arrives.
        while (program.canReadLine()) {
            if (program.readLine().trimmed() == answer) {
                return true;
            }
        }
        program.waitForReadyRead(100);
    }
    return false;
}

// Every object of the program's windows, read whole, by name.
std::map<std::string, HWND> objectsOf(AtspiDesktop& desktop, qint64 pid) {
    const win16::WholeDesktopRead whole;
    std::map<std::string, HWND> objects;
    const auto add = [&](HWND hwnd) {
        // Of several objects with the same name the last one walked stays, and nameless ones share
        // the empty key. Look up names that occur once in the program.
        objects[desktop.windowText(hwnd)] = hwnd;
        return true;
    };
    for (const HWND window : windowsOf(desktop, pid)) {
        add(window);
        desktop.enumChildWindows(window, add);
    }
    return objects;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. The tests share one session, one
// desktop and two programs, so a test has to leave qt_ and gtk_ running and answering for those
// after it; programs it starts itself it also stops.
class AtspiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void treesMatchTheReference_data();
    void treesMatchTheReference();
    void entriesHoldTheClassWords();
    void nativeFactsOfAnObject();
    void pickFindsTheDeepestObjectUnderAPoint();
    void ownWindowsAreListed();
    void largerGtkProgramsMatchTheReference();
    void commandLine();
    void commandLineTreeIdAndJson();
    void noAccessibilityBus();
    void programQuitsDuringAWalk();
    void stoppedProgramCostsOnlyTheBound();
    void aGoneObjectsHandlePassesToNoNewObject();
    void handlesOfGoneObjectsAreGivenBack();
    void waylandProgramIsListedHereOnly();

private:
    // Returns null when the session could not start the program. Otherwise the program's first
    // line of output has been waited for but not read, so a caller can still read it.
    QProcess* startQtProgram(const QStringList& arguments = {});
    // Waits until the backend and the reference read the same tree of the program.
    QStringList settledTree(qint64 pid, QStringList* reference = nullptr);

    std::unique_ptr<testing::AtspiSession> session_;
    std::shared_ptr<AtspiDesktop> desktop_;
    // The Qt and GTK programs that initTestCase starts and most tests below read. Their process
    // ids pick out their windows among all those on the desktop.
    QProcess* qt_ = nullptr;
    QProcess* gtk_ = nullptr;
};

QProcess* AtspiTest::startQtProgram(const QStringList& arguments) {
    QProcess* program = session_->start(QStringLiteral(QUARROW_ATSPI_TEST_APP), arguments);
    if (program != nullptr) {
        // The first line shows that the program is up. The wait is limited to 100 rounds of 100
        // ms, and the program is returned even if nothing came, which leaves it to the test's own
        // checks to fail.
        for (int i = 0; i < 100 && !program->canReadLine(); ++i) {
            program->waitForReadyRead(100);
        }
    }
    return program;
}

QStringList AtspiTest::settledTree(qint64 pid, QStringList* reference) {
    QStringList ours;
    QStringList theirs;
    // A program builds its tree while it is being read, so one early difference proves nothing.
    // Both readers start afresh each round, up to 50 times with 200 ms between rounds.
    for (int i = 0; i < 50; ++i) {
        ours = backendTree(*desktop_, pid);
        theirs = referenceTree(*session_, pid);
        // Two empty lists are equal as well, which is what a program not yet on the bus would
        // give, so an empty tree does not count as settled.
        if (!ours.isEmpty() && ours == theirs) {
            break;
        }
        // qWait runs the event loop during the pause, which a plain sleep would not do, so
        // messages for this process are handled meanwhile.
        QTest::qWait(200);
    }
    if (reference != nullptr) {
        *reference = theirs;
    }
    // Running out of rounds is not reported here. The caller gets the last pair of trees, and its
    // own comparison then shows where they differ.
    return ours;
}

void AtspiTest::initTestCase() {
    session_ = std::make_unique<testing::AtspiSession>();
    if (!session_->ok()) {
        // A skip in initTestCase skips the tests of the whole class, so a machine without the
        // needed session reports a skip and not a row of failures.
        QSKIP(qPrintable(session_->problem()));
    }
    desktop_ = std::make_shared<AtspiDesktop>();
    qt_ = startQtProgram();
    QVERIFY(qt_ != nullptr);
    // No line of output is awaited here as it is for the Qt program. The tests that read this
    // dialog wait for it through settledTree.
    gtk_ = session_->start(QStringLiteral("zenity"),
                           {QStringLiteral("--info"), QStringLiteral("--title"),
                            QStringLiteral("GTK dialog"), QStringLiteral("--text"),
                            QStringLiteral("Hello from GTK")});
    QVERIFY2(gtk_ != nullptr, "zenity is not installed (make deps installs it)");
}

void AtspiTest::cleanupTestCase() {
    // The desktop goes before the session whose bus it reads, the reverse of the order in which
    // they were made.
    desktop_.reset();
    session_.reset();
}

void AtspiTest::treesMatchTheReference_data() {
    QTest::addColumn<QString>("toolkit");
    QTest::addColumn<QStringList>("expected"); // lines the tree must hold, in this order
    // Indentation is part of these lines: four spaces before "text" put the field two levels below
    // the dialog, so nesting is checked as well as order.
    QTest::newRow("Qt") << QStringLiteral("qt")
                        << QStringList{QStringLiteral("dialog\tTest dialog"),
                                       QStringLiteral("    text\tName field"),
                                       QStringLiteral("      list\tFruit"),
                                       QStringLiteral("        list item\tApple"),
                                       QStringLiteral("      push button\tApply"),
                                       QStringLiteral("  push button\tOK"),
                                       QStringLiteral("  push button\tCancel")};
    // These lines carry no indentation, because the comparison trims the GTK tree first; the depth
    // at which GTK nests its containers is left to the comparison with the reference.
    QTest::newRow("GTK") << QStringLiteral("gtk")
                         << QStringList{QStringLiteral("dialog\tGTK dialog"),
                                        QStringLiteral("label\tHello from GTK"),
                                        QStringLiteral("push button\tOK")};
}

void AtspiTest::treesMatchTheReference() {
    QFETCH(QString, toolkit);
    QFETCH(QStringList, expected);
    const qint64 pid = (toolkit == QLatin1String("qt") ? qt_ : gtk_)->processId();
    QStringList reference;
    const QStringList ours = settledTree(pid, &reference);
    QCOMPARE(ours, reference); // every object, name, role and nesting
    // Moves forward through the tree and is not set back for the next wanted line, so the wanted
    // lines must come in this order, with any number of other objects between them. Reaching the
    // end means that one is missing or came too early.
    qsizetype at = 0;
    for (const QString& line : expected) {
        const QString wanted = toolkit == QLatin1String("gtk") ? line.trimmed() : line;
        while (at < ours.size() &&
               (toolkit == QLatin1String("gtk") ? ours[at].trimmed() : ours[at]) != wanted) {
            ++at;
        }
        QVERIFY2(at < ours.size(), qPrintable(QStringLiteral("missing or out of order: ") + line +
                                              QStringLiteral("\n") + ours.join(QLatin1Char('\n'))));
    }
}

void AtspiTest::entriesHoldTheClassWords() {
    const std::vector<HWND> windows = windowsOf(*desktop_, qt_->processId());
    // Exactly one window is expected, which also makes front() valid below.
    QCOMPARE(windows.size(), std::size_t{1});
    const HWND dialog = windows.front();
    QCOMPARE(desktop_->windowText(dialog), std::string("Test dialog"));
    QCOMPARE(desktop_->className(dialog), std::string("dialog"));
    // An accessible object has no window class of the Windows kind, so these words read as 0. The
    // module is the exception, checked next.
    QCOMPARE(desktop_->classWord(dialog, win16::GCW_STYLE), win16::WORD{0});
    QCOMPARE(desktop_->classWord(dialog, win16::GCW_CBCLSEXTRA), win16::WORD{0});
    QCOMPARE(desktop_->classWord(dialog, win16::GCW_CBWNDEXTRA), win16::WORD{0});
    QCOMPARE(desktop_->classWord(dialog, win16::GCW_HICON), win16::WORD{0});
    // The module word is a handle that moduleFileName turns into a path, here that of the
    // program's executable.
    const win16::WORD module = desktop_->classWord(dialog, win16::GCW_HMODULE);
    QVERIFY(module != 0);
    QCOMPARE(QString::fromStdString(desktop_->moduleFileName(module)),
             QStringLiteral(QUARROW_ATSPI_TEST_APP));
    // The native id is the bus name and the object path, and names the same object back.
    const std::string id = desktop_->nativeId(dialog);
    QVERIFY2(id.starts_with(":") && id.find("/org/a11y/atspi/accessible/") != std::string::npos,
             id.c_str());
    // From handle to id and back must give the same handle; otherwise links between objects, which
    // are told as ids, would lead elsewhere.
    QCOMPARE(desktop_->windowOfNativeId(id), dialog);
    // An id of the right form on a bus name that nobody has, and below it a text that is no id,
    // both give 0 and not an error.
    QCOMPARE(desktop_->windowOfNativeId(":1.9999/org/a11y/atspi/accessible/1"), HWND{0});
    QCOMPARE(desktop_->windowOfNativeId("not an id"), HWND{0});
    // The same handle across walks.
    QCOMPARE(windowsOf(*desktop_, qt_->processId()), windows);
}

void AtspiTest::nativeFactsOfAnObject() {
    // Called for its waiting and not for its result: once both readers agree, the objects looked
    // up next are there.
    settledTree(qt_->processId());
    const HWND field = findObject(*desktop_, qt_->processId(), "text", "Name field");
    const HWND label = findObject(*desktop_, qt_->processId(), "label", "Name:");
    QVERIFY(field != 0 && label != 0);
    // Asks about two objects in one call. The answers come in the order of the handles, so front()
    // belongs to the field and back() to the label.
    const std::vector<win16::NativeFacts> both =
        desktop_->nativeFactsOf(std::vector<HWND>{field, label});
    const win16::NativeFacts& facts = both.front();
    QCOMPARE(facts.status, win16::NativeFacts::Status::Available);
    QCOMPARE(facts.nativeId, desktop_->nativeId(field));
    QCOMPARE(valueOf(facts, "title"), QStringLiteral("Name field"));
    QCOMPARE(valueOf(facts, "role"), QStringLiteral("text"));
    QVERIFY2(valueOf(facts, "states").contains(QStringLiteral("editable")),
             qPrintable(valueOf(facts, "states")));
    QVERIFY(valueOf(facts, "states").contains(QStringLiteral("focusable")));
    QVERIFY2(valueOf(facts, "interfaces").contains(QStringLiteral("Text")),
             qPrintable(valueOf(facts, "interfaces")));
    QVERIFY2(valueOf(facts, "toolkit").startsWith(QStringLiteral("Qt 6")),
             qPrintable(valueOf(facts, "toolkit")));
    QCOMPARE(valueOf(facts, "pid"), QString::number(qt_->processId()));
    QCOMPARE(valueOf(facts, "executable"), QStringLiteral(QUARROW_ATSPI_TEST_APP));
    // Screen extents on X11: the field lies inside the screen.
    const win16::Fact* x = factOf(facts, "x");
    const win16::Fact* width = factOf(facts, "width");
    // A fact may be absent, or present without a number, as when extents cannot be read. Both are
    // ruled out before the numbers are used.
    QVERIFY(x != nullptr && x->number && width != nullptr && width->number);
    QVERIFY(*width->number > 0);
    QCOMPARE(QString::fromStdString(x->label), QStringLiteral("X"));
    // The label and the field name each other, and the link leads to the other object.
    const win16::Fact* labelled = factOf(facts, "labelled_by");
    QVERIFY2(labelled != nullptr, qPrintable(valueOf(facts, "relations")));
    // The fact's link holds a native id, not a handle, so it is resolved before it is compared
    // with the label found by name.
    QCOMPARE(desktop_->windowOfNativeId(labelled->link), label);
    const win16::Fact* parent = factOf(facts, "parent");
    QVERIFY(parent != nullptr && !parent->link.empty());
    QCOMPARE(valueOf(both.back(), "role"), QStringLiteral("label"));
    // A handle that names nothing.
    QCOMPARE(desktop_->nativeFacts(60000).status, win16::NativeFacts::Status::Gone);
}

void AtspiTest::pickFindsTheDeepestObjectUnderAPoint() {
    settledTree(qt_->processId());
    // In the X11 session the tests run in, picking and highlighting are both offered. The end of
    // this test covers the opposite case.
    QCOMPARE(desktop_->screenCapabilities(), (win16::ScreenCapabilities{true, true, true}));
    const HWND apply = findObject(*desktop_, qt_->processId(), "push button", "Apply");
    QVERIFY(apply != 0);
    const win16::NativeFacts facts = desktop_->nativeFacts(apply);
    const win16::Fact* x = factOf(facts, "x");
    const win16::Fact* y = factOf(facts, "y");
    const win16::Fact* width = factOf(facts, "width");
    const win16::Fact* height = factOf(facts, "height");
    QVERIFY(x && y && width && height && x->number && y->number && width->number && height->number);
    // The middle is used because a point on the edge could belong to a neighbour. A button at x
    // 100 with a width of 80 is asked for at 140.
    const auto middleX = static_cast<int>(*x->number + *width->number / 2);
    const auto middleY = static_cast<int>(*y->number + *height->number / 2);
    const win16::PickedWindow picked = desktop_->objectAt(middleX, middleY);
    // The dialog and the containers around the button cover the same point, so getting the button
    // shows that the search goes down to the innermost object. topLevel still names the dialog.
    QCOMPARE(picked.window, apply);
    QCOMPARE(picked.topLevel, windowsOf(*desktop_, qt_->processId()).front());
    // Far off every window: nothing.
    QCOMPARE(desktop_->objectAt(-50, -50).window, HWND{0});
    // Highlighting a button leaves it as it was.
    QCOMPARE(desktop_->highlightWindow(apply), std::string());
    QCOMPARE(desktop_->windowText(apply), std::string("Apply"));
    QCOMPARE(desktop_->highlightWindow(60000), std::string("the object has gone"));
    // Wayland gives no screen coordinates: neither is offered, and the reason is told.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const win16::ScreenCapabilities wayland = desktop_->screenCapabilities();
    // The variable is set for the length of one call and taken back before the checks, because a
    // failing QVERIFY leaves the function and later tests would then run with it. The same desktop
    // object answers differently, so it looks at the environment when asked.
    qunsetenv("WAYLAND_DISPLAY");
    QVERIFY(!wayland.canPick && !wayland.canHighlight);
    QVERIFY2(QString::fromStdString(wayland.why).contains(QStringLiteral("Wayland")),
             wayland.why.c_str());
}

void AtspiTest::largerGtkProgramsMatchTheReference() {
    // A form of 300 fields and their labels, and a list whose rows are a table's cells (objects
    // GTK's bridge makes as they are asked for).
    QStringList fields{QStringLiteral("--forms"), QStringLiteral("--title"),
                       QStringLiteral("Many fields")};
    // Each round adds one entry, from "Field 0" to "Field 299".
    for (int i = 0; i < 300; ++i) {
        fields << QStringLiteral("--add-entry=Field %1").arg(i);
    }
    QProcess* forms = session_->start(QStringLiteral("zenity"), fields);
    QProcess* list = session_->start(QStringLiteral("zenity"),
                                     {QStringLiteral("--list"), QStringLiteral("--title"),
                                      QStringLiteral("Fruit list"), QStringLiteral("--column"),
                                      QStringLiteral("Fruit"), QStringLiteral("Apple"),
                                      QStringLiteral("Banana"), QStringLiteral("Cherry")});
    QVERIFY(forms != nullptr && list != nullptr);
    QStringList reference;
    // QCOMPARE takes its arguments by reference, so although reference is named beside the call
    // that fills it, the comparison sees the tree that settledTree has just stored.
    QCOMPARE(settledTree(forms->processId(), &reference), reference);
    // 300 fields and 300 labels make 600 lines, and the window and its containers bring the count
    // above that. The last label shows that the tree was not cut short.
    QVERIFY2(reference.size() > 600 &&
                 reference.contains(QStringLiteral("        label\tField 299")),
             qPrintable(reference.mid(0, 20).join(QLatin1Char('\n'))));
    QCOMPARE(settledTree(list->processId(), &reference), reference);
    QVERIFY2(reference.contains(QStringLiteral("          table cell\tBanana")),
             qPrintable(reference.join(QLatin1Char('\n'))));
    // Stopped here, so that the walks and listings of later tests do not have to read these large
    // trees as well.
    testing::AtspiSession::stop(*forms);
    testing::AtspiSession::stop(*list);
}

void AtspiTest::ownWindowsAreListed() {
    // Starts the program with its own window showing the accessibility desktop, so it is a reader
    // of the bus and something to be read at the same time.
    QProcess* quarrow =
        session_->start(QStringLiteral(QUARROW_PROGRAM), {QStringLiteral("--atspi")});
    QVERIFY(quarrow != nullptr);
    bool listed = false;
    // The window takes a while to appear and to be named, so the desktop is asked up to 100 times
    // with 100 ms between tries.
    for (int i = 0; i < 100 && !listed; ++i) {
        for (const HWND window : windowsOf(*desktop_, quarrow->processId())) {
            listed = listed || desktop_->windowText(window).starts_with("Quarrow");
        }
        if (!listed) {
            QTest::qWait(100);
        }
    }
    QVERIFY2(listed, qPrintable(QString::fromUtf8(quarrow->readAllStandardError())));
    // Read again, because the loop kept just the fact that a window was seen and not its handle.
    const std::vector<HWND> windows = windowsOf(*desktop_, quarrow->processId());
    QCOMPARE(QString::fromStdString(desktop_->moduleFileName(
                 desktop_->classWord(windows.front(), win16::GCW_HMODULE))),
             QStringLiteral(QUARROW_PROGRAM));
    testing::AtspiSession::stop(*quarrow);
}

void AtspiTest::commandLine() {
    // The command line below reads the desktop once and does not retry, so the Qt dialog must be
    // complete before it starts.
    settledTree(qt_->processId());
    const Run list = runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
                           {QStringLiteral("--atspi"), QStringLiteral("--list")});
    QCOMPARE(list.status, 0);
    // An entry has three columns with tabs between them: the text, the handle as a decimal number,
    // and the native id. Multiline matching makes ^ and $ stand for the ends of a single line.
    QVERIFY2(list.out.contains(QRegularExpression(
                 QStringLiteral("^Test dialog\t\\d+\t:\\d+\\.\\d+/org/a11y/atspi/accessible/\\w+$"),
                 QRegularExpression::MultilineOption)),
             qPrintable(list.out));
    QVERIFY(list.out.contains(QRegularExpression(QStringLiteral("^  OK\t\\d+\t:[0-9.]+/\\S+$"),
                                                 QRegularExpression::MultilineOption)));
    QVERIFY(list.out.contains(
        QRegularExpression(QStringLiteral("^  Hello from GTK\t\\d+\t:[0-9.]+/\\S+$"),
                           QRegularExpression::MultilineOption)));
    // An object without a name is listed by its role in this form, so that its line is not blank.
    QVERIFY(list.out.contains(QStringLiteral("\n  { ClassName: filler }\t")));
    QCOMPARE(list.err, QString());
    const Run twice =
        runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
              {QStringLiteral("--atspi"), QStringLiteral("--x11"), QStringLiteral("--list")});
    // Naming two desktops at once is refused with status 2, apart from the 1 that an unknown id
    // gives.
    QCOMPARE(twice.status, 2);
    QVERIFY(twice.err.contains(QStringLiteral("each name a desktop")));
}

// The lines of --list --tree from the top-level entry with this text to the next one: the
// entry texts as indented, and the native ids.
void blockOf(const QString& listing, const QString& top, QStringList& texts, QStringList& ids) {
    // True while the lines belong to the wanted entry. Each line without indentation starts a new
    // top-level entry and sets it afresh, so the block ends by itself at the next window.
    bool in = false;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char(' '))) {
            in = line.startsWith(top + QLatin1Char('\t'));
        }
        if (in) {
            const QStringList columns = line.split(QLatin1Char('\t'));
            // On failure QCOMPARE returns from this helper and not from the test that called it,
            // which then goes on with shorter lists but is still marked as failed.
            QCOMPARE(columns.size(), 3);
            // Both lists grow together, so the position of a text in the one is the position of
            // its id in the other; the test looks ids up that way. The handle in the middle column
            // is left out.
            texts << columns[0];
            ids << columns[2];
        }
    }
}

// Facts printed by --id as "Label: value" lines.
QStringList factLines(const QString& out) {
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Writes a JSON tree in the form blockOf gives to a listing, parent first and two spaces per
// level, so that the two outputs can be compared as lists.
void flatten(const QJsonObject& window, int depth, QStringList& out) {
    out << QString(2 * depth, QLatin1Char(' ')) + window[QStringLiteral("text")].toString();
    for (const QJsonValue child : window[QStringLiteral("children")].toArray()) {
        flatten(child.toObject(), depth + 1, out);
    }
}

void AtspiTest::commandLineTreeIdAndJson() {
    QStringList reference;
    settledTree(qt_->processId(), &reference);
    QVERIFY(!reference.isEmpty());
    // --list --tree nests every object as the reference reader finds it, entry texts as the
    // main window shows them (a nameless object by its role).
    const QStringList tree{QStringLiteral("--atspi"), QStringLiteral("--list"),
                           QStringLiteral("--tree")};
    const Run listed = runIn(*session_, QStringLiteral(QUARROW_PROGRAM), tree);
    QCOMPARE(listed.status, 0);
    QCOMPARE(listed.err, QString());
    QStringList texts;
    QStringList ids;
    blockOf(listed.out, QStringLiteral("Test dialog"), texts, ids);
    QStringList expected;
    for (const QString& line : reference) {
        // The position of the first non-blank character is the width of the indentation. "
        // text\tName field" gives 4 and becomes "    Name field"; "  filler\t" has an empty name
        // and becomes "  { ClassName: filler }".
        const auto indent = line.indexOf(QRegularExpression(QStringLiteral("\\S")));
        const QStringList fields = line.mid(indent).split(QLatin1Char('\t'));
        const QString name = fields.value(1);
        expected << QString(indent, QLatin1Char(' ')) +
                        (name.isEmpty()
                             ? QStringLiteral("{ ClassName: ") + fields[0] + QStringLiteral(" }")
                             : name);
    }
    QCOMPARE(texts, expected);

    // --id of the edit field: its facts, its label named by its native id as --list gives it.
    const QString field = ids.value(texts.indexOf(QStringLiteral("    Name field")));
    const QString label = ids.value(texts.indexOf(QStringLiteral("    Name:")));
    QVERIFY(!field.isEmpty() && !label.isEmpty());
    const Run facts = runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
                            {QStringLiteral("--atspi"), QStringLiteral("--id"), field});
    QCOMPARE(facts.status, 0);
    QCOMPARE(facts.err, QString());
    const QStringList lines = factLines(facts.out);
    // Whole lines are compared, so a label with a longer or different value does not pass. The
    // states are checked apart, by a pattern, as the line lists others beside "editable".
    for (const QString& wanted :
         {QStringLiteral("Bus name and path: ") + field, QStringLiteral("Role: text"),
          QStringLiteral("Name: Name field"), QStringLiteral("Labelled by: ") + label,
          QStringLiteral("Children: 0"),
          QStringLiteral("Process id: ") + QString::number(qt_->processId()),
          QStringLiteral("Executable: " QUARROW_ATSPI_TEST_APP)}) {
        QVERIFY2(lines.contains(wanted), qPrintable(wanted + QStringLiteral("\n") + facts.out));
    }
    QVERIFY2(facts.out.contains(QRegularExpression(QStringLiteral("^States: .*editable"),
                                                   QRegularExpression::MultilineOption)),
             qPrintable(facts.out));

    // --id --json: the same facts as one object, links as native ids.
    const Run json =
        runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
              {QStringLiteral("--atspi"), QStringLiteral("--id"), field, QStringLiteral("--json")});
    QCOMPARE(json.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object[QStringLiteral("native_id")].toString(), field);
    QCOMPARE(object[QStringLiteral("status")].toString(), QStringLiteral("available"));
    QStringList keys;
    // The keys are gathered first and checked afterwards. The two checks inside this loop would
    // pass unnoticed if their fact were absent, and the check of the keys is what rules that out.
    for (const QJsonValue fact : object[QStringLiteral("facts")].toArray()) {
        const QJsonObject one = fact.toObject();
        keys << one[QStringLiteral("key")].toString();
        if (one[QStringLiteral("key")] == QStringLiteral("role")) {
            QCOMPARE(one[QStringLiteral("value")].toString(), QStringLiteral("text"));
        }
        if (one[QStringLiteral("key")] == QStringLiteral("labelled_by")) {
            QVERIFY(one[QStringLiteral("link")].toString() == label ||
                    ids.contains(one[QStringLiteral("link")].toString()));
        }
    }
    for (const QString& key :
         {QStringLiteral("role"), QStringLiteral("title"), QStringLiteral("states"),
          QStringLiteral("labelled_by"), QStringLiteral("interfaces"), QStringLiteral("pid")}) {
        QVERIFY2(keys.contains(key), qPrintable(key));
    }

    // An id that names no object, or is none: one line, status 1.
    const QString bus = field.left(field.indexOf(QLatin1Char('/')));
    // Three ways to miss: a path unknown to a program that is running, a bus name nobody has, and
    // a text that is not an id. All three must give the same message and status.
    for (const QString& id :
         {bus + QStringLiteral("/org/a11y/atspi/accessible/99999999"),
          QStringLiteral(":1.99999/org/a11y/atspi/accessible/1"), QStringLiteral("no id at all")}) {
        const Run none = runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
                               {QStringLiteral("--atspi"), QStringLiteral("--id"), id});
        QCOMPARE(none.status, 1);
        QCOMPARE(none.out, QString());
        // Known and not ours to fix here: now and then, on a busy machine, Qt D-Bus reads a
        // late message at exit after an error reply and warns twice ("Trying to construct an
        // instance of an invalid type"); any other line fails.
        QStringList said = none.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        said.removeIf([](const QString& line) {
            return line.startsWith(QStringLiteral("Trying to construct an instance of an invalid "
                                                  "type, type id: "));
        });
        QCOMPARE(said, QStringList{QStringLiteral("quarrow: no window has the id \"") + id +
                                   QStringLiteral("\"")});
    }

    // --list --tree --json: the same tree as one document, each object with its native id
    // and its facts.
    const Run document = runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
                               tree + QStringList{QStringLiteral("--json")});
    QCOMPARE(document.status, 0);
    QJsonObject dialog;
    for (const QJsonValue window : QJsonDocument::fromJson(document.out.toUtf8())
                                       .object()[QStringLiteral("windows")]
                                       .toArray()) {
        // The dialog is found by the id its first line had in the plain listing, so both outputs
        // must agree on ids. If none matches, dialog stays empty and the next comparison fails.
        if (window[QStringLiteral("native_id")].toString() == ids.value(0)) {
            dialog = window.toObject();
        }
    }
    QCOMPARE(dialog[QStringLiteral("text")].toString(), QStringLiteral("Test dialog"));
    QCOMPARE(dialog[QStringLiteral("facts")][QStringLiteral("status")].toString(),
             QStringLiteral("available"));
    QStringList nested;
    flatten(dialog, 0, nested);
    // Equal lists mean equal texts, order and depth, since the indentation is part of each line.
    QCOMPARE(nested, texts);
}

void AtspiTest::noAccessibilityBus() {
    // A copy of the session's environment in which the session bus address alone is changed, so
    // the missing bus is the one difference from the other runs.
    QProcessEnvironment environment = session_->environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/quarrow-test-bus"));
    // The second form would open a window. It too must end by itself with status 2, otherwise
    // runIn would wait for its full 60 seconds.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--atspi"), QStringLiteral("--list")},
          QStringList{QStringLiteral("--atspi")}}) {
        const Run run = runIn(*session_, QStringLiteral(QUARROW_PROGRAM), arguments, environment);
        QCOMPARE(run.status, 2);
        // Counting line breaks makes sure that the message is one line, with no warnings from the
        // libraries around it.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("quarrow: no accessibility bus: turn "
                                                   "accessibility on")),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }
}

void AtspiTest::programQuitsDuringAWalk() {
    QProcess* big = startQtProgram({QStringLiteral("--widgets"), QStringLiteral("3000"),
                                    QStringLiteral("--caption"), QStringLiteral("Big dialog")});
    QVERIFY(big != nullptr);
    // Read once whole (a program that is still busy building 3,000 widgets may first be
    // given up, and is read again once it answers).
    std::vector<HWND> bigWindows;
    // The window must be there and already carry its caption, since the checks after the kill
    // compare the same handle before and after.
    for (int i = 0; i < 100; ++i) {
        bigWindows = windowsOf(*desktop_, big->processId());
        if (bigWindows.size() == 1 && desktop_->windowText(bigWindows.front()) == "Big dialog") {
            break;
        }
        QTest::qWait(100);
    }
    QCOMPARE(bigWindows.size(), std::size_t{1});
    QCOMPARE(desktop_->windowText(bigWindows.front()), std::string("Big dialog"));
    const auto pid = static_cast<pid_t>(big->processId());
    // It is killed while the whole desktop is read.
    std::thread killer([pid] {
        // The delay lets the walk below begin before the kill. Just when the kill lands varies
        // with the machine, and the checks afterwards hold at whatever point it does.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        ::kill(pid, SIGKILL);
    });
    QStringList smallTree;
    // Taken before the walk, so that the count can show that the walk really asked programs on the
    // bus.
    const std::uint64_t before = desktop_->roundTrips();
    {
        // The braces end this whole read right after the walk, so the checks further down read the
        // desktop anew and outside of it.
        const win16::WholeDesktopRead whole;
        desktop_->enumWindows([&](HWND window) {
            desktop_->enumChildWindows(window, [](HWND) { return true; });
            return true;
        });
    }
    // Joined before the next check, because a failing QVERIFY returns from the function, and
    // destroying a thread that was not joined ends the whole test program.
    killer.join();
    big->waitForFinished(5000);
    QVERIFY(desktop_->roundTrips() > before);
    // What it held is gone: stale handles, never an error; the rest reads as before.
    QCOMPARE(desktop_->windowText(bigWindows.front()), std::string());
    QCOMPARE(desktop_->className(bigWindows.front()), std::string());
    QCOMPARE(desktop_->nativeFacts(bigWindows.front()).status, win16::NativeFacts::Status::Gone);
    QVERIFY(windowsOf(*desktop_, pid).empty());
    QStringList reference;
    // The other program was read in the same walk, and its tree must not have suffered from the
    // death of its neighbour.
    QCOMPARE(settledTree(qt_->processId(), &reference), reference);
    QVERIFY(!reference.isEmpty());
}

void AtspiTest::stoppedProgramCostsOnlyTheBound() {
    // Read whole and answering before it stops: under load an earlier walk may have found
    // it slow and be waiting for it to answer again.
    QStringList before;
    QCOMPARE(settledTree(gtk_->processId(), &before), before);
    const auto pid = static_cast<pid_t>(gtk_->processId());
    // Looked up while the program still answers, because the checks near the end need a handle
    // that was read before the stop.
    const HWND button = findObject(*desktop_, pid, "push button", "OK");
    QVERIFY(button != 0);
    // A stopped process keeps its connection to the bus, unlike a killed one. Requests to it are
    // delivered and stay unanswered, so the reader has to rely on its own time limit.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    // Walks every window with all below it, collects the texts of the top-level entries and
    // returns the time taken in milliseconds.
    const auto walk = [&](std::vector<std::string>& texts) {
        QElapsedTimer waited;
        waited.start();
        const win16::WholeDesktopRead whole;
        desktop_->enumWindows([&](HWND window) {
            texts.push_back(desktop_->windowText(window));
            desktop_->enumChildWindows(window, [](HWND) { return true; });
            return true;
        });
        return waited.elapsed();
    };
    const std::string said = "(process " + std::to_string(pid) + "): did not answer within 1 s";
    const auto saysSo = [&](const std::vector<std::string>& texts) {
        // Just the end of the text is compared, as the part in front names the program.
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.ends_with(said); });
    };
    std::vector<std::string> first;
    const qint64 firstWalk = walk(first);
    // Gathered for the failure message alone, to show which entries the walk did find.
    std::string seen;
    for (const std::string& text : first) {
        seen += " | " + text;
    }
    QVERIFY2(saysSo(first), (said + " not among:" + seen).c_str());
    // The programs that do answer must still be listed in the walk that waited for the stopped
    // one.
    QVERIFY(std::find(first.begin(), first.end(), "Test dialog") != first.end());
    // One bound for the whole walk, not one per request (a generous allowance for a busy CI).
    QVERIFY2(firstWalk < 4 * AtspiDesktop::kAnswerBound.count(),
             qPrintable(QString::number(firstWalk)));
    // Remembered: the next walks do not wait for it again, and its entry still says why.
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> again;
        const qint64 againWalk = walk(again);
        // Stricter than for the first walk: less than a single bound, which could not be met if
        // the stopped program were waited for again.
        QVERIFY2(againWalk < AtspiDesktop::kAnswerBound.count(),
                 qPrintable(QString::number(againWalk)));
        QVERIFY2(saysSo(again), said.c_str());
        QVERIFY(std::find(again.begin(), again.end(), "Test dialog") != again.end());
    }
    // Nor does anything else ask it: its objects' texts and facts are what was read.
    QElapsedTimer asked;
    asked.start();
    QCOMPARE(desktop_->windowText(button), std::string("OK"));
    QCOMPARE(desktop_->highlightWindow(button), std::string("its application does not answer"));
    // Available and not Gone: a program that does not answer still has its objects, in contrast to
    // one that was killed.
    QCOMPARE(desktop_->nativeFacts(button).status, win16::NativeFacts::Status::Available);
    QVERIFY2(asked.elapsed() < AtspiDesktop::kAnswerBound.count(),
             qPrintable(QString::number(asked.elapsed())));
    ::kill(pid, SIGCONT);
    // Once it runs again, it answers the question left on its way and is read again.
    QStringList reference;
    // This also leaves gtk_ running and readable, which waylandProgramIsListedHereOnly needs for
    // its X11 listing.
    QCOMPARE(settledTree(gtk_->processId(), &reference), reference);
    QVERIFY(!reference.isEmpty());
}

void AtspiTest::aGoneObjectsHandlePassesToNoNewObject() {
    // The toolkits at hand number their objects' paths without reusing them; an application
    // of the test's own gives a gone object's path to a new object.
    FakeApplication fake;
    QVERIFY2(fake.ok(), "the fake application could not join the accessibility bus");
    fake.objects[QStringLiteral("2")] = {QStringLiteral("Old button"), 43};
    // A desktop of its own, so the handles given out here do not mix with those of the desktop the
    // other tests share.
    AtspiDesktop desktop;
    // A busy machine may keep the fake from answering a first walk in time: it is read
    // again once it answers.
    std::map<std::string, HWND> before = objectsOf(desktop, ::getpid());
    // The fake lives in this process, hence getpid(). qWait keeps the event loop turning between
    // tries, up to 50 of them.
    for (int i = 0; i < 50 && !before.contains("Old button"); ++i) {
        QTest::qWait(200);
        before = objectsOf(desktop, ::getpid());
    }
    QVERIFY(before.contains("Old button"));
    QVERIFY(before.contains("Kept button"));
    const HWND old = before.at("Old button");
    const std::string oldId = desktop.nativeId(old);
    QCOMPARE(oldId, fake.bus() + "/org/a11y/atspi/accessible/2");
    desktop.holdHandles(std::span<const HWND>(&old, 1)); // as the window list holds its entries
    // It goes; a walk finds its parent without it; a new object takes its path.
    fake.objects.erase(QStringLiteral("2"));
    // This walk has to come between the removal and the new object. Without it the desktop would
    // have no chance to see the path unused, and the two objects would look like one that was
    // renamed.
    QVERIFY(!objectsOf(desktop, ::getpid()).contains("Old button"));
    fake.objects[QStringLiteral("2")] = {QStringLiteral("New button"), 43};
    std::map<std::string, HWND> after;
    // Several walks, since gone objects are cleared up over later walks and the new object must
    // not slip into the old handle at any of them.
    for (int walk = 0; walk < 3; ++walk) {
        after = objectsOf(desktop, ::getpid());
    }
    QVERIFY(after.contains("New button"));
    const HWND made = after.at("New button");
    QVERIFY(made != old);
    // The two objects share one native id, so the id cannot tell them apart. It must lead to the
    // new handle while the old handle leads nowhere.
    QCOMPARE(desktop.nativeId(made), oldId);
    QCOMPARE(desktop.windowOfNativeId(oldId), made);
    QCOMPARE(after.at("Kept button"), before.at("Kept button")); // what stays keeps its handle
    // The old entry stays stale, held or not, whatever is asked of it.
    for (const bool held : {true, false}) {
        QCOMPARE(desktop.windowText(old), std::string());
        QCOMPARE(desktop.className(old), std::string());
        QCOMPARE(desktop.nativeId(old), std::string());
        QCOMPARE(desktop.classWord(old, win16::GCW_HMODULE), win16::WORD{0});
        QCOMPARE(desktop.nativeFacts(old).status, win16::NativeFacts::Status::Gone);
        QVERIFY(desktop.childrenOf(old).empty());
        if (held) {
            desktop.releaseHandles(std::span<const HWND>(&old, 1));
        }
        objectsOf(desktop, ::getpid());
        objectsOf(desktop, ::getpid());
    }
    // A gone window takes every object below it along.
    const HWND window = windowsOf(desktop, ::getpid()).front();
    // Just the window is erased; "2" and "99" stay in the map and would still answer. They count
    // as gone because no parent lists them any more.
    fake.objects.erase(QStringLiteral("1"));
    // This enumeration is also what lets the desktop notice the loss, so it comes before the
    // questions about the old handles.
    QVERIFY(windowsOf(desktop, ::getpid()).empty());
    QCOMPARE(desktop.nativeId(window), std::string());
    QCOMPARE(desktop.nativeId(made), std::string());
    QCOMPARE(desktop.windowText(after.at("Kept button")), std::string());
}

void AtspiTest::handlesOfGoneObjectsAreGivenBack() {
    constexpr int kButtons = 200;
    constexpr int kRounds = 40;
    QProcess* program = startQtProgram({QStringLiteral("--churn"), QString::number(kButtons),
                                        QStringLiteral("--caption"), QStringLiteral("Churning")});
    QVERIFY(program != nullptr);
    // Reads the line that startQtProgram waited for and left in the buffer, so that it is not
    // there when tell looks for answers.
    QVERIFY(program->readLine().trimmed() == "ready");
    AtspiDesktop desktop;
    std::map<std::string, HWND> objects;
    // The names are "Churn", the round and the button's number, so "Churn 0 0" is the first button
    // of the round the program starts with.
    for (int i = 0; i < 50 && !objects.contains("Churn 0 0"); ++i) {
        QTest::qWait(100);
        objects = objectsOf(desktop, program->processId());
    }
    QVERIFY(objects.contains("Churn 0 0"));
    // Taken with the 200 buttons of round 0 present, so the limit at the end already includes one
    // full round.
    const std::size_t before = desktop.handlesTaken();
    const HWND ok = objects.at("OK");
    const HWND held = objects.at("Churn 0 7");
    // A button of round 0, which goes when round 1 is made. Held through all the rounds, its
    // handle must stay out of use although its object is gone.
    desktop.holdHandles(std::span<const HWND>(&held, 1));
    std::size_t most = 0;
    for (int round = 1; round <= kRounds; ++round) {
        // Waiting for "made 1", "made 2" and so on makes sure that the new buttons exist before
        // they are counted.
        QVERIFY(tell(*program, "make", "made " + QByteArray::number(round)));
        objects = objectsOf(desktop, program->processId());
        int listed = 0;
        for (const auto& [name, hwnd] : objects) {
            // The space after the number matters: without it, round 1 would also count the names
            // of rounds 10 to 19.
            if (name.starts_with("Churn " + std::to_string(round) + ' ')) {
                ++listed;
            }
            QVERIFY(hwnd != held); // a held gone handle is given to no other object
        }
        QCOMPARE(listed, kButtons);
        // The OK button lives through all the rounds, so it must keep its handle while its
        // neighbours are replaced.
        QCOMPARE(objects.at("OK"), ok);
        most = std::max(most, desktop.handlesTaken());
    }
    // 8,000 objects came and went; a gone round's handles are given back two walks later.
    QVERIFY2(most <= before + 3 * kButtons, qPrintable(QString::number(most)));
    QCOMPARE(desktop.windowText(held), std::string());
    QCOMPARE(desktop.nativeId(held), std::string());
    desktop.releaseHandles(std::span<const HWND>(&held, 1));
    testing::AtspiSession::stop(*program);
}

void AtspiTest::waylandProgramIsListedHereOnly() {
    const QString wayland = session_->startWayland();
    // An empty display name means that the compositor did not start. That skips this test alone,
    // as the others do not need it.
    if (wayland.isEmpty()) {
        QSKIP("weston's headless backend did not start (make deps installs weston)");
    }
    QProcessEnvironment onWayland;
    // The display name points the program to the compositor, and GDK_BACKEND makes GTK use Wayland
    // where it could otherwise choose X11.
    onWayland.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    onWayland.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    QProcess* zenity = session_->start(QStringLiteral("zenity"),
                                       {QStringLiteral("--info"), QStringLiteral("--title"),
                                        QStringLiteral("Wayland dialog"), QStringLiteral("--text"),
                                        QStringLiteral("Hello from Wayland")},
                                       onWayland);
    QVERIFY(zenity != nullptr);
    QStringList reference;
    const QStringList ours = settledTree(zenity->processId(), &reference);
    QCOMPARE(ours, reference);
    QVERIFY2(ours.contains(QStringLiteral("dialog\tWayland dialog")), qPrintable(ours.join('\n')));
    // No screen coordinates on Wayland: the extents are in the window, and say so.
    const HWND button = findObject(*desktop_, zenity->processId(), "push button", "OK");
    QVERIFY(button != 0);
    const win16::NativeFacts facts = desktop_->nativeFacts(button);
    const win16::Fact* x = factOf(facts, "x");
    QVERIFY(x != nullptr && x->number);
    // The label is where the reader of a fact learns what the number refers to: plain "X" on the
    // screen, as in nativeFactsOfAnObject, and this longer form within the window.
    QCOMPARE(QString::fromStdString(x->label), QStringLiteral("X (in its window)"));
    QVERIFY(valueOf(facts, "screen_position").contains(QStringLiteral("Wayland")));
    // Run in the session's usual environment, not the Wayland one: the dialog is found over the
    // accessibility bus, wherever it is displayed.
    const Run atspi = runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
                            {QStringLiteral("--atspi"), QStringLiteral("--list")});
    // A top-level entry starts a line. It can be the very first line, with no line break in front,
    // so both places are tried.
    QVERIFY(atspi.out.contains(QStringLiteral("\nWayland dialog\t")) ||
            atspi.out.startsWith(QStringLiteral("Wayland dialog\t")));
    const Run x11 = runIn(*session_, QStringLiteral(QUARROW_PROGRAM),
                          {QStringLiteral("--x11"), QStringLiteral("--list")});
    QCOMPARE(x11.status, 0);
    // The GTK dialog proves that the X11 listing worked; without this check, an empty output would
    // also pass the next line.
    QVERIFY(x11.out.contains(QStringLiteral("GTK dialog")));
    QVERIFY(!x11.out.contains(QStringLiteral("Wayland dialog")));
    testing::AtspiSession::stop(*zenity);
}

// Makes main(), with an application object that the event loop needs. The include after it brings
// in the moc output, which a Q_OBJECT class defined in a .cpp file needs in that same file.
QTEST_MAIN(AtspiTest)
#include "test_atspi.moc"
