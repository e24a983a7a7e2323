/*
 * Picks an accessible object by a click and flashes a frame around one, both over a single X
 * connection opened when the screen object is made. A pick hands two callbacks to a window picker,
 * one to find the object and one to report the result. A flash is driven by a repeating timer that
 * counts steps down until the frame is removed, so it needs a running Qt event loop.
 */
#include "win16/atspi/AtspiScreen.h"

#include "win16/x11/PendingReply.h"
#include "win16/x11/ScreenFrame.h"
#include "win16/x11/WindowPicker.h"
#include "win16/x11/XcbConnection.h"

#include <cstdlib>
#include <string_view>

namespace win16::atspi {

namespace {

// A highlight shows the frame three times: on, off, on, off, on, off.
constexpr int kFlashSteps = 6;
constexpr int kFlashStepMs = 200;

// A variable set to an empty text counts as unset.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool waylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return set("WAYLAND_DISPLAY") || (type != nullptr && std::string_view(type) == "wayland");
}

} // namespace

AtspiScreen::AtspiScreen() : connection_(std::make_unique<x11::XcbConnection>(std::string())) {
    flashTimer_.setInterval(kFlashStepMs);
    QObject::connect(&flashTimer_, &QTimer::timeout, [this] { flashStep(); });
}

AtspiScreen::~AtspiScreen() {
    delete picker_; // lets go of the pointer while the connection is open
}

ScreenCapabilities AtspiScreen::capabilities() {
    if (waylandSession()) {
        return {true, false, false,
                "on Wayland an object's place on the screen is known only to the compositor"};
    }
    if (!set("DISPLAY")) {
        return {false, false, false, "there is no X display (DISPLAY) to pick or highlight on"};
    }
    return {true, true, true};
}

void AtspiScreen::pick(ObjectAt objectAt, WindowSystem::PickDone done) {
    // One pick at a time: picker_ stays set until the finished callback clears it.
    if (picker_ != nullptr) {
        throw WindowSystemError("an object is being picked already");
    }
    x11::XcbConnection& connection = *connection_;
    // The window the click was on says nothing of the object: the pointer's place does.
    auto resolve = [&connection, objectAt = std::move(objectAt)](xcb_window_t) {
        x11::PendingReply<xcb_query_pointer_cookie_t, xcb_query_pointer_reply_t,
                          xcb_query_pointer_reply>
            pointer(connection, xcb_query_pointer(connection.raw(), connection.root()));
        const auto answer = pointer.take();
        if (!answer.reply) {
            return PickedWindow{};
        }
        return objectAt(answer.reply->root_x, answer.reply->root_y);
    };
    auto finished = [this, done = std::move(done)](const PickResult& result) {
        picker_ = nullptr; // it deletes itself once it has called this
        // Called after picker_ is cleared, so that `done` may start the next pick.
        done(result);
    };
    picker_ = new x11::WindowPicker(connection, std::move(resolve), std::move(finished));
}

void AtspiScreen::flash(const ScreenBox& box) {
    if (!frame_) {
        frame_ = std::make_unique<x11::ScreenFrame>(*connection_);
    }
    // A call during a flash replaces the box and starts the count over.
    flashed_ = box;
    flashStepsLeft_ = kFlashSteps;
    flashTimer_.start();
    // The first frame shows at once, not after the first interval.
    flashStep();
}

void AtspiScreen::flashStep() {
    // From 6, the counts 5, 3 and 1 show the frame and 4, 2 and 0 hide it; the seventh call
    // reaches -1 and ends the flash.
    if (--flashStepsLeft_ < 0 || !frame_) {
        flashTimer_.stop();
        frame_.reset(); // its windows go
        return;
    }
    if (flashStepsLeft_ % 2 == 1) {
        frame_->show({flashed_.x, flashed_.y, static_cast<std::uint32_t>(flashed_.width),
                      static_cast<std::uint32_t>(flashed_.height)});
    } else {
        frame_->hide();
    }
}

} // namespace win16::atspi
