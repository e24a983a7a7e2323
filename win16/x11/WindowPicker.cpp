#include "win16/x11/WindowPicker.h"

#include "win16/x11/NativeFactsReader.h"
#include "win16/x11/PendingReply.h"
#include "win16/x11/XcbReply.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace win16::x11 {

namespace {

constexpr std::uint16_t kCrossHairGlyph = 34; // in the X cursor font
constexpr std::uint32_t kEscapeKeysym = 0xFF1B;
constexpr int kPollMs = 15;

} // namespace

WindowPicker::WindowPicker(XcbConnection& connection, Resolve resolve, WindowSystem::PickDone done)
    : connection_(connection), resolve_(std::move(resolve)), done_(std::move(done)),
      frame_(connection) {
    grab();
    // The backend's connection is read by its walks too, so events are looked for on a
    // timer rather than on the socket, where a walk may have taken them already; the
    // connection reads them and keeps the pick's input for it.
    connect(&timer_, &QTimer::timeout, this, &WindowPicker::poll);
    timer_.start(kPollMs);
}

WindowPicker::~WindowPicker() {
    release();
}

void WindowPicker::grab() {
    xcb_connection_t* c = connection_.raw();
    const xcb_font_t font = xcb_generate_id(c);
    constexpr std::string_view kCursorFont = "cursor";
    xcb_open_font(c, font, static_cast<std::uint16_t>(kCursorFont.size()), kCursorFont.data());
    cursor_ = xcb_generate_id(c);
    xcb_create_glyph_cursor(c, cursor_, font, font, kCrossHairGlyph, kCrossHairGlyph + 1, 0, 0, 0,
                            0xFFFF, 0xFFFF, 0xFFFF);
    xcb_close_font(c, font);

    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    PendingReply<xcb_get_keyboard_mapping_cookie_t, xcb_get_keyboard_mapping_reply_t,
                 xcb_get_keyboard_mapping_reply>
        mapping(connection_, xcb_get_keyboard_mapping(c, setup->min_keycode, count));
    PendingReply<xcb_grab_pointer_cookie_t, xcb_grab_pointer_reply_t, xcb_grab_pointer_reply>
        pointer(connection_,
                xcb_grab_pointer(c, 0, connection_.root(),
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, cursor_,
                                 XCB_CURRENT_TIME));
    PendingReply<xcb_grab_keyboard_cookie_t, xcb_grab_keyboard_reply_t, xcb_grab_keyboard_reply>
        keyboard(connection_, xcb_grab_keyboard(c, 0, connection_.root(), XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    connection_.flush();
    const auto mappingAnswer = mapping.take();
    const auto pointerAnswer = pointer.take();
    const auto keyboardAnswer = keyboard.take();
    grabbed_ = true; // released below if either failed: an ungrab of nothing does no harm
    connection_.wantInput(true);
    if (!pointerAnswer.reply || pointerAnswer.reply->status != XCB_GRAB_STATUS_SUCCESS ||
        !keyboardAnswer.reply || keyboardAnswer.reply->status != XCB_GRAB_STATUS_SUCCESS) {
        release();
        throw WindowSystemError(connection_.lost()
                                    ? "the connection to the X display \"" +
                                          connection_.displayName() + "\" was lost"
                                    : "no window can be picked: another program holds the "
                                      "pointer or the keyboard");
    }
    if (mappingAnswer.reply) {
        const int perCode = mappingAnswer.reply->keysyms_per_keycode;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mappingAnswer.reply.get());
        const int total = xcb_get_keyboard_mapping_keysyms_length(mappingAnswer.reply.get());
        for (int i = 0; perCode > 0 && i < total; ++i) {
            if (keysyms[i] == kEscapeKeysym) {
                escapeKeys_.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i / perCode));
            }
        }
    }
}

void WindowPicker::release() {
    timer_.stop();
    if (frame_.shown()) {
        frame_.hide();
    }
    if (grabbed_) {
        grabbed_ = false;
        connection_.wantInput(false);
        xcb_ungrab_pointer(connection_.raw(), XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection_.raw(), XCB_CURRENT_TIME);
    }
    if (cursor_ != XCB_CURSOR_NONE) {
        xcb_free_cursor(connection_.raw(), cursor_);
        cursor_ = XCB_CURSOR_NONE;
    }
    connection_.flush();
}

