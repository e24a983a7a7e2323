#pragma once

// A connection of the test's own to its X server, for changing its client's windows as a
// program changes its own (a title set, a window moved), and for asking what every client
// together selects on a window.

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace testing {

class XChanges {
public:
    explicit XChanges(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~XChanges() { xcb_disconnect(connection_); }
    XChanges(const XChanges&) = delete;
    XChanges& operator=(const XChanges&) = delete;

    bool ok() const { return xcb_connection_has_error(connection_) == 0; }
    xcb_window_t root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    // As programs of today set a title: _NET_WM_NAME, in UTF-8.
    void retitle(xcb_window_t window, const QByteArray& title) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                            atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()),
                            title.constData());
        sync();
    }
    void place(xcb_window_t window, int x, int y, int width, int height) {
        const std::uint32_t values[] = {
            static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        sync();
    }
    // The events every client together selects on the window, and this connection's own.
    std::uint32_t allEventMasks(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const std::uint32_t masks = reply != nullptr ? reply->all_event_masks : 0;
        std::free(reply);
        return masks;
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
};

} // namespace testing
