#include "win16/x11/X11Desktop.h"

#include "win16/x11/Requests.h"

#include <QCoreApplication>

#include <utility>

namespace win16::x11 {

namespace {

// A highlight shows the frame three times: on, off, on, off, on, off.
constexpr int kFlashSteps = 6;
constexpr int kFlashStepMs = 200;

} // namespace

X11Desktop::X11Desktop(const std::string& displayName, Notice notice)
    : X11Windows(displayName, std::move(notice)) {
    flashTimer_.setInterval(kFlashStepMs);
    QObject::connect(&flashTimer_, &QTimer::timeout, [this] { flashStep(); });
    if (QCoreApplication::instance() != nullptr) {
        events_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.raw()),
                                                    QSocketNotifier::Read);
        QObject::connect(events_.get(), &QSocketNotifier::activated, [this] {
            connection_.readEvents();
            connection_.noteLoss();
            if (connection_.lost()) {
                events_->setEnabled(false); // the loss is told by the next call
            }
        });
    }
}

X11Desktop::~X11Desktop() {
    // A pick still running lets go of the pointer while the connection is open.
    delete picker_.data();
}

void X11Desktop::pickWindow(PickDone done) {
    if (picker_) {
        throw WindowSystemError("a window is being picked already");
    }
    if (connection_.lost()) {
        reportLoss(); // told once; after that a pick ends at once, as every call answers
        QTimer::singleShot(0, [done = std::move(done)] { done({}); });
        return;
    }
    try {
        picker_ = new WindowPicker(
            connection_, [this](xcb_window_t window) { return placeInList(window); },
            std::move(done));
    } catch (const WindowSystemError&) {
        reportLoss(); // a server that went away is told as such, once
        throw;
    }
}

std::string X11Desktop::highlightWindow(HWND hwnd) {
    static const std::string kGone = "the window has gone";
    const auto window = liveWindow(hwnd);
    if (!window) {
        return kGone;
    }
    PendingAttributes attributes = askAttributes(connection_, *window);
    const auto rect = WindowPicker::rectangleOf(connection_, *window);
    const auto shown = attributes.take();
    reportLoss();
    if (!rect || !shown.reply || !stillNames(hwnd, *window)) {
        return kGone; // there is nothing on screen to show
    }
    if (shown.reply->map_state != XCB_MAP_STATE_VIEWABLE) {
        return "the window is not on screen: it is iconified or hidden, or inside a window "
               "that is";
    }
    if (!flash_) {
        flash_ = std::make_unique<ScreenFrame>(connection_);
    }
    flashed_ = *rect;
    flashStepsLeft_ = kFlashSteps;
    flash_->show(flashed_);
    flashTimer_.start();
    return {};
}

void X11Desktop::flashStep() {
    if (--flashStepsLeft_ <= 0 || !flash_) {
        flashTimer_.stop();
        flash_.reset(); // its windows go
        return;
    }
    if (flash_->shown()) {
        flash_->hide();
    } else {
        flash_->show(flashed_);
    }
}

} // namespace win16::x11
