#pragma once

// Desktops of a given shape for the benchmarks: N top-level windows, each with children of
// a given fan-out and depth, titles and class names of realistic length. A window's title
// and class follow from a serial number alone.

#include "snapshot/Desktop.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct DesktopShape {
    int topLevel = 100;
    int fanOut = 0; // children per window below the top level
    int depth = 0;  // levels of children below each top-level window
    // When non-zero, only the first top-level window gets children, this many in all
    // (spread fanOut wide, level by level, as deep as needed); the others stay childless.
    int firstWindowDescendants = 0;
};

// Handles are given out 2, 4, 6, ... as long as they fit, then odd ones, so that up to
// 65,535 windows fit in the handle space.
win16::Desktop generateDesktop(const DesktopShape& shape);

// The classes every generated window belongs to.
std::vector<win16::WindowClass> generatedClasses();

// The names of the window made as number `serial`: one in five is untitled, as controls
// often are; titles run from two to four words.
std::string generatedTitle(std::uint32_t serial);
const std::string& generatedClassName(std::uint32_t serial);

// The number of windows in a desktop.
int windowCount(const win16::Desktop& desktop);

} // namespace bench
