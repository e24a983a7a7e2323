/*
 * Picks and frames windows on the X display over one connection that the picker, the frame and the
 * queries share. A pick hands the clicked X window to clickOn, whose chain of ancestors goes to
 * the caller's `resolve`. A flash shows the frame at once and leaves the blinking to a timer, so
 * it needs a running Qt event loop. When the connection raises WindowSystemError, or X11 support
 * is not built in, open() gives null.
 */
#include "win16/wine/WineScreen.h"

#ifdef QUARROW_WINE_SCREEN

#include "win16/x11/PendingReply.h"
#include "win16/x11/Requests.h"
#include "win16/x11/ScreenFrame.h"
#include "win16/x11/WindowPicker.h"
#include "win16/x11/XcbConnection.h"

#include <QPointer>
#include <QTimer>

namespace win16 {

namespace {

// A highlight shows the frame three times, as on the X11 desktop.
constexpr int kFlashSteps = 6;
constexpr int kFlashStepMs = 200;
// Bounds the climb to the root, since every level costs a query to the X server.
constexpr int kDeepest = 64;

class XScreen final : public WineScreen {
public:
    XScreen() : connection_(std::string()) {
        flashTimer_.setInterval(kFlashStepMs);
        QObject::connect(&flashTimer_, &QTimer::timeout, [this] { flashStep(); });
    }
    // Runs before the members are destroyed, so the picker goes while connection_ still exists.
    ~XScreen() override { delete picker_.data(); }

    void pick(Resolve resolve, WindowSystem::PickDone done) override {
        // The QPointer turns null once the picker is deleted, which allows the next pick.
        if (picker_) {
            throw WindowSystemError("a window is being picked already");
        }
        picker_ = new x11::WindowPicker(
            connection_,
            [this, resolve = std::move(resolve)](xcb_window_t window) {
                return resolve(clickOn(window));
            },
            std::move(done));
    }

    void flash(const Rect& around) override {
        if (!frame_) {
            frame_ = std::make_unique<x11::ScreenFrame>(connection_);
        }
        // A call during a running flash moves the frame and restarts both count and timer.
        flashed_ = {around.x, around.y, around.width, around.height};
        stepsLeft_ = kFlashSteps;
        frame_->show(flashed_);
        flashTimer_.start();
    }

private:
    // The window clicked and its ancestors up to the root's child, and where the pointer is.
    Click clickOn(xcb_window_t window) {
        Click click;
        xcb_window_t at = window;
        for (int depth = 0; depth < kDeepest && at != XCB_WINDOW_NONE && at != connection_.root();
             ++depth) {
            click.xWindows.push_back(at);
            x11::PendingTree tree = x11::askTree(connection_, at);
            const auto answer = tree.take();
            // Without a reply the climb ends, keeping the windows found so far.
            at = answer.reply ? answer.reply->parent : xcb_window_t{XCB_WINDOW_NONE};
        }
        x11::PendingReply<xcb_query_pointer_cookie_t, xcb_query_pointer_reply_t,
                          xcb_query_pointer_reply>
            pointer(connection_, xcb_query_pointer(connection_.raw(), connection_.root()));
        if (const auto answer = pointer.take(); answer.reply) {
            click.x = answer.reply->root_x;
            click.y = answer.reply->root_y;
        }
        return click;
    }

    // From 6, the ticks hide at 5, 3 and 1 and show at 4 and 2; the sixth discards the frame.
    void flashStep() {
        if (--stepsLeft_ <= 0 || !frame_) {
            flashTimer_.stop();
            frame_.reset();
            return;
        }
        if (frame_->shown()) {
            frame_->hide();
        } else {
            frame_->show(flashed_);
        }
    }

    // Declared before frame_, and so destroyed after it.
    x11::XcbConnection connection_;
    QPointer<x11::WindowPicker> picker_;
    std::unique_ptr<x11::ScreenFrame> frame_;
    x11::ScreenRect flashed_;
    QTimer flashTimer_;
    int stepsLeft_ = 0;
};

} // namespace

std::unique_ptr<WineScreen> WineScreen::open() {
    try {
        return std::make_unique<XScreen>();
    } catch (const WindowSystemError&) {
        return nullptr;
    }
}

} // namespace win16

#else

namespace win16 {

std::unique_ptr<WineScreen> WineScreen::open() {
    return nullptr;
}

} // namespace win16

#endif
