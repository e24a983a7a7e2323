#pragma once

// Many windows on an X server, titled and classed as a desktop's are, made through a
// connection the caller owns (they live as long as it does): for the benchmarks and the tests'
// X client.

#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace bench {

// `branching[0]` top-level windows, each with `branching[1]` children, each of those with
// `branching[2]`, and so on. Titles are "Window 7", "Window 7.2", "Window 7.2.1"...
// (_NET_WM_NAME), the class "BulkWindow" (WM_CLASS). Returns the top-level windows, in the
// order made (bottom-most first), once the server has made them all.
std::vector<xcb_window_t> makeBulkWindows(xcb_connection_t* connection, xcb_window_t root,
                                          const std::vector<int>& branching);

// "1000,2,1" as {1000, 2, 1}.
std::vector<int> parseBranching(const std::string& text);

} // namespace bench
