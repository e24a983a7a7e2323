#pragma once

// The requests the X11 desktop sends, each owned by the PendingReply it returns.

#include "win16/x11/PendingReply.h"
#include "win16/x11/XcbConnection.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace win16::x11 {

// WM_CLASS is read whole up to 16 KiB (in 32-bit units), so that a long instance part does
// not cut off the class after it; its class is then cut as titles are.
constexpr std::uint32_t kClassLength = 4096;

using PendingClientIds =
    PendingReply<xcb_res_query_client_ids_cookie_t, xcb_res_query_client_ids_reply_t,
                 xcb_res_query_client_ids_reply>;
using PendingResourceVersion =
    PendingReply<xcb_res_query_version_cookie_t, xcb_res_query_version_reply_t,
                 xcb_res_query_version_reply>;

using PendingGeometry =
    PendingReply<xcb_get_geometry_cookie_t, xcb_get_geometry_reply_t, xcb_get_geometry_reply>;
using PendingTranslation =
    PendingReply<xcb_translate_coordinates_cookie_t, xcb_translate_coordinates_reply_t,
                 xcb_translate_coordinates_reply>;
using PendingPropertyList = PendingReply<xcb_list_properties_cookie_t, xcb_list_properties_reply_t,
                                         xcb_list_properties_reply>;
using PendingAtomName =
    PendingReply<xcb_get_atom_name_cookie_t, xcb_get_atom_name_reply_t, xcb_get_atom_name_reply>;

// A property of any type, `length` 32-bit units of it. An atom no client made names a
// property no window has: nothing is sent and the answer is empty.
inline PendingProperty askProperty(XcbConnection& connection, xcb_window_t window,
                                   xcb_atom_t property, std::uint32_t length) {
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    return {connection, xcb_get_property(connection.raw(), 0, window, property,
                                         XCB_GET_PROPERTY_TYPE_ANY, 0, length)};
}

// The children of a window; the window is watched first, so that the destruction of every
// child the answer lists is told, however soon after it comes.
inline PendingTree askTree(XcbConnection& connection, xcb_window_t window) {
    connection.watch(window);
    return {connection, xcb_query_tree(connection.raw(), window)};
}

inline PendingAttributes askAttributes(XcbConnection& connection, xcb_window_t window) {
    return {connection, xcb_get_window_attributes(connection.raw(), window)};
}

inline PendingGeometry askGeometry(XcbConnection& connection, xcb_window_t window) {
    return {connection, xcb_get_geometry(connection.raw(), window)};
}

inline PendingPropertyList askPropertyList(XcbConnection& connection, xcb_window_t window) {
    return {connection, xcb_list_properties(connection.raw(), window)};
}

// The clients that made the windows, with the process number where the server knows it
// (X-Resource 1.2); nothing is sent when the server has no such extension.
inline PendingClientIds askClientProcess(XcbConnection& connection, xcb_window_t window,
                                         bool extension) {
    if (!extension) {
        return {};
    }
    xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return {connection, xcb_res_query_client_ids(connection.raw(), 1, &wanted)};
}

// The process number in the server's answer about a client; 0 where it gives none.
inline std::uint32_t processOfClient(const xcb_res_query_client_ids_reply_t* reply) {
    if (reply == nullptr) {
        return 0;
    }
    auto values =
        xcb_res_query_client_ids_ids_iterator(const_cast<xcb_res_query_client_ids_reply_t*>(reply));
    for (; values.rem > 0; xcb_res_client_id_value_next(&values)) {
        if ((values.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(values.data) >= 1) {
            return *xcb_res_client_id_value_value(values.data);
        }
    }
    return 0;
}

} // namespace win16::x11
