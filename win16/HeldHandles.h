#pragma once

// Handles the program keeps past the call that gave them, held on the window system that
// gave them (WindowSystem::holdHandles) for as long as this lives or until cleared. A
// backend replaced meanwhile is not told: its handles went with it.

#include "win16/WindowSystem.h"

#include <memory>
#include <span>
#include <vector>

namespace win16 {

class HeldHandles {
public:
    HeldHandles() = default;
    ~HeldHandles() { clear(); }
    HeldHandles(const HeldHandles&) = delete;
    HeldHandles& operator=(const HeldHandles&) = delete;

    void add(HWND hwnd) {
        if (hwnd == 0) {
            return;
        }
        const std::shared_ptr<WindowSystem> current = SharedWindowSystem();
        if (backend_.lock() != current) {
            clear();
            backend_ = current;
        }
        handles_.push_back(hwnd);
        current->holdHandles(std::span<const HWND>(&handles_.back(), 1));
    }

    void clear() {
        if (const auto backend = backend_.lock(); backend && !handles_.empty()) {
            backend->releaseHandles(handles_);
        }
        handles_.clear();
        backend_.reset();
    }

    std::size_t size() const { return handles_.size(); }

private:
    std::weak_ptr<WindowSystem> backend_;
    std::vector<HWND> handles_;
};

} // namespace win16
