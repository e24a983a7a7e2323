// Recording the live X11 desktop: the recording, opened as a snapshot, shows what the live
// desktop showed (the --list tree, every window's class data and its native facts, marked as
// recorded), texts in any script kept through version 4, and the "InputOutput" class each
// X client has with its own module kept once per client, and a recording compared with
// itself is equal. The recording walks the tree once and reads the windows together, and
// writes the very file that reading each window through the calls one at a time writes, in
// a few round trips a level of the tree.

#include "compare/DesktopDiff.h"
#include "compare/DiffReport.h"
#include "snapshot/Snapshot.h"
#include "support/DesktopView.h"
#include "support/TestClient.h"
#include "support/XSession.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/DesktopRecorder.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "win16/x11/X11Desktop.h"

#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A desktop read only through the calls that ask of one window at a time: how a recording
// read the desktop before it walked the whole tree at once and read the windows together.
class OneAtATime : public win16::WindowSystem {
public:
    explicit OneAtATime(win16::WindowSystem& desktop) : desktop_(desktop) {}
    win16::CodePage codePage() const override { return desktop_.codePage(); }
    bool enumWindows(const Visitor& visit) override { return desktop_.enumWindows(visit); }
    bool enumChildWindows(win16::HWND parent, const Visitor& visit) override {
        return desktop_.enumChildWindows(parent, visit);
    }
    std::string windowText(win16::HWND hwnd) const override { return desktop_.windowText(hwnd); }
    std::string className(win16::HWND hwnd) const override { return desktop_.className(hwnd); }
    win16::WORD classWord(win16::HWND hwnd, int index) const override {
        return desktop_.classWord(hwnd, index);
    }
    win16::WORD windowWord(win16::HWND hwnd, int offset) const override {
        return desktop_.windowWord(hwnd, offset);
    }
    std::string moduleFileName(win16::HINSTANCE module) const override {
        return desktop_.moduleFileName(module);
    }
    win16::HICON copyIcon(win16::HINSTANCE module, win16::HICON icon) override {
        return desktop_.copyIcon(module, icon);
    }
    bool destroyIcon(win16::HICON icon) override { return desktop_.destroyIcon(icon); }
    win16::Picture iconImage(win16::HICON icon) const override { return desktop_.iconImage(icon); }
    std::string nativeId(win16::HWND hwnd) const override { return desktop_.nativeId(hwnd); }
    win16::NativeFacts nativeFacts(win16::HWND hwnd) const override {
        return desktop_.nativeFacts(hwnd);
    }
    std::vector<win16::NativeFacts>
    nativeFactsOf(std::span<const win16::HWND> windows) const override {
        return desktop_.nativeFactsOf(windows);
    }

private:
    win16::WindowSystem& desktop_;
};

// How deep the recorded tree goes, in levels (1: top-level windows alone).
std::size_t levelsOf(const std::vector<win16::Window>& windows) {
    std::size_t deepest = 0;
    for (const win16::Window& window : windows) {
        deepest = std::max(deepest, 1 + levelsOf(window.children));
    }
    return deepest;
}

} // namespace

