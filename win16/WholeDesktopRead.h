#pragma once

// For as long as it lives, tells a window system (the installed one unless another is named)
// that every window of the desktop is about to be read (WindowSystem::beginWholeDesktopRead).

#include "win16/WindowSystem.h"

#include <memory>
#include <utility>

namespace win16 {

class WholeDesktopRead {
public:
    WholeDesktopRead() : WholeDesktopRead(SharedWindowSystem()) {}
    // The caller keeps the window system alive for as long as the read lives.
    explicit WholeDesktopRead(WindowSystem& system) : system_(system) {
        system_.beginWholeDesktopRead();
    }
    ~WholeDesktopRead() { system_.endWholeDesktopRead(); }
    WholeDesktopRead(const WholeDesktopRead&) = delete;
    WholeDesktopRead& operator=(const WholeDesktopRead&) = delete;

private:
    explicit WholeDesktopRead(std::shared_ptr<WindowSystem> backend)
        : backend_(std::move(backend)), system_(*backend_) {
        system_.beginWholeDesktopRead();
    }

    std::shared_ptr<WindowSystem> backend_;
    WindowSystem& system_;
};

} // namespace win16
