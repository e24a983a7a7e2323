#pragma once

// The live X11 desktop of a program with an event loop (Qt's): the windows as X11Windows
// reads them, and besides the events read while the program waits (so that a followed
// desktop tells its changes at once), a window picked on the screen and a window shown
// there by a flashing frame.

#include "win16/x11/ScreenFrame.h"
#include "win16/x11/WindowPicker.h"
#include "win16/x11/X11Windows.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <string>

namespace win16::x11 {

class X11Desktop : public X11Windows {
public:
    // Opens the display (empty: the one DISPLAY names); raises WindowSystemError naming it
    // when it cannot be opened.
    explicit X11Desktop(const std::string& displayName, Notice notice = {});
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Its windows are on the X server's screen: they can be picked there and highlighted.
    ScreenCapabilities screenCapabilities() const override { return {true, true, true}; }
    void pickWindow(PickDone done) override;
    std::string highlightWindow(HWND hwnd) override;

private:
    void flashStep();

    std::unique_ptr<QSocketNotifier> events_; // reads the events while the program waits
    QPointer<WindowPicker> picker_;
    std::unique_ptr<ScreenFrame> flash_;
    QTimer flashTimer_;
    ScreenRect flashed_;
    int flashStepsLeft_ = 0;
};

} // namespace win16::x11
