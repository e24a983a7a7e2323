// The soak test: thousands of seeded random user actions on the real program over random
// desktops, with windows of the desktop destroyed while it runs. After every action the
// two trees keep one shape, every entry leads to the window it was listed for, every error
// is one the action must show (in a box the test closes), and the program owns exactly the
// windows it was asked to open and has not closed; no class icon is ever destroyed, and
// every class-data window that copied an icon holds exactly one copy. The tree's menu and
// the keys of its commands are among the actions: Refresh keeps every entry opened before
// whose windows are still there and the selected one, Copy leaves the selected entry on the
// clipboard, a search selects a window that holds what was typed or leaves the tree alone.
//
// QUARROW_SOAK_SEED replays one seed, QUARROW_SOAK_ACTIONS sets the number of actions per
// seed, QUARROW_SOAK_TRACE=1 prints every action. A failure names its seed, the action and
// the actions before it.

#include "support/SoakRun.h"

#include <QElapsedTimer>
#include <QTest>

#include <array>
#include <cstdint>
#include <random>

namespace {

// The fixed seeds of the default run; a failing one is replayed with QUARROW_SOAK_SEED.
// Each run also tries one fresh seed, printed with its replay, so that runs over time
// reach desktops and actions the fixed seeds never do.
constexpr std::uint32_t kFirstSeed = 20240521;
constexpr int kExtraSeeds = 4;
constexpr int kDefaultActions = 3500;

// Seeds that once found a fault, with the actions it took them.
struct FoundFault {
    std::uint32_t seed;
    int actions;
};
constexpr std::array kFoundFaults{
    FoundFault{66, 1203}, // an entry marked open by `*` while it had no rows
};

QtMessageHandler testHandler = nullptr;

// The offscreen platform says this for every window of a fixed size; it tells nothing.
void dropSizeHintNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QLatin1String("does not support propagateSizeHints"))) {
        testHandler(type, context, text);
    }
}

int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testHandler = qInstallMessageHandler(dropSizeHintNotes); }
    void cleanupTestCase() { qInstallMessageHandler(testHandler); }

    void soak_data() {
        QTest::addColumn<std::uint32_t>("seed");
        QTest::addColumn<int>("actions");
        const int actions = environmentNumber("QUARROW_SOAK_ACTIONS", kDefaultActions);
        if (qEnvironmentVariableIsSet("QUARROW_SOAK_SEED")) {
            const std::uint32_t seed = qEnvironmentVariable("QUARROW_SOAK_SEED").toUInt();
            QTest::addRow("seed %u", seed) << seed << actions;
            return;
        }
        for (int i = 0; i <= kExtraSeeds; ++i) {
            const std::uint32_t seed = kFirstSeed + static_cast<std::uint32_t>(i);
            QTest::addRow("seed %u", seed) << seed << actions;
        }
        for (const FoundFault& found : kFoundFaults) {
            QTest::addRow("seed %u (found a fault)", found.seed) << found.seed << found.actions;
        }
        const std::uint32_t fresh = std::random_device{}();
        QTest::addRow("fresh seed %u", fresh) << fresh << actions;
    }

    void soak() {
        QFETCH(std::uint32_t, seed);
        QFETCH(int, actions);
        qInfo("soak seed %u, %d actions (replay: QUARROW_SOAK_SEED=%u QUARROW_SOAK_ACTIONS=%d)",
              seed, actions, seed, actions);
        QElapsedTimer clock;
        clock.start();
        testing::SoakRun run(seed, actions,
                             qEnvironmentVariableIntValue("QUARROW_SOAK_TRACE") != 0);
        const QString problem = run.run();
        if (!problem.isEmpty()) {
            QFAIL(qPrintable(problem));
        }
        qInfo("seed %u: %s in %lld ms", seed, qPrintable(run.summary()),
              static_cast<long long>(clock.elapsed()));
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
