#pragma once

// Picking a window on the screen of an X server, as the X.org tools do when they ask you to
// click one: the pointer, grabbed on the root window, becomes a cross-hair; the window under
// it is outlined while it moves; a click with the first button picks the deepest window
// there, Esc or another button cancels. The grab is released however the pick ends, on an
// error and when the picker is destroyed early too.

#include "win16/WindowSystem.h"
#include "win16/x11/ScreenFrame.h"
#include "win16/x11/XcbConnection.h"

#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

namespace win16::x11 {

class WindowPicker : public QObject {
    Q_OBJECT

public:
    // Where the window picked sits in the window list.
    using Resolve = std::function<PickedWindow(xcb_window_t window)>;

    // Grabs the pointer and the keyboard; raises WindowSystemError when another program
    // holds them. `done` is called once, from the event loop, after the grab is released.
    WindowPicker(XcbConnection& connection, Resolve resolve, WindowSystem::PickDone done);
    ~WindowPicker() override;

    // The absolute rectangle of a window, borders included; empty when it is gone.
    static std::optional<ScreenRect> rectangleOf(XcbConnection& connection, xcb_window_t window);

private:
    void grab();
    void release();
    void poll();
    void outline();
    xcb_window_t deepestAt(bool skipFrame);
    void finish(PickResult result);

    XcbConnection& connection_;
    Resolve resolve_;
    WindowSystem::PickDone done_;
    ScreenFrame frame_;
    QTimer timer_;
    std::vector<xcb_keycode_t> escapeKeys_;
    xcb_cursor_t cursor_ = XCB_CURSOR_NONE;
    xcb_window_t outlined_ = XCB_WINDOW_NONE;
    bool grabbed_ = false;
    bool finished_ = false;
};

} // namespace win16::x11
