// The least a program must do to print what `quarrow --x11 --list` prints of a desktop
// without a window manager, whose windows are all titled: the root's children, topmost
// first, each as its _NET_WM_NAME, a tab, a handle counted from 1 and a tab, its window id in
// hex; its descendants below it, two spaces in. One connection, XCB alone, and every request
// of a level sent before a reply of it is read. The X11 benchmark compares the two
// listings byte for byte before it races them.
//
//   bench_minimal_list DISPLAY

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Listed {
    xcb_window_t window;
    int depth; // 0: a top-level window
    std::string title;
};

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The children of a tree reply, topmost first.
std::vector<xcb_window_t> childrenOf(xcb_query_tree_reply_t* tree) {
    if (tree == nullptr) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> windows(children, children + xcb_query_tree_children_length(tree));
    std::reverse(windows.begin(), windows.end());
    std::free(tree);
    return windows;
}

} // namespace

int main(int argc, char** argv) {
    xcb_connection_t* connection = xcb_connect(argc > 1 ? argv[1] : nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("bench_minimal_list: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netWmName = atomNamed(connection, "_NET_WM_NAME");

    // A level at a time: every window's title and children asked together, then read.
    std::vector<Listed> listed;
    std::vector<std::size_t> level; // the indexes in `listed` of the windows asked about
    for (const xcb_window_t window :
         childrenOf(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr))) {
        listed.push_back({window, 0, {}});
        level.push_back(listed.size() - 1);
    }
    std::vector<std::vector<std::size_t>> below(listed.size());
    while (!level.empty()) {
        std::vector<xcb_get_property_cookie_t> titles;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const std::size_t i : level) {
            titles.push_back(xcb_get_property(connection, 0, listed[i].window, netWmName,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 32));
            trees.push_back(xcb_query_tree(connection, listed[i].window));
        }
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k < level.size(); ++k) {
            const std::size_t i = level[k];
            if (xcb_get_property_reply_t* title =
                    xcb_get_property_reply(connection, titles[k], nullptr)) {
                listed[i].title.assign(
                    static_cast<const char*>(xcb_get_property_value(title)),
                    static_cast<std::size_t>(xcb_get_property_value_length(title)));
                std::free(title);
            }
            for (const xcb_window_t child :
                 childrenOf(xcb_query_tree_reply(connection, trees[k], nullptr))) {
                listed.push_back({child, listed[i].depth + 1, {}});
                below.emplace_back();
                below[i].push_back(listed.size() - 1);
                next.push_back(listed.size() - 1);
            }
        }
        level = std::move(next);
    }

    // Each top-level window, then every window below it, as the listing orders them.
    std::string out;
    int handle = 0;
    const auto line = [&](std::size_t i, const char* indent) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "\t%d\t0x%x\n", ++handle, listed[i].window);
        out.append(indent).append(listed[i].title).append(tail);
    };
    for (std::size_t top = 0; top < listed.size() && listed[top].depth == 0; ++top) {
        line(top, "");
        std::vector<std::size_t> stack(below[top].rbegin(), below[top].rend());
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            line(i, "  ");
            stack.insert(stack.end(), below[i].rbegin(), below[i].rend());
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    xcb_disconnect(connection);
    return 0;
}
