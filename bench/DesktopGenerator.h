#pragma once

// Simulated desktops of a given shape for the benchmarks: N top-level windows, each with
// children of a given fan-out and depth, titles and class names of realistic length.

#include "win16/Desktop.h"

#include <cstdint>
#include <string>

namespace bench {

struct DesktopShape {
    int topLevel = 100;
    int fanOut = 0; // children per window below the top level
    int depth = 0;  // levels of children below each top-level window
    // When non-zero, only the first top-level window gets children, this many in all
    // (spread fanOut wide, as deep as needed); the others stay childless.
    int firstWindowDescendants = 0;
};

// Handles are given out 2, 4, 6, ... as long as they fit, then odd ones, so that up to
// 65,535 windows fit in the handle space.
win16::Desktop generateDesktop(const DesktopShape& shape, std::uint32_t seed = 1);

// The number of windows in a generated desktop.
int windowCount(const win16::Desktop& desktop);

// The bytes of all entry texts a full walk would store (titles, or "{ ClassName: … }").
std::size_t entryTextBytes(const win16::Desktop& desktop);

} // namespace bench
