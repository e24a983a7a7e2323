#pragma once

// For as long as it lives, tells the installed window system that every window of the
// desktop is about to be read (WindowSystem::beginWholeDesktopRead).

#include "win16/WindowSystem.h"

#include <memory>

namespace win16 {

class WholeDesktopRead {
public:
    WholeDesktopRead() : backend_(SharedWindowSystem()) { backend_->beginWholeDesktopRead(); }
    ~WholeDesktopRead() { backend_->endWholeDesktopRead(); }
    WholeDesktopRead(const WholeDesktopRead&) = delete;
    WholeDesktopRead& operator=(const WholeDesktopRead&) = delete;

private:
    std::shared_ptr<WindowSystem> backend_;
};

} // namespace win16
