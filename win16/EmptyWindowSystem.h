#pragma once

// The window system of a process that installed none: a desktop without windows, modules
// or icons. Every query gets what the window manager gives for an unknown handle.

#include "win16/WindowSystem.h"

namespace win16 {

class EmptyWindowSystem : public WindowSystem {
public:
    bool enumWindows(const Visitor& visit) override;
    bool enumChildWindows(HWND parent, const Visitor& visit) override;
    std::string windowText(HWND hwnd) const override;
    std::string className(HWND hwnd) const override;
    WORD classWord(HWND hwnd, int index) const override;
    WORD windowWord(HWND hwnd, int offset) const override;
    std::string moduleFileName(HINSTANCE module) const override;
    HICON copyIcon(HINSTANCE module, HICON icon) override;
    bool destroyIcon(HICON icon) override;
    Picture iconImage(HICON icon) const override;
};

} // namespace win16
