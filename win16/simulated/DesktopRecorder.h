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
// its class is left out with its children. Programs may register classes of one name with
// different data (each X client's "InputOutput" has its own module): each is kept, and the
// windows of such a name say by index which class is theirs.

#include "snapshot/Desktop.h"
#include "win16/WindowSystem.h"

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
    std::size_t keepClass(WindowClass windowClass);
    void keepModule(HINSTANCE module);
    void keepIcon(HICON icon);
    std::string text(std::string bytes) const;
    Window assemble(std::size_t root);
    void indexSharedClassNames();

    WindowSystem& system_;
    Desktop desktop_;
    std::vector<Node> nodes_;
    std::unordered_set<HWND> seen_;
    // By upper-case name: the classes of that name, as indices into desktop_.classes.
    std::unordered_map<std::string, std::vector<std::size_t>> classes_;
    std::unordered_set<HINSTANCE> modulesAsked_;
    std::unordered_set<HICON> iconsAsked_;
    std::size_t windowsGone_ = 0;
};

} // namespace win16
