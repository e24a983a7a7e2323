#pragma once

// One seed of the soak test: program runs (sessions) of random length on fresh random
// desktops, one after the other, until the actions are used up. The same seed gives the
// same actions, and a smaller action count the same actions up to where it stops.

#include "support/SoakSession.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>

namespace testing {

class SoakRun {
public:
    // trace: every action is printed as it is done.
    SoakRun(std::uint32_t seed, int actions, bool trace);

    // Empty when every check held; otherwise what went wrong, with the seed, the action
    // that failed and the ones before it.
    QString run();

    // What was done and seen: sessions, actions, windows opened and destroyed, boxes.
    QString summary() const;

private:
    std::uint32_t seed_;
    int actions_;
    bool trace_;
    std::mt19937 random_;
    SoakTally tally_;
    QStringList recent_;
};

} // namespace testing
