#pragma once

// The X11 desktop's own connection to an X server (never the one the program's windows are
// shown through), with the atoms it needs and a count of the round trips it has waited for.
//
// It is the one reader of its events (readEvents): the notices of windows destroyed, which
// the desktop learns from for every window it watches (watch), and the pointer and keyboard
// input of a pick, kept for the picker while it wants them. Events come in the order the
// server made them, before the replies of requests it handled after: once a reply is read,
// the notices of every window destroyed before the server answered are queued, and reading
// the queue (readQueuedEvents) is enough to know whether the window a reply is about is the
// one that was asked of. While the desktop is followed (followChanges) it also tells of every
// change the window tree shows: a window made, destroyed, mapped, unmapped or reparented, a
// title or a window manager's state set, and selects the new children of the root as they
// are made.
//
// A round trip is counted when a reply is waited for whose request was sent after the
// requests of the last counted wait: requests sent together and then read cost one, however
// many there are. That is the figure a pipelined walk keeps small.

#include "win16/WindowSystem.h"
#include "win16/x11/Atoms.h"

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>

namespace win16::x11 {

class XcbConnection {
public:
    // Opens the display of that name (empty: the one DISPLAY names). Raises WindowSystemError
    // naming the display when it cannot be opened.
    explicit XcbConnection(const std::string& displayName);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* raw() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const xcb_screen_t* screen() const { return screen_; }
    const Atoms& atoms() const { return atoms_; }
    // The name the display was opened by, as DISPLAY gives it when none was asked for.
    const std::string& displayName() const { return displayName_; }

    // True once the server has gone: every later reply is empty.
    bool lost() const { return lost_; }
    // True the first time after the server went, and never again: the loss is told once.
    bool takeLossNotice();

    std::uint64_t roundTrips() const { return roundTrips_; }

    // Asks the server to tell this connection when the window is destroyed, or one of its
    // children is (StructureNotify and SubstructureNotify, selected on this connection only:
    // no other client sees a difference). Sent once a window; a window destroyed and
    // watched again (its id taken by a new one) is asked again.
    void watch(xcb_window_t window);
    // Told of every window destroyed that a watch covers (a watched one, or a child of one),
    // and of a window that was gone already when it was to be watched.
    void onDestroyed(std::function<void(xcb_window_t)> destroyed) {
        destroyed_ = std::move(destroyed);
    }
    // While `changed` is set, every watch also asks for PropertyNotify (the watched windows
    // already and those to come), a child made on the root is watched at once, and `changed`
    // is called for each event that may change what a walk finds (made, destroyed, mapped,
    // unmapped, reparented; WM_NAME, _NET_WM_NAME, WM_CLASS or WM_STATE set). It is called
    // from inside readEvents, so it only notes the change. Empty: no longer.
    void followChanges(std::function<void()> changed);

    // Reads the events libxcb has queued, then at most a bound more from the server, so that a
    // client flooding the server with windows cannot hold the program here.
    void readEvents();
    // Reads only the events already queued: all that came before the replies read so far.
    void readQueuedEvents();

    // While a pick wants them, the pointer and key events read are kept for it (at most a
    // bound: older motion is dropped first); otherwise they are dropped.
    void wantInput(bool want);
    // The next input event kept, or null.
    xcb_generic_event_t* takeInput();

    // Sends what is buffered, so that the server works while the replies are awaited.
    void flush() const;

    // Bookkeeping of PendingReply.
    void noteSent(unsigned int sequence) { lastSent_ = sequence; }
    void noteWait(unsigned int sequence);
    void noteLoss();
    // A call that waits inside libxcb (an extension's first look-up).
    void noteBlockingCall();

private:
    void internAtoms();
    void handleEvent(xcb_generic_event_t* event);
    std::uint32_t watchMask() const;
    // Whether an event changes what a walk of the desktop finds; watches a new child of the
    // root meanwhile.
    bool changesTheTree(std::uint8_t type, const xcb_generic_event_t* event);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    const xcb_screen_t* screen_ = nullptr;
    Atoms atoms_;
    std::string displayName_;
    bool lost_ = false;
    bool lossTold_ = false;
    std::uint64_t roundTrips_ = 0;
    unsigned int lastSent_ = 0;
    unsigned int answeredUpTo_ = 0; // requests up to here were out when the last wait began
    std::unordered_set<xcb_window_t> watched_;
    std::function<void(xcb_window_t)> destroyed_;
    std::function<void()> changed_;
    bool wantInput_ = false;
    std::deque<xcb_generic_event_t*> input_; // owned: freed when taken, dropped or at the end
};

} // namespace win16::x11
