#pragma once

// The questions the agent puts to the window manager. Each only reads: no message is sent
// to an inspected window, and none is changed, moved or activated. A window that has gone
// away, or a handle that never named one, reads as zeros and empty texts.

#include "agent/protocol/Protocol.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace agent {

// The top-level windows (parent 0), or every descendant of the parent, depth first.
WalkReply walkWindows(std::uint64_t parent);

WindowReply describeWindow(std::uint64_t window);

// The files of processes and of their modules, read once for the windows of one request.
struct ProcessFiles {
    std::map<std::uint32_t, std::string> executables;
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::string> modules;
};

// The window as the window manager knows it: geometry, state, styles, links, process.
WindowFacts windowFacts(std::uint64_t window, ProcessFiles& files);

// What the agent runs on, for Quarrow's messages: "Wine 8.0" or "Windows 10.0.19045".
std::string systemName();

} // namespace agent
