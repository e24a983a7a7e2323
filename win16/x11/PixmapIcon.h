#pragma once

// The picture of an icon that a client gives as pixmaps (WM_HINTS' icon pixmap and mask),
// as older clients do (xterm, xclock, xlogo) where newer ones set _NET_WM_ICON. The pixmaps
// are the client's, read with GetImage and never changed.

#include "win16/x11/XcbConnection.h"

#include "win16/Picture.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace win16::x11 {

// The icon pixmap and mask WM_HINTS names, as its 32-bit values hold them.
struct HintIcon {
    xcb_pixmap_t pixmap = XCB_PIXMAP_NONE;
    xcb_pixmap_t mask = XCB_PIXMAP_NONE; // none: every pixel shows
};

// The icon WM_HINTS names; nothing when it names none or is too short to say.
std::optional<HintIcon> hintIcon(std::span<const std::uint32_t> hints);

// The pixmaps as a 32 x 32 picture (scaled, keeping their shape): a bitmap (depth 1) black on
// white, a pixmap of the screen's depth in its colours; transparent where the mask is 0.
// Nothing for pixmaps that have gone, are larger than 512 pixels a side, differ in size from
// their mask, or are of a depth or pixel layout this does not read.
std::optional<Picture> pixmapIcon(XcbConnection& connection, const HintIcon& icon);
// The same for many icons at once, in two pipelined rounds (the sizes, then the pixels).
std::vector<std::optional<Picture>> pixmapIcons(XcbConnection& connection,
                                                std::span<const HintIcon> icons);

} // namespace win16::x11
