// The event log over a watch that a test feeds, read as a screen reader reads it: events
// that the watch could not keep are counted in the status line, Pause holds the lines while
// events go on coming, and a watch that ends says so in the status line.

#include "inspect/Quarrow_evlog.h"
#include "support/CountingDesktop.h"
#include "support/ScopedDesktop.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <memory>

namespace {

// What a live desktop's watch would hand out, as the test gives it.
struct Fed {
    std::deque<win16::WindowEvent> waiting;
    std::uint64_t dropped = 0;
    bool ended = false;
};

class FedWatch : public win16::EventWatch {
public:
    explicit FedWatch(std::shared_ptr<Fed> fed) : fed_(std::move(fed)) {}
    int descriptor() const override { return -1; }
    std::vector<win16::WindowEvent> take(std::size_t most) override {
        std::vector<win16::WindowEvent> taken;
        while (!fed_->waiting.empty() && taken.size() < most) {
            taken.push_back(fed_->waiting.front());
            fed_->waiting.pop_front();
        }
        return taken;
    }
    std::uint64_t dropped() const override { return fed_->dropped; }
    bool ended() const override { return fed_->ended && fed_->waiting.empty(); }
    std::string failure() const override { return {}; }

private:
    std::shared_ptr<Fed> fed_;
};

class WatchedDesktop : public testing::CountingDesktop {
public:
    WatchedDesktop(std::shared_ptr<Fed> fed)
        : CountingDesktop(std::vector<testing::TestWindow>{{1, "A", "Alpha", {}}}),
          fed_(std::move(fed)) {}
    bool reportsEvents() const override { return true; }
    std::unique_ptr<win16::EventWatch> watchEvents(win16::HWND) override {
        return std::make_unique<FedWatch>(fed_);
    }

private:
    std::shared_ptr<Fed> fed_;
};

win16::WindowEvent madeEvent(std::int64_t ms, const char* kind) {
    return {ms, "0x1", "Alpha", kind, {}};
}

} // namespace

class TestEventLog : public QObject {
    Q_OBJECT

private slots:
    void eventsNotKeptAreCountedAndPauseHoldsTheLines() {
        auto fed = std::make_shared<Fed>();
        const testing::ScopedDesktop<WatchedDesktop> desktop(fed);
        vcl::Application app(*qApp);
        auto* log = new TEventLog("Alpha", 1);
        auto* lines = log->findChild<QPlainTextEdit*>(QStringLiteral("Events"));
        auto* status = log->findChild<QLabel*>(QStringLiteral("lblStatus"));
        auto* pause = log->findChild<QPushButton*>(QStringLiteral("btnPause"));
        QVERIFY(lines != nullptr && status != nullptr && pause != nullptr);

        fed->waiting = {madeEvent(5, "map"), madeEvent(7, "unmap")};
        fed->dropped = 90;
        QTRY_COMPARE(lines->blockCount(), 2);
        QCOMPARE(
            status->text(),
            QStringLiteral("2 events; 90 not kept: they came faster than they could be read."));
        QCOMPARE(status->accessibleName(), status->text());

        pause->click();
        fed->waiting = {madeEvent(9, "map")};
        QTRY_COMPARE(status->text(), QStringLiteral("3 events; 90 not kept: they came faster than "
                                                    "they could be read; paused, 1 waiting."));
        QCOMPARE(lines->blockCount(), 2);
        pause->click(); // Resume: what waited is shown
        QCOMPARE(lines->blockCount(), 3);
        QVERIFY(lines->toPlainText().endsWith("0.009 0x1 \"Alpha\" map"));

        fed->ended = true;
        fed->waiting = {madeEvent(11, "destroy")};
        QTRY_VERIFY(status->text().startsWith("The window has been destroyed: the log has "
                                              "stopped. 4 events"));
        QVERIFY(!pause->isEnabled());
        delete log;
    }
};

QTEST_MAIN(TestEventLog)
#include "test_eventlog.moc"
