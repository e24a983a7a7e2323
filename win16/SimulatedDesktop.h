#pragma once

// A WindowSystem that answers every call as the 16-bit window manager would, from an
// in-memory Desktop.

#include "win16/Desktop.h"
#include "win16/WindowSystem.h"

namespace win16 {

class SimulatedDesktop : public WindowSystem {
public:
    SimulatedDesktop() = default;
    explicit SimulatedDesktop(Desktop desktop);

    bool enumWindows(const Visitor& visit) override;
    bool enumChildWindows(HWND parent, const Visitor& visit) override;
    std::string windowText(HWND hwnd) const override;
    std::string className(HWND hwnd) const override;
    WORD classWord(HWND hwnd, int index) const override;
    WORD windowWord(HWND hwnd, int offset) const override;
    std::string moduleFileName(HINSTANCE module) const override;
    HICON copyIcon(HINSTANCE module, HICON icon) override;
    bool destroyIcon(HICON icon) override;
    QImage iconImage(HICON icon) const override;

private:
    Desktop desktop_;
};

} // namespace win16
