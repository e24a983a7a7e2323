#pragma once

// What `--watch` prints: each event of a watch as one line, or as one JSON object a line,
// until the watched window is destroyed, the display goes, the output fails or the user
// stops it.

#include "win16/WindowEvents.h"
#include "winlist/BlockOutput.h"

#include <csignal>
#include <string>

namespace winlist {

// "  12.345 0x800017 "xterm here" configure x=10 y=20 width=484 height=316 ...": the time in
// seconds since the watch began, the window's native id and title, the event and its
// details; every text from the window escaped as the listing escapes it.
std::string eventLine(const win16::WindowEvent& event);
// The same line with the window's texts (its title, the values of the details) shown by
// `shown`, which takes and gives UTF-8: the event log makes its control characters visible
// marks ("<ESC>") as every window of the program does.
using ShownText = std::string (*)(std::string_view utf8);
std::string eventLine(const win16::WindowEvent& event, ShownText shown);

// {"ms": 12345, "window": "0x800017", "title": "xterm here", "event": "configure",
//  "details": {"x": "10", ...}}: the same as one JSON object on one line; control characters,
// C1 characters and the bidirectional controls are written as \uXXXX escapes.
std::string eventJson(const win16::WindowEvent& event);

struct WatchEnd {
    enum class Reason { Destroyed, Stopped, Lost, OutputFailed };
    Reason reason = Reason::Stopped;
    std::string message; // Lost: why
};

// Prints the watch's events as they come, until one of the ends above; `stop` is set from
// a signal handler (Ctrl+C). Events the watch could not keep are said in a line of their
// own ("... 120 events not kept: they came faster than they could be read").
WatchEnd printEvents(win16::EventWatch& watch, BlockOutput& out, bool json,
                     const volatile std::sig_atomic_t& stop);

} // namespace winlist
