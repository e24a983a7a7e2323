#pragma once

// A request sent and its reply not yet read. The reply is taken once; a request whose reply
// is never taken (a walk cut short by an exception, a window found gone) is discarded when
// its owner goes, so that libxcb never keeps an answer nobody reads.

#include "win16/x11/XcbConnection.h"
#include "win16/x11/XcbReply.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <utility>

namespace win16::x11 {

template <typename Cookie, typename Reply,
          Reply* (*Fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**)>
class PendingReply {
public:
    struct Answer {
        XcbReply<Reply> reply;      // null on an error or a lost connection
        std::uint8_t errorCode = 0; // the X error, 0 for none
    };

    PendingReply() = default; // nothing asked: the answer is empty
    PendingReply(XcbConnection& connection, Cookie cookie)
        : connection_(&connection), cookie_(cookie) {
        connection.noteSent(cookie.sequence);
    }
    PendingReply(PendingReply&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)), cookie_(other.cookie_) {}
    PendingReply& operator=(PendingReply&& other) noexcept {
        if (this != &other) {
            discard();
            connection_ = std::exchange(other.connection_, nullptr);
            cookie_ = other.cookie_;
        }
        return *this;
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { discard(); }

    // True while a request is out whose reply has not been taken.
    bool asked() const { return connection_ != nullptr; }

    // Waits for the reply (all requests sent before it go out first).
    Answer take() {
        Answer answer;
        if (connection_ == nullptr) {
            return answer;
        }
        XcbConnection& connection = *std::exchange(connection_, nullptr);
        connection.noteWait(cookie_.sequence);
        xcb_generic_error_t* error = nullptr;
        answer.reply.reset(Fetch(connection.raw(), cookie_, &error));
        const XcbReply<xcb_generic_error_t> owned(error);
        if (owned) {
            answer.errorCode = owned->error_code;
        } else if (!answer.reply) {
            connection.noteLoss();
        }
        return answer;
    }

private:
    void discard() noexcept {
        if (connection_ != nullptr) {
            xcb_discard_reply(connection_->raw(), cookie_.sequence);
            connection_ = nullptr;
        }
    }

    XcbConnection* connection_ = nullptr;
    Cookie cookie_{};
};

using PendingTree =
    PendingReply<xcb_query_tree_cookie_t, xcb_query_tree_reply_t, xcb_query_tree_reply>;
using PendingProperty =
    PendingReply<xcb_get_property_cookie_t, xcb_get_property_reply_t, xcb_get_property_reply>;
using PendingAttributes =
    PendingReply<xcb_get_window_attributes_cookie_t, xcb_get_window_attributes_reply_t,
                 xcb_get_window_attributes_reply>;
using PendingAtom =
    PendingReply<xcb_intern_atom_cookie_t, xcb_intern_atom_reply_t, xcb_intern_atom_reply>;

} // namespace win16::x11
