#pragma once

// The X11 desktop's own connection to an X server (never the one the program's windows are
// shown through), with the atoms it needs and a count of the round trips it has waited for.
//
// A round trip is counted when a reply is waited for whose request was sent after the
// requests of the last counted wait: requests sent together and then read cost one, however
// many there are. That is the figure a pipelined walk keeps small.

#include "win16/WindowSystem.h"
#include "win16/x11/Atoms.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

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
};

} // namespace win16::x11
