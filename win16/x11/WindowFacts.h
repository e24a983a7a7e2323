#pragma once

// What the walks have learned of the windows of one X server, by window id.

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace win16::x11 {

struct WindowFacts {
    bool gone = false;                                 // the server said BadWindow
    std::optional<std::string> title;                  // "" once known to have none
    std::optional<std::string> className;              // WM_CLASS's class, or the window class
    std::optional<std::vector<xcb_window_t>> children; // topmost first
};

using FactBook = std::unordered_map<xcb_window_t, WindowFacts>;

} // namespace win16::x11