std::optional<ScreenRect> WindowPicker::rectangleOf(XcbConnection& connection,
                                                    xcb_window_t window) {
    xcb_connection_t* c = connection.raw();
    // Geometry gives a position relative to the parent, so the place on the screen comes from
    // translating the window's own (0, 0) to the root.
    PendingReply<xcb_get_geometry_cookie_t, xcb_get_geometry_reply_t, xcb_get_geometry_reply>
        geometry(connection, xcb_get_geometry(c, window));
    PendingReply<xcb_translate_coordinates_cookie_t, xcb_translate_coordinates_reply_t,
                 xcb_translate_coordinates_reply>
        origin(connection, xcb_translate_coordinates(c, window, connection.root(), 0, 0));
    connection.flush();
    const auto size = geometry.take();
    const auto place = origin.take();
    if (!size.reply || !place.reply) {
        return std::nullopt;
    }
    // That origin lies inside the border, and the size leaves the border out. An origin of (10,
    // 10), size 100 x 50 and border 2 give 104 x 54 at (8, 8).
    const std::int32_t border = size.reply->border_width;
    return ScreenRect{place.reply->dst_x - border, place.reply->dst_y - border,
                      static_cast<std::uint32_t>(size.reply->width + 2 * border),
                      static_cast<std::uint32_t>(size.reply->height + 2 * border)};
}

// The deepest window under the pointer, going down from the root one child at a time.
xcb_window_t WindowPicker::deepestAt(bool skipFrame) {
    xcb_window_t window = connection_.root();
    // Each answer names the child to ask next, so every level costs a round trip. When a window
    // vanishes on the way or the limit is reached, the last window found stands.
    for (int depth = 0; depth < 64; ++depth) {
        PendingReply<xcb_query_pointer_cookie_t, xcb_query_pointer_reply_t, xcb_query_pointer_reply>
            pointer(connection_, xcb_query_pointer(connection_.raw(), window));
        const auto answer = pointer.take();
        if (!answer.reply || answer.reply->child == XCB_WINDOW_NONE) {
            break;
        }
        if (skipFrame && frame_.isPart(answer.reply->child)) {
            return XCB_WINDOW_NONE; // on the outline itself: just outside the window
        }
        window = answer.reply->child;
    }
    // Still at the root means the pointer is over no window, or the first query failed.
    return window == connection_.root() ? xcb_window_t{XCB_WINDOW_NONE} : window;
}

void WindowPicker::outline() {
    const xcb_window_t window = deepestAt(true);
    // Motion within the same window ends here, without asking for its rectangle again. Over the
    // bare root or the frame itself, the last outline stays.
    if (window == XCB_WINDOW_NONE || window == outlined_) {
        return;
    }
    outlined_ = window;
    if (const auto rect = rectangleOf(connection_, window)) {
        frame_.show(*rect);
    }
}

void WindowPicker::poll() {
    try {
        bool moved = false;
        connection_.readEvents();
        while (!finished_) {
            const XcbReply<xcb_generic_event_t> event(connection_.takeInput());
            if (!event) {
                break;
            }
            switch (event->response_type & 0x7F) {
            case XCB_MOTION_NOTIFY:
                moved = true; // the last place counts, found when the queue is empty
                break;
            case XCB_BUTTON_PRESS: {
                const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
                if (press->detail != 1) {
                    finish({}); // another button: cancelled
                    return;
                }
                frame_.hide();
                const xcb_window_t window = deepestAt(false);
                release();
                PickResult result;
                if (window != XCB_WINDOW_NONE) {
                    result.picked = resolve_(window);
                } else if (!connection_.lost()) {
                    // No window is under the pointer but the root, which the list does not hold.
                    result.error = "the click was on the desktop (the root window " +
                                   nativeIdText(connection_.root()) +
                                   "), not on a window: no window was picked";
                }
                finish(result);
                return;
            }
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
                if (std::find(escapeKeys_.begin(), escapeKeys_.end(), key->detail) !=
                    escapeKeys_.end()) {
                    finish({});
                    return;
                }
                break;
            }
            default:
                break;
            }
        }
        if (moved && !finished_) {
            outline();
        }
        // Reading events alone does not mark the connection lost: ask it, or a pick whose
        // server went away would wait for a click for ever.
        connection_.noteLoss();
        if (connection_.lost() && !finished_) {
            // Told once, as every other call tells it; said already, the pick just ends.
            finish({{},
                    connection_.takeLossNotice() ? "the connection to the X display \"" +
                                                       connection_.displayName() + "\" was lost"
                                                 : std::string()});
        }
    } catch (const std::exception& e) {
        finish({{}, e.what()});
    }
}

void WindowPicker::finish(PickResult result) {
    if (finished_) {
        return;
    }
    finished_ = true;
    // Before the callback, because another pick could not grab the pointer while this one holds
    // it.
    release();
    // The one told may start another pick, which replaces this picker: it goes afterwards.
    const WindowSystem::PickDone done = std::move(done_);
    // Deferred to the event loop because poll is still running on this object, which must
    // therefore have been made with new. The callback was moved to a local, so it survives even if
    // the call below destroys the picker.
    deleteLater();
    done(result);
}

} // namespace win16::x11
