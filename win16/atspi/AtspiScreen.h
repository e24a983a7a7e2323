#pragma once

// The X screen the accessible objects of an X11 session are shown on, for picking and
// highlighting them by their screen extents: a connection of its own to the X display, the
// X11 desktop's pointer grab (WindowPicker) and frame (ScreenFrame). A Wayland session has no
// screen coordinates that Quarrow can see, and none of this is offered there.

#include "win16/WindowSystem.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace win16::x11 {
class ScreenFrame;
class WindowPicker;
class XcbConnection;
} // namespace win16::x11

namespace win16::atspi {

// A rectangle on the screen, in pixels.
struct ScreenBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

class AtspiScreen {
public:
    // Where the object under a point sits in the window list.
    using ObjectAt = std::function<PickedWindow(int x, int y)>;

    // Opens the display DISPLAY names; raises WindowSystemError when it cannot.
    AtspiScreen();
    ~AtspiScreen();
    AtspiScreen(const AtspiScreen&) = delete;
    AtspiScreen& operator=(const AtspiScreen&) = delete;

    // What the session offers: picking and framing on X11, neither on Wayland (and why).
    static ScreenCapabilities capabilities();

    // A pick on screen: the pointer grabbed as the X11 desktop grabs it; a click picks the
    // object `objectAt` finds under the pointer.
    void pick(ObjectAt objectAt, WindowSystem::PickDone done);
    // Flashes a frame around the box, three times.
    void flash(const ScreenBox& box);

private:
    void flashStep();

    std::unique_ptr<x11::XcbConnection> connection_;
    x11::WindowPicker* picker_ = nullptr; // owned by the Qt object tree until it finishes
    std::unique_ptr<x11::ScreenFrame> frame_;
    QTimer flashTimer_;
    ScreenBox flashed_;
    int flashStepsLeft_ = 0;
};

} // namespace win16::atspi
