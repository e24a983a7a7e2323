/*
 * Opens an X display, finds its screen and root window, and turns the server's event stream into
 * callbacks. Events read here pass through handleEvent, which queues input while it is wanted,
 * tells changed_ about changes to the window tree and destroyed_ about windows that are gone. The
 * set of watched windows and the presence of changed_ together decide which events the server is
 * asked for. The note functions keep the round trip count and the lost flag, which takeLossNotice
 * reports a single time.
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
    // A name passed in wins; DISPLAY is read only when that name is empty.
    displayName_ =
        displayName.empty() && fromEnvironment != nullptr ? fromEnvironment : displayName;
    if (displayName_.empty()) {
        throw WindowSystemError("cannot open an X display: DISPLAY is not set");
    }
    int screen = 0;
    connection_ = xcb_connect(displayName_.c_str(), &screen);
    // xcb_connect returns an object even on failure, and it must still be released. The destructor
    // does not run when the constructor throws, so each failing path disconnects by itself.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw WindowSystemError("cannot open the X display \"" + displayName_ + "\"");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // With two screens, number 1 takes one step and leaves rem at 1, while number 2 takes two
    // steps and leaves rem at 0, which is refused below.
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
    // Frees the input events still queued, which belong to this object.
    wantInput(false);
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
    std::array<PendingAtom, wanted.size()> pending;
    // All requests go out before the first reply is read, so nine names cost about one round trip
    // instead of nine. The argument 1 means only if it exists: a name the server does not know
    // yields XCB_ATOM_NONE and is not created.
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
    if (!lost_ || lossTold_) {
        return false;
    }
    lossTold_ = true;
    return true;
}

namespace {

// Events read from the server per call beyond those queued already; the rest wait for the
// next call, which comes with the next request or pick poll.
constexpr int kEventsPerRead = 4096;
// Input events a pick has not taken yet; past this the oldest go.
constexpr std::size_t kInputKept = 256;

} // namespace

std::uint32_t XcbConnection::watchMask() const {
    return XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
           (changed_ ? std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE} : 0U);
}

void XcbConnection::watch(xcb_window_t window) {
    // A window already in the set sends no second request.
    if (window == XCB_WINDOW_NONE || !watched_.insert(window).second) {
        return;
    }
    const std::uint32_t mask = watchMask();
    // The request is unchecked, so a window that has already gone comes back as an error event,
    // which handleEvent takes as a destruction.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

void XcbConnection::followChanges(std::function<void()> changed) {
    const bool was = static_cast<bool>(changed_);
    changed_ = std::move(changed);
    // The mask depends only on whether a callback is set, so replacing one callback with another
    // needs no requests.
    if (was == static_cast<bool>(changed_)) {
        return;
    }
    // The windows watched already ask for property changes too, or no longer.
    const std::uint32_t mask = watchMask();
    // A new mask replaces this client's old one on the window, so the full mask is sent, not just
    // the property bit.
    for (const xcb_window_t window : watched_) {
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    }
    flush();
}

bool XcbConnection::changesTheTree(std::uint8_t type, const xcb_generic_event_t* event) {
    switch (type) {
    case XCB_CREATE_NOTIFY: {
        // A client's window is made on the root, then framed, then given WM_STATE by the
        // window manager: its properties are watched from the start.
        const auto* create = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        if (create->parent == root_) {
            watch(create->window);
        }
        return true;
    }
    case XCB_DESTROY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
        return true;
    case XCB_PROPERTY_NOTIFY: {
        const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
        return atom == XCB_ATOM_WM_NAME || atom == XCB_ATOM_WM_CLASS || atom == atoms_.netWmName ||
               atom == atoms_.wmState;
    }
    default:
        return false;
    }
}

// Takes ownership of the event: it is either queued for takeInput or freed here.
void XcbConnection::handleEvent(xcb_generic_event_t* event) {
    // The top bit marks an event sent by another client, so 0x93 and 0x13 both read as a
    // MapNotify.
    const std::uint8_t type = event->response_type & 0x7F;
    xcb_window_t destroyed = XCB_WINDOW_NONE;
    if (type == XCB_DESTROY_NOTIFY) {
        destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    } else if (type == 0) {
        // An error of a request without a reply: one of a watch means the window had gone.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        if (error->error_code == XCB_WINDOW && error->major_code == XCB_CHANGE_WINDOW_ATTRIBUTES) {
            destroyed = error->resource_id;
        }
    } else if (wantInput_ &&
               (type == XCB_BUTTON_PRESS || type == XCB_KEY_PRESS || type == XCB_MOTION_NOTIFY)) {
        if (input_.size() == kInputKept) {
            std::free(input_.front());
            input_.pop_front();
        }
        input_.push_back(event);
        return;
    }
    // Must come before the free, since it reads the event. The callbacks run afterwards and use
    // only copied values.
    const bool changed = changed_ && changesTheTree(type, event);
    std::free(event);
    if (changed) {
        changed_();
    }
    // Told for a window never watched too (a child the desktop has no handle for yet, told
    // through its parent): it may be given one before it would be watched.
    if (destroyed != XCB_WINDOW_NONE) {
        // Forgetting the id lets watch ask again when a new window takes it.
        watched_.erase(destroyed);
        if (destroyed_) {
            destroyed_(destroyed);
        }
    }
}

void XcbConnection::readQueuedEvents() {
    // Takes only events already read from the socket, so it does no reading of its own.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        handleEvent(event);
    }
}

void XcbConnection::readEvents() {
    readQueuedEvents();
    // The bound keeps a steady stream of events from holding the caller here; polling does not
    // block when none is waiting.
    for (int i = 0; i < kEventsPerRead; ++i) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (event == nullptr) {
            break;
        }
        handleEvent(event);
    }
}

void XcbConnection::wantInput(bool want) {
    wantInput_ = want;
    if (!want) {
        for (xcb_generic_event_t* event : input_) {
            std::free(event);
        }
        input_.clear();
    }
}

// The caller owns the returned event and must release it with std::free; null means none is
// queued.
xcb_generic_event_t* XcbConnection::takeInput() {
    if (input_.empty()) {
        return nullptr;
    }
    xcb_generic_event_t* event = input_.front();
    input_.pop_front();
    return event;
}

void XcbConnection::flush() const {
    xcb_flush(connection_);
}

void XcbConnection::noteWait(unsigned int sequence) {
    // Waiting for one reply covers everything sent before the wait. With lastSent_ at 9 and
    // answeredUpTo_ at 0, waiting for request 1 counts one trip and raises the mark to 9, so
    // waiting for 2 to 9 adds none.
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
    // An xcb connection in error never recovers, so lost_ is only ever set here, not cleared.
    if (xcb_connection_has_error(connection_) != 0) {
        lost_ = true;
    }
}

} // namespace win16::x11
