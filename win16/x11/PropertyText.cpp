#include "win16/x11/PropertyText.h"

#include "win16/x11/PropertyDecoders.h"

namespace win16::x11 {

std::optional<std::string> textOfType(const Atoms& atoms, xcb_atom_t type, std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (type == XCB_ATOM_STRING || (type == atoms.cString && type != XCB_ATOM_NONE)) {
        return latin1ToUtf8(text);
    }
    if (type == atoms.utf8String && type != XCB_ATOM_NONE) {
        return std::string(text);
    }
    if (type == atoms.compoundText && type != XCB_ATOM_NONE) {
        return compoundTextToUtf8(text);
    }
    return std::nullopt;
}

std::string_view propertyValueBytes(const xcb_get_property_reply_t& reply) {
    // The reply is const only to us: libxcb's accessors take it mutable.
    auto& mutableReply = const_cast<xcb_get_property_reply_t&>(reply);
    const int length = xcb_get_property_value_length(&mutableReply);
    if (length <= 0) {
        return {};
    }
    return {static_cast<const char*>(xcb_get_property_value(&mutableReply)),
            static_cast<std::size_t>(length)};
}

std::string_view propertyBytes(const xcb_get_property_reply_t& reply) {
    return reply.format == 8 ? propertyValueBytes(reply) : std::string_view();
}

std::optional<std::string> propertyText(const Atoms& atoms, const xcb_get_property_reply_t* reply) {
    if (reply == nullptr) {
        return std::nullopt;
    }
    return textOfType(atoms, reply->type, untilNul(propertyBytes(*reply)));
}

std::optional<std::string> wmClassText(const Atoms& atoms, const xcb_get_property_reply_t* reply) {
    if (reply == nullptr) {
        return std::nullopt;
    }
    const auto part = wmClassPart(propertyBytes(*reply));
    if (!part) {
        return std::nullopt;
    }
    return textOfType(atoms, reply->type, *part);
}

} // namespace win16::x11
