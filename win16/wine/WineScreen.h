#pragma once

// The X display Wine draws its windows on, for picking and framing them there: each
// top-level Windows window is an X window of Wine's (the agent tells which), so a pick is
// the X desktop's picker, and a highlight its screen frame around the window's rectangle.
// Without X11 (built without it, or no display to open) there is no screen to offer.

#include "win16/WindowSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace win16 {

class WineScreen {
public:
    // Where a pick's click landed: the X windows from the one under the pointer up to a child
    // of the root, and the pointer's place on the screen.
    struct Click {
        std::vector<std::uint64_t> xWindows;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    using Resolve = std::function<PickedWindow(const Click&)>;

    struct Rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // Null when there is no X display to open (DISPLAY unset or refused) or the program was
    // built without X11.
    static std::unique_ptr<WineScreen> open();

    virtual ~WineScreen() = default;
    // As WindowSystem::pickWindow; `resolve` places the click in the window list.
    virtual void pick(Resolve resolve, WindowSystem::PickDone done) = 0;
    // Flashes a frame around the rectangle, as the X11 desktop does.
    virtual void flash(const Rect& around) = 0;
};

} // namespace win16
