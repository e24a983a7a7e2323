/*
 * Opens the connection to an X server, finds the root window of the chosen screen and looks up the
 * atoms that property reads need. It also counts round trips and remembers whether the server has
 * been lost. The loss is latched by noteLoss and handed out through takeLossNotice, which
 * X11Desktop::reportLoss turns into an exception.
 */
#include "win16/x11/XcbConnection.h"

#include "win16/x11/PendingReply.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace win16::x11 {

XcbConnection::XcbConnection(const std::string& displayName) {
    const char* const fromEnvironment = std::getenv("DISPLAY");
    displayName_ =
        displayName.empty() && fromEnvironment != nullptr ? fromEnvironment : displayName;
    if (displayName_.empty()) {
        throw WindowSystemError("cannot open an X display: DISPLAY is not set");
    }
    int screen = 0;
    connection_ = xcb_connect(displayName_.c_str(), &screen);
    if (xcb_connection_has_error(connection_) != 0) {
        // xcb_connect returns an object even on failure, and the destructor does not run when a
        // constructor throws, so it is released here.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw WindowSystemError("cannot open the X display \"" + displayName_ + "\"");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // A display of ":0.1" gives screen 1, so the iterator steps once; rem reaches 0 when the
    // number is past the last screen.
    for (int i = 0; i < screen && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw WindowSystemError("the X display \"" + displayName_ + "\" has no screen " +
                                std::to_string(screen));
    }
    screen_ = screens.data;
    root_ = screen_->root;
    internAtoms();
}

XcbConnection::~XcbConnection() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void XcbConnection::internAtoms() {
    const std::array<std::pair<std::string_view, xcb_atom_t*>, 9> wanted{{
        {"WM_STATE", &atoms_.wmState},
        {"_NET_WM_NAME", &atoms_.netWmName},
        {"UTF8_STRING", &atoms_.utf8String},
        {"COMPOUND_TEXT", &atoms_.compoundText},
        {"C_STRING", &atoms_.cString},
        {"WM_PROTOCOLS", &atoms_.wmProtocols},
        {"WM_DELETE_WINDOW", &atoms_.wmDeleteWindow},
        {"_NET_WM_PID", &atoms_.netWmPid},
        {"_NET_WM_ICON", &atoms_.netWmIcon},
    }};
    // All requests go out before the first reply is awaited, so nine atoms need not cost nine
    // round trips.
    std::array<PendingAtom, wanted.size()> pending;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const std::string_view name = wanted[i].first;
        pending[i] = PendingAtom(
            *this,
            xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(name.size()), name.data()));
    }
    flush();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (const auto answer = pending[i].take(); answer.reply) {
            *wanted[i].second = answer.reply->atom;
        }
    }
}

bool XcbConnection::takeLossNotice() {
    // True once per connection, since lossTold_ is not reset here.
    if (!lost_ || lossTold_) {
        return false;
    }
    lossTold_ = true;
    return true;
}

void XcbConnection::flush() const {
    xcb_flush(connection_);
}

void XcbConnection::noteWait(unsigned int sequence) {
    // With answeredUpTo_ at 0 and lastSent_ at 9, waiting for 1 counts a trip, and waits for 2 to
    // 9 then count none.
    if (sequence > answeredUpTo_) {
        ++roundTrips_;
        answeredUpTo_ = lastSent_;
    }
}

void XcbConnection::noteBlockingCall() {
    ++roundTrips_;
    answeredUpTo_ = lastSent_;
    noteLoss();
}

void XcbConnection::noteLoss() {
    if (xcb_connection_has_error(connection_) != 0) {
        lost_ = true;
    }
}

} // namespace win16::x11
