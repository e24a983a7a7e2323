/*
 * Creates a tree of X windows breadth first: each entry of the branching list is the number of
 * children for every window of the level before, starting from the root. The window requests go
 * out without waiting, and one round trip at the end confirms that the server has worked through
 * them.
 */
#include "BulkWindows.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace bench {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    // No reply, as after a connection error, becomes XCB_ATOM_NONE.
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

void setText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
             xcb_atom_t type, const std::string& text) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
}

} // namespace

std::vector<xcb_window_t> makeBulkWindows(xcb_connection_t* connection, xcb_window_t root,
                                          const std::vector<int>& branching) {
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    // The length is given because the text holds NULs: 4 + 1 + 10 + 1 = 16 bytes. Without it the
    // string would end after "bulk".
    const std::string wmClass("bulk\0BulkWindow\0", 16);
    std::vector<xcb_window_t> topLevel;
    std::vector<std::pair<xcb_window_t, std::string>> level{{root, "Window"}};
    for (const int count : branching) {
        std::vector<std::pair<xcb_window_t, std::string>> next;
        for (const auto& [parent, title] : level) {
            for (int i = 1; i <= count; ++i) {
                const xcb_window_t window = xcb_generate_id(connection);
                xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 20, 20, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
                // Under the root, "Window" becomes "Window 7"; under that one, "Window 7.2".
                const std::string name = title + (parent == root ? " " : ".") + std::to_string(i);
                setText(connection, window, netWmName, utf8, name);
                setText(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
                next.emplace_back(window, name);
                if (parent == root) {
                    topLevel.push_back(window);
                }
            }
        }
        level = std::move(next);
    }
    // The server handles a connection's requests in order, so this reply comes only after all the
    // windows above; waiting for it also flushes the request buffer.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return topLevel;
}

std::vector<int> parseBranching(const std::string& text) {
    std::vector<int> branching;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        // atoi turns a part that is not a number into 0, which makes no windows at that level or
        // below.
        branching.push_back(std::atoi(part.c_str()));
    }
    return branching;
}

} // namespace bench
