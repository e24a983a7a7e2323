#pragma once

// Turns whatever desktop a window system shows into a Desktop that a snapshot can hold,
// through the window-system calls alone, so that it works on every backend: the windows the
// walks report (nested as the child walks of each window report them), the class of each
// window with its words and class extra bytes, each window's extra bytes, and the modules
// and icons the classes name. Nothing that the calls cannot reach is recorded: classes no
// window has, modules and icons no class names, handles that answer nothing (a stale module
// or icon stays a stale handle in the recording).
//
// A live desktop moves while it is read: a window that has gone by the time it is asked for
// its class is left out with its children. Two windows whose classes share a name but not
// their data cannot both be kept (a snapshot holds one class per name); the first is kept
// and the other is named in conflicts().

#include "win16/WindowSystem.h"
#include "win16/simulated/Desktop.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win16 {

class DesktopRecorder {
public:
    explicit DesktopRecorder(WindowSystem& system) : system_(system) {}

    Desktop record();

    // One line per class name whose data differed between windows, naming both windows.
    const std::vector<std::string>& conflicts() const { return conflicts_; }
    // Windows that were listed but had gone when they were read.
    std::size_t windowsGone() const { return windowsGone_; }

private:
    struct Node {
        Window window;
        std::vector<std::size_t> children; // indices into nodes_
    };

    std::vector<HWND> walk(HWND parent);
    void recordTree(HWND topLevel);
    bool readWindow(HWND hwnd, Window& window);
    WindowClass readClass(HWND hwnd, const std::string& name);
    void keepClass(HWND hwnd, WindowClass windowClass);
    void keepModule(HINSTANCE module);
    void keepIcon(HICON icon);
    std::string text(std::string bytes) const;
    Window assemble(std::size_t root);

    WindowSystem& system_;
    Desktop desktop_;
    std::vector<Node> nodes_;
    std::unordered_set<HWND> seen_;
    // By upper-case name: the class kept and the window it was first read from.
    std::unordered_map<std::string, std::pair<std::size_t, HWND>> classes_;
    std::unordered_set<std::string> conflicting_;
    std::unordered_set<HINSTANCE> modulesAsked_;
    std::unordered_set<HICON> iconsAsked_;
    std::vector<std::string> conflicts_;
    std::size_t windowsGone_ = 0;
};

} // namespace win16
