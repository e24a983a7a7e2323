/*
 * Plays program runs one after another on a single random generator until the requested number of
 * actions is done, and stops at the first problem one of them reports. The tally and the list of
 * recent actions are passed to each session by reference, so counts and history carry over from
 * one program run to the next.
 */
#include "support/SoakRun.h"

#include <algorithm>

namespace testing {

namespace {

// Long enough for trees to grow deep and windows to pile up, short enough that every seed
// ends the program and starts it on other desktops several times.
constexpr int kShortestSession = 20;
constexpr int kSessionSpread = 800;

} // namespace

SoakRun::SoakRun(std::uint32_t seed, int actions, bool trace)
    : seed_(seed), actions_(actions), trace_(trace), random_(seed) {}

QString SoakRun::run() {
    while (tally_.actions < actions_) {
        // Gives 20 to 819 actions; the call below cuts the last session to what is left.
        const int length = kShortestSession + static_cast<int>(random_() % kSessionSpread);
        QString problem;
        {
            // The block ends the session, and its application with it, before the next one
            // installs another desktop.
            SoakSession session(random_, tally_, recent_, trace_);
            problem = session.run(std::min(length, actions_ - tally_.actions));
        }
        if (!problem.isEmpty()) {
            return QStringLiteral("seed %1, action %2: %3\nreplay: QUARROW_SOAK_SEED=%1 "
                                  "QUARROW_SOAK_ACTIONS=%2\nlast actions:\n  %4")
                .arg(seed_)
                .arg(tally_.actions)
                .arg(problem, recent_.join(QStringLiteral("\n  ")));
        }
    }
    return {};
}

QString SoakRun::summary() const {
    QStringList parts;
    parts << QStringLiteral("%1 actions in %2 program runs, %3 windows of the desktop destroyed")
                 .arg(tally_.actions)
                 .arg(tally_.sessions)
                 .arg(tally_.destroyedWindows);
    for (const auto& [kind, count] : tally_.opened) {
        parts << QStringLiteral("%1 %2 windows opened").arg(count).arg(kind);
    }
    for (const auto& [box, count] : tally_.boxes) {
        parts << QStringLiteral("%1 x \"%2\"").arg(count).arg(box);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace testing
