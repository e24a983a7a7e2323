#pragma once

// A window property as xprop shows it: its name, its type and its value decoded by type
// (texts quoted, atoms by name, cardinals and integers in decimal, ids in hex, the hints of
// WM_HINTS, WM_NORMAL_HINTS and WM_STATE in words), one line each. A client can set any bytes
// under any name and type, so a value is read only as far as it goes: a value too short for
// its type says "malformed: ..." instead, and a long one is shown bounded, with its length.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

namespace win16::x11 {

// A property as GetProperty returned it: the part read and how many bytes were left.
struct RawProperty {
    std::string_view type; // the type's atom name ("STRING"); empty for an unnamed atom
    std::uint8_t format = 0;
    std::string_view bytes; // the part read, `format` bits a value
    std::uint32_t bytesAfter = 0;
};

// The value as text, or why there is none.
struct PropertyShown {
    std::string value;
    std::string missing;
};

// The most a value shows: texts are cut after this many bytes, lists after this many items.
inline constexpr std::size_t kShownTextBytes = 4096;
inline constexpr std::size_t kShownItems = 256;

// A text cut after kShownTextBytes at the end of a character, marked "[...]" when it was.
std::string boundedText(std::string text);

// The atom names a property's value holds (an ATOM list), to be looked up before it is shown.
std::vector<xcb_atom_t> atomsInValue(const RawProperty& property);

// The value of the property `name`; `atomName` names the atoms of an ATOM list (empty when
// unknown).
PropertyShown showProperty(std::string_view name, const RawProperty& property,
                           const std::function<std::string(xcb_atom_t)>& atomName);

} // namespace win16::x11
