#pragma once

// A window system installed for as long as a test needs it: the one installed before comes
// back when the scope ends, however the test ends. The backend is the real simulated
// desktop (or a subclass of it, such as CountingDesktop) built from the arguments.

#include "snapshot/Snapshot.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/SimulatedDesktop.h"

#include <memory>
#include <string>
#include <utility>

namespace testing {

// A snapshot fixture under tests/data/ ("small.json").
inline win16::Desktop fixtureDesktop(const std::string& name) {
    return win16::readSnapshotFile(std::string(QUARROW_TEST_DATA) + "/" + name);
}

template <typename Backend = win16::SimulatedDesktop> class ScopedDesktop {
public:
    template <typename... Args>
    explicit ScopedDesktop(Args&&... args)
        : previous_(win16::SharedWindowSystem()),
          backend_(std::make_shared<Backend>(std::forward<Args>(args)...)) {
        win16::InstallWindowSystem(backend_);
    }
    ~ScopedDesktop() { win16::InstallWindowSystem(previous_); }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

    Backend& operator*() const { return *backend_; }
    Backend* operator->() const { return backend_.get(); }

private:
    std::shared_ptr<win16::WindowSystem> previous_;
    std::shared_ptr<Backend> backend_;
};

} // namespace testing
