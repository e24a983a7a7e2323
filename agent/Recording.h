#pragma once

// The desktop the agent sees, recorded by Quarrow's own recorder (snapshot/SnapshotRecorder.h)
// through the Windows calls, as Quarrow's --wine backend records it: handles as Quarrow gives
// them (a window's low 16 bits unless another window holds them, modules and icons numbered
// as first seen), texts in UTF-8. See docs/snapshot-format.md.

#include "snapshot/Desktop.h"

#include <cstddef>

namespace agent {

struct Recording {
    win16::Desktop desktop;
    std::size_t windowsGone = 0;
};

Recording recordDesktop();

} // namespace agent
