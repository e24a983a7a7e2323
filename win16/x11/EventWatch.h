#pragma once

// The events of one X window, or of the whole desktop, on a connection of the watch's own:
// the event masks it selects are its connection's, which X keeps apart from every other
// client's, so the watched windows receive exactly what they did before. Input events of
// other clients (key presses, buttons) are not selected; X gives them to their own clients.
//
// One window: its structure (destroy, map, unmap, reparent, configure), its children's
// (create, destroy, map...), its properties, focus, pointer enter and leave, visibility. The
// whole desktop: the root's children as they come and go, and the structure, properties,
// focus and visibility of each top-level window, new ones as they are created.
//
// Events are read as they come and kept up to kKept waiting; beyond that they are counted,
// not kept. A property's new value is read when the event is taken, in one pipelined round
// for all the events taken at once (at most kValuesRead a round; the rest say so).

#include "win16/WindowEvents.h"
#include "win16/x11/XcbConnection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace win16::x11 {

class EventWatch : public win16::EventWatch {
public:
    static constexpr std::size_t kKept = 20000;
    static constexpr std::size_t kValuesRead = 512;

    // Watches `window` (none, or the root: the whole desktop) on the display of that name,
    // keeping at most `kept` events waiting. Raises WindowSystemError when the display cannot
    // be opened or the window does not exist.
    EventWatch(const std::string& displayName, std::optional<xcb_window_t> window,
               std::size_t kept = kKept);
    ~EventWatch() override;

    int descriptor() const override;
    std::vector<WindowEvent> take(std::size_t most) override;
    std::uint64_t dropped() const override { return dropped_; }
    bool ended() const override { return ended_; }
    std::string failure() const override { return failure_; }

    xcb_window_t watched() const { return watched_; }

private:
    struct Arrived {
        std::int64_t milliseconds = 0;
        std::vector<std::uint8_t> event; // the 32 bytes of the event as it came
    };

    void select(xcb_window_t window, bool wholeWindow);
    bool isCopy(std::uint8_t type, const xcb_generic_event_t* event) const;
    void readArrived();
    void noteLoss();
    std::vector<WindowEvent> decode(std::vector<Arrived> events);
    void nameAtoms(const std::vector<xcb_atom_t>& atoms);
    std::string atomName(xcb_atom_t atom) const;
    void learnTitles(const std::vector<xcb_window_t>& windows);
    std::string titleOf(xcb_window_t window) const;

    XcbConnection connection_;
    xcb_window_t watched_ = XCB_WINDOW_NONE;
    std::size_t kept_;
    bool wholeDesktop_ = false;
    std::chrono::steady_clock::time_point start_;
    std::deque<Arrived> waiting_;
    std::uint64_t dropped_ = 0;
    bool ended_ = false;
    std::string failure_;
    std::unordered_map<xcb_atom_t, std::string> atomNames_;
    std::unordered_map<xcb_window_t, std::string> titles_;
};

} // namespace win16::x11
