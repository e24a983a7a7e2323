#pragma once

// The atoms the X11 desktop reads properties by. Those that the core protocol does not
// predefine are looked up once, all in one batch, and never created: an atom that no client
// has made names a property no window has, and stays XCB_ATOM_NONE.

#include <xcb/xcb.h>

namespace win16::x11 {

struct Atoms {
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t compoundText = XCB_ATOM_NONE;
    xcb_atom_t cString = XCB_ATOM_NONE;
    xcb_atom_t wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    xcb_atom_t netWmIcon = XCB_ATOM_NONE;
};

} // namespace win16::x11
