#pragma once

// What windows do, as their own system reports it: a window created, mapped, moved, renamed,
// destroyed. A live backend hands out a watch of one window or of the whole desktop; the
// event log and `--watch` read it. Watching only listens: it never changes what the watched
// windows receive.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace win16 {

struct WindowEvent {
    // Milliseconds since the watch began.
    std::int64_t milliseconds = 0;
    // The window the event is about, by its native id, and its title as last known (UTF-8).
    std::string window;
    std::string title;
    // The event, one lower-case word ("create", "destroy", "map", "unmap", "reparent",
    // "configure", "property", "focus-in", "focus-out", "enter", "leave", "visibility").
    std::string kind;
    // Its details, in the order shown: names as the system's tools name them ("x", "y",
    // "width", "atom", "state", "value"), values as text.
    std::vector<std::pair<std::string, std::string>> details;
};

class EventWatch {
public:
    virtual ~EventWatch() = default;

    // A descriptor that becomes readable when events may be waiting, for an event loop to
    // wait on; -1 when the watch has none.
    virtual int descriptor() const = 0;

    // The events that came since the last call, oldest first, at most `most` of them. Events
    // beyond what the watch keeps waiting (a window that sends events forever) are counted in
    // `dropped()`, never lost without a count.
    virtual std::vector<WindowEvent> take(std::size_t most) = 0;

    // Events that came while too many were waiting, and were not kept.
    virtual std::uint64_t dropped() const = 0;

    // True once the watched window has been destroyed: no event will follow.
    virtual bool ended() const = 0;

    // Non-empty once the watch cannot go on (the display went away): why.
    virtual std::string failure() const = 0;
};

} // namespace win16
