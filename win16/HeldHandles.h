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
        // A walk adds thousands in a row to the same backend: known by its address while the
        // one held is alive (so no other can have taken that address), with no count taken.
        WindowSystem* current = &InstalledWindowSystem();
        if (current != address_ || backend_.expired()) {
            const std::shared_ptr<WindowSystem> shared = SharedWindowSystem();
            clear();
            backend_ = shared;
            address_ = shared.get();
            current = address_;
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
        address_ = nullptr;
    }

    std::size_t size() const { return handles_.size(); }

private:
    std::weak_ptr<WindowSystem> backend_;
    WindowSystem* address_ = nullptr; // backend_'s, while it lives
    std::vector<HWND> handles_;
};

} // namespace win16
