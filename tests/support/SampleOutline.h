#pragma once

// The small tree that the outline tests share, built as the window list builds one: five
// top-level entries, then two children under entry 3, then one under the first of those.
//   1 A
//   2 B
//   3 C
//   4   C1
//   5     C1a
//   6   C2
//   7 D
//   8 E

#include "vcl/Outline.h"

namespace testing {

inline void buildSampleOutline(vcl::Outline& outline) {
    for (const char* text : {"A", "B", "C", "D", "E"}) {
        outline.add(text);
    }
    outline.addChild(3, "C1");
    outline.addChild(3, "C2");
    outline.addChild(4, "C1a");
}

} // namespace testing
