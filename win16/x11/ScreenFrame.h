#pragma once

// A frame drawn on the screen of an X server around a rectangle: four thin override-redirect
// windows of the program's own, so that nothing of the window it surrounds is touched and no
// window manager takes them in. Its colour shows on light and dark backgrounds alike.

#include "win16/x11/XcbConnection.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace win16::x11 {

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class ScreenFrame {
public:
    static constexpr std::uint32_t kThickness = 3;

    explicit ScreenFrame(XcbConnection& connection);
    ~ScreenFrame();
    ScreenFrame(const ScreenFrame&) = delete;
    ScreenFrame& operator=(const ScreenFrame&) = delete;

    // Puts the frame around the rectangle (outside it), above every other window.
    void show(const ScreenRect& around);
    void hide();
    bool shown() const { return shown_; }
    bool isPart(xcb_window_t window) const;

private:
    XcbConnection& connection_;
    std::array<xcb_window_t, 4> sides_{};
    bool shown_ = false;
};

} // namespace win16::x11
