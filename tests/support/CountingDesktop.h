#pragma once

// A small window system for tests of the window list: windows with a handle, a class name
// and a title, nested, enumerated as the window manager does (top-level windows in order;
// a window's descendants depth first, each before its children). It counts the child walks
// per parent and every text query, so that tests can see what was walked and asked.

#include "win16/WindowSystem.h"

#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace testing {

struct FakeWindow {
    win16::HWND handle = 0;
    std::string className;
    std::string title;
    std::vector<FakeWindow> children;
};

class CountingDesktop : public win16::WindowSystem {
public:
    explicit CountingDesktop(std::vector<FakeWindow> windows) : windows_(std::move(windows)) {}

    // Installs a new desktop for the process's calls and returns it for counting.
    static std::shared_ptr<CountingDesktop> install(std::vector<FakeWindow> windows) {
        auto desktop = std::make_shared<CountingDesktop>(std::move(windows));
        win16::InstallWindowSystem(desktop);
        return desktop;
    }

    int childWalks(win16::HWND parent) const {
        const auto found = childWalks_.find(parent);
        return found == childWalks_.end() ? 0 : found->second;
    }
    int textQueries() const { return textQueries_; }

    // The window (and what is below it) is gone from the desktop.
    void destroyWindow(win16::HWND handle) {
        erase(windows_, handle);
        byHandle_.clear();
    }
    // A new child window appears below a window.
    void addChild(win16::HWND parent, FakeWindow child) {
        if (FakeWindow* window = find(parent)) {
            window->children.push_back(std::move(child));
            byHandle_.clear();
        }
    }

    bool enumWindows(const Visitor& visit) override {
        for (const FakeWindow& window : std::vector<FakeWindow>(windows_)) {
            if (!visit(window.handle)) {
                return false;
            }
        }
        return true;
    }

    bool enumChildWindows(win16::HWND parent, const Visitor& visit) override {
        ++childWalks_[parent];
        const FakeWindow* window = find(parent);
        return window == nullptr || walk(std::vector<FakeWindow>(window->children), visit);
    }

    std::string windowText(win16::HWND hwnd) const override {
        ++textQueries_;
        const FakeWindow* window = find(hwnd);
        return window != nullptr ? window->title : std::string();
    }
    std::string className(win16::HWND hwnd) const override {
        ++textQueries_;
        const FakeWindow* window = find(hwnd);
        return window != nullptr ? window->className : std::string();
    }
    win16::WORD classWord(win16::HWND, int) const override { return 0; }
    win16::WORD windowWord(win16::HWND, int) const override { return 0; }
    std::string moduleFileName(win16::HINSTANCE) const override { return {}; }
    win16::HICON copyIcon(win16::HINSTANCE, win16::HICON) override { return 0; }
    bool destroyIcon(win16::HICON) override { return false; }
    QImage iconImage(win16::HICON) const override { return {}; }

private:
    static bool walk(const std::vector<FakeWindow>& windows, const Visitor& visit) {
        for (const FakeWindow& window : windows) {
            if (!visit(window.handle) || !walk(window.children, visit)) {
                return false;
            }
        }
        return true;
    }

    // Looked up through a map, so that a desktop of tens of thousands of windows stays quick.
    FakeWindow* find(win16::HWND handle) const {
        if (byHandle_.empty()) {
            index(const_cast<std::vector<FakeWindow>&>(windows_));
        }
        const auto found = byHandle_.find(handle);
        return found == byHandle_.end() ? nullptr : found->second;
    }
    void index(std::vector<FakeWindow>& windows) const {
        for (FakeWindow& window : windows) {
            byHandle_.emplace(window.handle, &window);
            index(window.children);
        }
    }

    static void erase(std::vector<FakeWindow>& windows, win16::HWND handle) {
        std::erase_if(windows, [handle](const FakeWindow& w) { return w.handle == handle; });
        for (FakeWindow& window : windows) {
            erase(window.children, handle);
        }
    }

    std::vector<FakeWindow> windows_;
    mutable std::unordered_map<win16::HWND, FakeWindow*> byHandle_;
    std::map<win16::HWND, int> childWalks_;
    mutable int textQueries_ = 0;
};

} // namespace testing
