// Recording the live X11 desktop: the recording, opened as a snapshot, shows what the live
// desktop showed (the --list tree, every window's class data and its native facts, marked as
// recorded), texts in any script kept through version 3, and the "InputOutput" class each
// X client has with its own module kept once per client, and a recording compared with
// itself is equal.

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

#include <memory>
#include <vector>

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
        QVERIFY(document.find("\"version\": 3,\n  \"codePage\": \"utf-8\"") != std::string::npos);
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
};

QTEST_GUILESS_MAIN(TestX11Record)
#include "test_x11_record.moc"
