#pragma once

// A window system of top-level windows 1..count that holds no window: each text is made up
// from the handle when asked (the names of DesktopGenerator), so that the memory of a
// process walking it is the walker's own, as the window manager's is not the inspector's.

#include "win16/WindowSystem.h"

namespace bench {

class MadeUpDesktop : public win16::WindowSystem {
public:
    explicit MadeUpDesktop(int count) : count_(count) {}

    bool enumWindows(const Visitor& visit) override;
    bool enumChildWindows(win16::HWND parent, const Visitor& visit) override;
    std::string windowText(win16::HWND hwnd) const override;
    std::string className(win16::HWND hwnd) const override;
    win16::WORD classWord(win16::HWND hwnd, int index) const override;
    win16::WORD windowWord(win16::HWND hwnd, int offset) const override;
    std::string moduleFileName(win16::HINSTANCE module) const override;
    win16::HICON copyIcon(win16::HINSTANCE module, win16::HICON icon) override;
    bool destroyIcon(win16::HICON icon) override;
    win16::Picture iconImage(win16::HICON icon) const override;

private:
    bool isWindow(win16::HWND hwnd) const { return hwnd != 0 && hwnd <= count_; }

    int count_;
};

} // namespace bench
