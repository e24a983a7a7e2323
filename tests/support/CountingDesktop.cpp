/*
 * Turns plain test plans into simulated desktops, and puts tallies, logs and failures in front of
 * the simulated answers. A plan is walked twice, once to gather its classes and once to copy its
 * window tree; the constructor and addChild both rely on these walks. The overrides that count or
 * log do so before they hand the call to SimulatedDesktop, so a call that throws or stops early
 * has still been noted. The tallies are not reset, so a test that watches one step compares the
 * values before and after it.
 */
#include "support/CountingDesktop.h"

#include "win16/Codepage.h"

#include <set>

namespace testing {

namespace {

win16::Window windowOf(const TestWindow& plan) {
    win16::Window window;
    window.handle = plan.handle;
    window.className = plan.className;
    window.title = plan.title;
    for (const TestWindow& child : plan.children) {
        window.children.push_back(windowOf(child));
    }
    return window;
}

// Plans named "Edit" and then "EDIT" yield one class called "Edit", because the set holds
// upper-cased names; the second window keeps its own spelling. Only the name is filled in, the
// other class fields stay at their defaults.
void addClassesOf(const TestWindow& plan, std::set<std::string>& seen,
                  std::vector<win16::WindowClass>& classes) {
    if (seen.insert(win16::cp1252ToUpper(plan.className)).second) {
        win16::WindowClass windowClass;
        windowClass.name = plan.className;
        classes.push_back(std::move(windowClass));
    }
    for (const TestWindow& child : plan.children) {
        addClassesOf(child, seen, classes);
    }
}

} // namespace

win16::Desktop desktopOf(const std::vector<TestWindow>& windows) {
    win16::Desktop desktop;
    // One set serves all the plans, so a name used under two top-level windows still gives a
    // single class.
    std::set<std::string> seen;
    for (const TestWindow& plan : windows) {
        addClassesOf(plan, seen, desktop.classes);
        desktop.windows.push_back(windowOf(plan));
    }
    return desktop;
}

win16::Desktop desktopWithExtraBytes(win16::HWND hwnd, const ExtraBytes& extra) {
    const auto bytesOf = [](const QByteArray& bytes) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    win16::Desktop desktop;
    win16::WindowClass windowClass;
    windowClass.name = "Extra";
    // Counts and bytes are copied as given and need not agree: a count of 4 with 2 bytes lets a
    // test read past the stored end.
    windowClass.clsExtra = extra.clsExtra;
    windowClass.wndExtra = extra.wndExtra;
    windowClass.clsExtraBytes = bytesOf(extra.clsBytes);
    desktop.classes.push_back(std::move(windowClass));
    win16::Window window;
    window.handle = hwnd;
    window.className = "Extra";
    window.wndExtraBytes = bytesOf(extra.wndBytes);
    desktop.windows.push_back(std::move(window));
    return desktop;
}

CountingDesktop::CountingDesktop(win16::Desktop desktop) : SimulatedDesktop(std::move(desktop)) {}

CountingDesktop::CountingDesktop(const std::vector<TestWindow>& windows)
    : SimulatedDesktop(desktopOf(windows)) {}

int CountingDesktop::childWalks(win16::HWND parent) const {
    const auto found = childWalks_.find(parent);
    return found == childWalks_.end() ? 0 : found->second;
}

void CountingDesktop::addChild(win16::HWND parent, const TestWindow& child) {
    // A name registered already keeps its class, which the window then takes.
    for (win16::WindowClass& windowClass : desktopOf({child}).classes) {
        // Moving out is allowed: the loop's range keeps the temporary desktop alive until the last
        // class is registered.
        registerClass(std::move(windowClass));
    }
    createWindow(parent, windowOf(child));
}

bool CountingDesktop::enumWindows(const Visitor& visit) {
    if (handleZero_ && !visit(0)) {
        return false;
    }
    return SimulatedDesktop::enumWindows(visit);
}

bool CountingDesktop::enumChildWindows(win16::HWND parent, const Visitor& visit) {
    ++childWalks_[parent];
    return SimulatedDesktop::enumChildWindows(parent, visit);
}

std::string CountingDesktop::windowText(win16::HWND hwnd) const {
    ++textQueries_;
    return SimulatedDesktop::windowText(hwnd);
}

std::string CountingDesktop::className(win16::HWND hwnd) const {
    ++textQueries_;
    return SimulatedDesktop::className(hwnd);
}

win16::WORD CountingDesktop::classWord(win16::HWND hwnd, int index) const {
    wordReads_ << QStringLiteral("GetClassWord %1").arg(index);
    // Tested after logging, so the read that fails is in wordReads() too. While no index is set,
    // the comparison is false for every index.
    if (failingIndex_ == index) {
        throw win16::WindowSystemError("The window system stopped answering");
    }
    return SimulatedDesktop::classWord(hwnd, index);
}

win16::WORD CountingDesktop::windowWord(win16::HWND hwnd, int offset) const {
    wordReads_ << QStringLiteral("GetWindowWord %1").arg(offset);
    return SimulatedDesktop::windowWord(hwnd, offset);
}

win16::Picture CountingDesktop::iconImage(win16::HICON icon) const {
    return iconPictures_ ? SimulatedDesktop::iconImage(icon) : win16::Picture();
}

} // namespace testing