class TestX11Record : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { win16::InstallWindowSystem(nullptr); }

    void aRecordingOfTheX11DesktopShowsWhatItShowed() {
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        testing::TestClient client(session);
        QVERIFY(client.ok());
        // Two more clients, each with an "InputOutput" class of its own module.
        for (const char* tool : {"xlogo", "xclock"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() ||
                session.start(QString::fromLatin1(tool)) == nullptr) {
                QSKIP("xlogo or xclock is missing (make deps installs them)");
            }
        }
        QVERIFY(session.waitForClients({"xlogo", "xclock"}));
        auto live = std::make_shared<win16::x11::X11Desktop>(session.display().toStdString());
        win16::InstallWindowSystem(live);
        // The desktop holds still while it is viewed, recorded and viewed again.
        const testing::XSession::Paused still(session);
        const std::string liveView = testing::desktopView();
        QVERIFY2(liveView.find("[xlogo]") != std::string::npos &&
                     liveView.find("[xclock]") != std::string::npos,
                 liveView.c_str());
        std::vector<win16::HWND> topLevel;
        live->enumWindows([&](win16::HWND hwnd) {
            topLevel.push_back(hwnd);
            return true;
        });
        const std::vector<win16::NativeFacts> liveFacts = live->nativeFactsOf(topLevel);
        win16::DesktopRecorder recorder(*live);
        const std::string document = win16::writeSnapshot(recorder.record());
        QCOMPARE(recorder.windowsGone(), std::size_t{0});
        QCOMPARE(testing::desktopView(), liveView);
        QVERIFY(document.find("\"version\": 4,\n  \"codePage\": \"utf-8\"") != std::string::npos);
        QVERIFY(document.find("Καλημέρα κόσμε") != std::string::npos);
        QVERIFY(document.find("\"classIndex\"") != std::string::npos);

        // The same view, with the live display still there and the recording installed.
        const win16::Desktop recorded = win16::parseSnapshot(document, "recording");
        win16::InstallWindowSystem(std::make_shared<win16::SimulatedDesktop>(recorded));
        QCOMPARE(testing::desktopView(), liveView);
        // Every top-level window's facts as the live one had them, marked as recorded.
        const std::vector<win16::NativeFacts> recordedFacts =
            win16::InstalledWindowSystem().nativeFactsOf(topLevel);
        QCOMPARE(recordedFacts.size(), liveFacts.size());
        for (std::size_t i = 0; i < liveFacts.size(); ++i) {
            QCOMPARE(recordedFacts[i].status, win16::NativeFacts::Status::Available);
            QVERIFY(recordedFacts[i].recorded && !liveFacts[i].recorded);
            QCOMPARE(recordedFacts[i].nativeId, liveFacts[i].nativeId);
            QVERIFY2(recordedFacts[i].facts == liveFacts[i].facts, liveFacts[i].nativeId.c_str());
        }

        // Compared with itself, each client's "InputOutput" meets its own class, not the first.
        const compare::DesktopDiff itself = compare::diffDesktops(recorded, recorded);
        QVERIFY2(itself.equal(), compare::diffText(itself).c_str());
    }

    void theRecordingIsTheOneReadAWindowAtATime_data() {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("without a window manager") << false;
        QTest::newRow("under twm") << true;
    }

    // Windows of every kind the test client makes (titles in any script, classes, icons as
    // _NET_WM_ICON and as pixmaps, processes, input-only and override-redirect windows, hints
    // of the wrong length, a client never mapped) and a chain of windows 12 deep.
    void theRecordingIsTheOneReadAWindowAtATime() {
        QFETCH(bool, windowManager);
        testing::XSession session;
        if (!session.ok()) {
            QSKIP(qPrintable(session.problem()));
        }
        if (windowManager && !session.startWindowManager()) {
            QSKIP("twm is missing or did not start (make deps installs it)");
        }
        testing::TestClient client(session);
        testing::TestClient odd(session, {QStringLiteral("--odd")});
        QVERIFY(client.ok() && odd.ok());
        QString parent = QStringLiteral("child B");
        for (int depth = 1; depth <= 10; ++depth) {
            const QString name = QStringLiteral("link %1").arg(depth);
            QVERIFY(client.make(name, parent, name) != 0);
            parent = name;
        }
        for (const char* tool : {"xlogo", "xclock", "xterm"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() ||
                session.start(QString::fromLatin1(tool)) == nullptr) {
                QSKIP("xlogo, xclock or xterm is missing (make deps installs them)");
            }
        }
        QVERIFY(session.waitForClients({"xlogo", "xclock", "xterm"}));
        const testing::XSession::Paused still(session);

        // Each recording by a desktop of its own, so that each gives its handles afresh.
        win16::x11::X11Desktop together(session.display().toStdString());
        const std::uint64_t opened = together.connection().roundTrips();
        win16::DesktopRecorder pipelined(together);
        const win16::Desktop desktop = pipelined.record();
        const std::uint64_t roundTrips = together.connection().roundTrips() - opened;
        const std::string document = win16::writeSnapshot(desktop);

        win16::x11::X11Desktop alone(session.display().toStdString());
        OneAtATime oneAtATime(alone);
        win16::DesktopRecorder byCalls(oneAtATime);
        const std::string expected = win16::writeSnapshot(byCalls.record());
        const std::uint64_t roundTripsByCalls = alone.connection().roundTrips() - opened;

        QCOMPARE(pipelined.windowsGone(), std::size_t{0});
        QCOMPARE(byCalls.windowsGone(), std::size_t{0});
        QVERIFY(document.find("\"Link 10\"") == std::string::npos); // titles as they are
        QVERIFY(document.find("\"link 10\"") != std::string::npos);
        QVERIFY(document.find("\"icons\": [") != std::string::npos);
        QCOMPARE(document, expected);

        // The walk: the root, the levels of a window manager's frames, a round a level of the
        // tree and two for the titles of the deepest windows; then the look-up of the server's
        // extension for processes, two rounds for the windows' class data, three for the
        // icons and three for the native facts.
        const std::size_t levels = levelsOf(desktop.windows);
        QVERIFY(levels >= 12);
        const std::uint64_t bound = 1 + (windowManager ? 2 : 0) + levels + 2 + 2 + 2 + 3 + 3;
        QVERIFY2(roundTrips <= bound, qPrintable(QStringLiteral("%1 round trips, %2 read one at a "
                                                                "time; at most %3 wanted")
                                                     .arg(roundTrips)
                                                     .arg(roundTripsByCalls)
                                                     .arg(bound)));
    }
};

QTEST_GUILESS_MAIN(TestX11Record)
#include "test_x11_record.moc"
