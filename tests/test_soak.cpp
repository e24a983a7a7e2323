// The soak test: thousands of seeded random user actions on the real program over random
// desktops, with windows of the desktop destroyed while it runs. After every action the
// two trees keep one shape, every entry leads to the window it was listed for, every error
// is one the action must show (in a box the test closes), and the program owns exactly the
// windows it was asked to open and has not closed; no class icon is ever destroyed, and
// every class-data window that copied an icon holds exactly one copy.
//
// QUARROW_SOAK_SEED replays one seed, QUARROW_SOAK_ACTIONS sets the number of actions per
// seed, QUARROW_SOAK_TRACE=1 prints every action. A failure names its seed, the action and
// the actions before it.

#include "support/SoakRun.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstdint>
#include <vector>

namespace {

// The fixed seeds of the default run; a failing one is replayed with QUARROW_SOAK_SEED.
constexpr std::uint32_t kFirstSeed = 20240521;
constexpr int kExtraSeeds = 4;
constexpr int kDefaultActions = 3500;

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
        std::vector<std::uint32_t> seeds;
        if (qEnvironmentVariableIsSet("QUARROW_SOAK_SEED")) {
            seeds.push_back(qEnvironmentVariable("QUARROW_SOAK_SEED").toUInt());
        } else {
            for (int i = 0; i <= kExtraSeeds; ++i) {
                seeds.push_back(kFirstSeed + static_cast<std::uint32_t>(i));
            }
        }
        for (const std::uint32_t seed : seeds) {
            QTest::addRow("seed %u", seed) << seed << actions;
        }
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
