#pragma once

// The texts of window properties in each of the encodings the ICCCM allows, as UTF-8.

#include "win16/x11/Atoms.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <string_view>

namespace win16::x11 {

// A text of the property type `type` as UTF-8: UTF8_STRING as it is, STRING and C_STRING as
// Latin-1, COMPOUND_TEXT decoded; empty for an empty text or one of another type.
std::optional<std::string> textOfType(const Atoms& atoms, xcb_atom_t type, std::string_view text);

// The bytes of a property's value, whatever its format.
std::string_view propertyValueBytes(const xcb_get_property_reply_t& reply);

// The bytes of an 8-bit property; empty for any other.
std::string_view propertyBytes(const xcb_get_property_reply_t& reply);

// The text up to its first NUL: UTF8_STRING as it is, STRING and C_STRING as Latin-1,
// COMPOUND_TEXT decoded. Empty for a missing property, one of another type or format, and
// an empty text.
std::optional<std::string> propertyText(const Atoms& atoms, const xcb_get_property_reply_t* reply);

// The class part of a WM_CLASS property, decoded as propertyText decodes.
std::optional<std::string> wmClassText(const Atoms& atoms, const xcb_get_property_reply_t* reply);

} // namespace win16::x11
