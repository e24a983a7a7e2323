// What a user sees when the Windows agent dies while Quarrow shows its windows: one clear
// error box per action that needed it, and the windows already open keep what they show.
// Then a slow agent, and a long session whose windows come and go.

#include "agent/protocol/Protocol.h"
#include "inspect/Quarrow_data.h"
#include "shell/AgentStartWindow.h"
#include "shell/Quarrow_main.h"
#include "support/BoxWatcher.h"
#include "support/Widgets.h"
#include "vcl/Application.h"
#include "win16/WindowSystem.h"
#include "win16/wine/WineDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kEnded = QStringLiteral("The Windows agent (/bin/sh) ended with exit status 4.");

} // namespace

class TestAgentFailure : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<vcl::Application> app_;
    TQuarrow_Main* form_ = nullptr;

    QPushButton* button(const char* name) const {
        return testing::namedChild<QPushButton>(form_, name);
    }

    void writeFile(const QString& name, const std::string& bytes) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    static Qt::CursorShape cursorShape() {
        return QApplication::overrideCursor() != nullptr ? QApplication::overrideCursor()->shape()
                                                         : Qt::ArrowCursor;
    }

private slots:
    // The agent answers the handshake and one walk, then ends.
    void init() {
        const std::string hello = agent::framed(
            agent::encodeReply(agent::HelloReply{agent::kProtocolVersion, "Wine 8.0"}));
        const std::string walk = agent::framed(agent::encodeReply(agent::WalkReply{
            {{0x10068, "Untitled - Notepad", "Notepad"}, {0x1007a, "WineMine", "WineMine"}}, 1}));
        writeFile(QStringLiteral("hello"), hello);
        writeFile(QStringLiteral("walk"), walk);
        writeFile(QStringLiteral("answers"), hello + walk);
        win16::AgentCommand command;
        command.program = QStringLiteral("/bin/sh");
        command.arguments = {QStringLiteral("-c"), QStringLiteral("cat \"$0\"; exit 4"),
                             dir_.filePath(QStringLiteral("answers"))};
        win16::InstallWindowSystem(std::make_shared<win16::WineDesktop>(command));

        app_ = std::make_unique<vcl::Application>(*qApp);
        app_->setTitle(QStringLiteral("Quarrow"));
        form_ = app_->createForm<TQuarrow_Main>();
        form_->showNormal();
    }
    void cleanup() {
        app_.reset();
        win16::InstallWindowSystem(nullptr);
    }

    // While the agent starts (here it takes a second), the message window is shown with
    // the wait cursor and the program goes on handling its events.
    void theProgramWaitsForTheAgentWithoutFreezing() {
        app_.reset();
        const QString answers = dir_.filePath(QStringLiteral("answers"));
        win16::AgentCommand slow;
        slow.program = QStringLiteral("/bin/sh");
        slow.arguments = {QStringLiteral("-c"),
                          QStringLiteral("sleep 1; cat \"$0\"; exec cat >/dev/null"), answers};
        auto* waiting = new AgentStartWindow;
        waiting->paintNow(); // as the program does before it waits
        bool shownDuringTheWait = false;
        QString message;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        QTimer::singleShot(300, [&] {
            shownDuringTheWait = waiting->isVisible();
            message = testing::namedChild<QLabel>(waiting, "lblMessage")->text();
            cursor = cursorShape();
        });
        const auto desktop = std::make_shared<win16::WineDesktop>(slow, win16::AgentLink::Limits{},
                                                                  &AgentStartWindow::keepPainting);
        delete waiting;
        QVERIFY(shownDuringTheWait);
        QVERIFY(message.startsWith("Starting the Windows agent under Wine."));
        QCOMPARE(cursor, Qt::WaitCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(desktop->system(), std::string("Wine 8.0"));
    }

    // An agent slow to answer Find (two seconds): meanwhile the program handles its events
    // (a timer fires, the main window paints) under the wait cursor, and the cursor comes
    // back when the answer does.
    void aSlowAnswerKeepsTheProgramResponsive() {
        app_.reset();
        win16::AgentCommand slow;
        slow.program = QStringLiteral("/bin/sh");
        slow.arguments = {QStringLiteral("-c"),
                          QStringLiteral("cat \"$0\"; sleep 2; cat \"$1\"; exec cat >/dev/null"),
                          dir_.filePath(QStringLiteral("hello")),
                          dir_.filePath(QStringLiteral("walk"))};
        auto desktop = std::make_shared<win16::WineDesktop>(slow);
        desktop->setAnswerWait(
            {&AgentStartWindow::keepPaintingUnderWaitCursor, &AgentStartWindow::answerCame});
        win16::InstallWindowSystem(desktop);
        app_ = std::make_unique<vcl::Application>(*qApp);
        form_ = app_->createForm<TQuarrow_Main>();
        form_->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(form_));

        bool firedDuringTheWait = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        QTimer::singleShot(700, [&] {
            firedDuringTheWait = form_->outline1().count() == 0;
            cursor = cursorShape();
        });
        QElapsedTimer waited;
        waited.start();
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        QVERIFY(waited.elapsed() > 700);
        QVERIFY(firedDuringTheWait);
        QCOMPARE(cursor, Qt::WaitCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(form_->outline1().count(), vcl::Outline::Index{2});
    }

    // Seventy Finds, each listing 1,000 windows that were not there before (70,000 in all,
    // more than the 65,535 handles): every Find lists every window, as the gone ones'
    // handles come back.
    void aLongSessionSeesMoreWindowsThanHandles() {
        app_.reset();
        constexpr std::uint32_t kRounds = 70;
        constexpr std::uint32_t kWindows = 1000;
        std::string answers = agent::framed(
            agent::encodeReply(agent::HelloReply{agent::kProtocolVersion, "Wine 8.0"}));
        for (std::uint32_t round = 0; round < kRounds; ++round) {
            agent::WalkReply walk{{}, round + 1};
            for (std::uint32_t i = 0; i < kWindows; ++i) {
                walk.windows.push_back({(std::uint64_t{round + 1} << 16) | (i + 1),
                                        "Window " + std::to_string(round * kWindows + i), "W"});
            }
            answers += agent::framed(agent::encodeReply(walk));
        }
        writeFile(QStringLiteral("long"), answers);
        win16::AgentCommand command;
        command.program = QStringLiteral("/bin/sh");
        command.arguments = {QStringLiteral("-c"),
                             QStringLiteral("cat \"$0\"; exec cat >/dev/null"),
                             dir_.filePath(QStringLiteral("long"))};
        win16::InstallWindowSystem(std::make_shared<win16::WineDesktop>(command));
        app_ = std::make_unique<vcl::Application>(*qApp);
        form_ = app_->createForm<TQuarrow_Main>();
        for (std::uint32_t round = 0; round < kRounds; ++round) {
            QTest::mouseClick(button("btnFind"), Qt::LeftButton);
            QCOMPARE(form_->outline1().count(), vcl::Outline::Index{kWindows});
        }
        QCOMPARE(form_->outline1().text(1), "Window " + std::to_string((kRounds - 1) * kWindows));
    }

    void anAgentThatEndsIsReportedAndTheWindowsKeepWhatTheyShow() {
        testing::BoxWatcher watcher;
        QTest::mouseClick(button("btnFind"), Qt::LeftButton);
        QCOMPARE(form_->outline1().count(), vcl::Outline::Index{2});
        QVERIFY(watcher.boxes().empty());

        // The class-data window opens with what it had before the error.
        QTest::mouseClick(button("btnInfo"), Qt::LeftButton);
        QTRY_COMPARE(watcher.boxes().size(), std::size_t{1});
        QCOMPARE(watcher.boxes()[0].text, kEnded);
        QCOMPARE(watcher.boxes()[0].caption, QString("Quarrow"));
        TClassData* data = nullptr;
        for (QWidget* window : app_->ownedWindows()) {
            data = data != nullptr ? data : qobject_cast<TClassData*>(window);
        }
        QVERIFY(data != nullptr);
        QCOMPARE(testing::namedChild<QLineEdit>(data, "lblWinName")->text(),
                 QString("Untitled - Notepad"));

        // Children on the same entry: the same message, and the tree stays as it was.
        QTest::mouseClick(button("btnChildren"), Qt::LeftButton);
        QTRY_COMPARE(watcher.boxes().size(), std::size_t{2});
        QCOMPARE(watcher.boxes()[1].text, kEnded);
        QCOMPARE(form_->outline1().count(), vcl::Outline::Index{2});
        QCOMPARE(form_->outline1().text(2), std::string("WineMine"));
        QVERIFY(data->isVisible());
    }
};

QTEST_MAIN(TestAgentFailure)
#include "test_agent_failure.moc"
