#pragma once

// Turns whatever desktop a window system shows into a Desktop that a snapshot can hold,
// through the window-system calls alone, so that it works on every backend. What is recorded
// and how a desktop that moves meanwhile comes out: snapshot/SnapshotRecorder.h. A desktop
// with native facts has them recorded too, for every window recorded, read once the tree is
// known, in batches as the --json listing reads them; a window gone by then has none.

#include "snapshot/Desktop.h"
#include "win16/WindowSystem.h"

#include <cstddef>
#include <functional>

namespace win16 {

class DesktopRecorder {
public:
    explicit DesktopRecorder(WindowSystem& system) : system_(system) {}

    Desktop record();
    // The same, but each window's native facts are handed to `take` as they are read (the
    // next windows' read meanwhile), in tree order, and not kept in the desktop: `take` must
    // not ask the window system anything.
    Desktop record(const std::function<void(RecordedFacts&&)>& take);

    // Windows that were listed but had gone when they were read.
    std::size_t windowsGone() const { return windowsGone_; }

private:
    WindowSystem& system_;
    std::size_t windowsGone_ = 0;
};

} // namespace win16
