/*
 * Outlines a rectangle with four plain windows, which the constructor creates unmapped and the
 * destructor destroys. In between, showing only moves, raises and maps them, and hiding unmaps
 * them, so the same ids serve throughout. Each of these steps ends in a flush, since xcb merely
 * queues requests. The connection is held by reference and must outlive the frame.
 */
#include "win16/x11/ScreenFrame.h"

#include "win16/x11/PendingReply.h"

#include <algorithm>

namespace win16::x11 {

namespace {

// Magenta between light and dark: it stands out on white, black and the greys between.
constexpr std::uint16_t kRed = 0xE000;
constexpr std::uint16_t kGreen = 0x2000;
constexpr std::uint16_t kBlue = 0x9000;

// X refuses a window with a zero side. A rectangle of height 0 would give the left and right sides
// 6 - 6 = 0, which becomes 1 here.
std::uint16_t clampedSide(std::int64_t length) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(length, 1, 0x7FFF));
}

// Positions are signed 16-bit in the protocol: 40000 is held at 32767 instead of wrapping to
// -25536.
std::int16_t clampedPlace(std::int64_t place) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(place, -0x8000, 0x7FFF));
}

} // namespace

ScreenFrame::ScreenFrame(XcbConnection& connection) : connection_(connection) {
    xcb_connection_t* c = connection_.raw();
    const xcb_screen_t* screen = connection_.screen();
    PendingReply<xcb_alloc_color_cookie_t, xcb_alloc_color_reply_t, xcb_alloc_color_reply> colour(
        connection_, xcb_alloc_color(c, screen->default_colormap, kRed, kGreen, kBlue));
    const auto answer = colour.take();
    // Without a colour cell the frame is still usable, in the screen's black.
    const std::uint32_t pixel = answer.reply ? answer.reply->pixel : screen->black_pixel;
    // The values in the order of their mask bits: background pixel, override-redirect.
    const std::array<std::uint32_t, 2> values{pixel, 1};
    for (xcb_window_t& side : sides_) {
        side = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, side, connection_.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values.data());
    }
    connection_.flush();
}

ScreenFrame::~ScreenFrame() {
    for (const xcb_window_t side : sides_) {
        xcb_destroy_window(connection_.raw(), side);
    }
    connection_.flush();
}

bool ScreenFrame::isPart(xcb_window_t window) const {
    return std::find(sides_.begin(), sides_.end(), window) != sides_.end();
}

void ScreenFrame::show(const ScreenRect& around) {
    const std::int64_t t = kThickness;
    // 64-bit sums, because a 32-bit width near its limit would wrap when the thickness is added.
    const std::int64_t left = std::int64_t{around.x} - t;
    const std::int64_t top = std::int64_t{around.y} - t;
    // For 200 x 80 at (100, 50), the outer box is 206 x 86 at (97, 47): the bottom side lies at y
    // 130, the right one at x 300, both just past the rectangle. The upright sides are 80 high, so
    // the corners belong to the top and bottom.
    const std::int64_t outerWidth = std::int64_t{around.width} + 2 * t;
    const std::int64_t outerHeight = std::int64_t{around.height} + 2 * t;
    // Top, bottom, left, right: x, y, width, height.
    const std::array<std::array<std::int64_t, 4>, 4> places{{
        {left, top, outerWidth, t},
        {left, top + outerHeight - t, outerWidth, t},
        {left, top + t, t, outerHeight - 2 * t},
        {left + outerWidth - t, top + t, t, outerHeight - 2 * t},
    }};
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        const auto& [x, y, width, height] = places[i];
        // The server reads these in the order of the mask bits, whatever order the mask is written
        // in.
        const std::array<std::uint32_t, 5> values{static_cast<std::uint32_t>(clampedPlace(x)),
                                                  static_cast<std::uint32_t>(clampedPlace(y)),
                                                  clampedSide(width), clampedSide(height),
                                                  XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection_.raw(), sides_[i],
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                             values.data());
        // Mapped after it is placed, so it does not flash at its old position. Mapping a mapped
        // window does nothing, so show can also move a visible frame.
        xcb_map_window(connection_.raw(), sides_[i]);
    }
    connection_.flush();
    shown_ = true;
}

void ScreenFrame::hide() {
    for (const xcb_window_t side : sides_) {
        xcb_unmap_window(connection_.raw(), side);
    }
    connection_.flush();
    shown_ = false;
}

} // namespace win16::x11
