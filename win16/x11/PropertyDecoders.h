#pragma once

// Decoders for the values of the window properties the X11 desktop reads. A client can set
// any bytes under any property, so each decoder takes the value as it came and never reads
// past its end; what cannot be decoded becomes U+FFFD (a text) or nothing (a class, an icon).
// Every text comes out as UTF-8.

#include "win16/Picture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace win16::x11 {

// A text up to its first NUL: the window manager's texts end there.
std::string_view untilNul(std::string_view bytes);

// ISO Latin-1 (the STRING type) as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

// Compound text (ISO 2022 as the ICCCM uses it) as UTF-8: ASCII and Latin-1, the sets it
// starts with, the other ISO 8859 parts, the Chinese, Japanese and Korean double-byte sets
// (GB 2312, JIS X 0208, KS C 5601) and UTF-8 segments (ESC % G ... ESC % @); characters of
// any other set, and extended segments, become U+FFFD.
std::string compoundTextToUtf8(std::string_view bytes);

// The class part of a WM_CLASS value (instance NUL class NUL), still in the value's encoding;
// empty when there is none or it is empty. A missing last NUL is tolerated.
std::optional<std::string_view> wmClassPart(std::string_view value);

// The picture of a _NET_WM_ICON value (width, height, then width x height ARGB pixels,
// repeated for each size): the size nearest 32 x 32, scaled to 32 x 32. Empty when the value
// is malformed: no size, a zero side, pixels past the end of the value, or a tail too short
// to be a size.
std::optional<Picture> netWmIconImage(std::span<const std::uint32_t> value);

// A picture as a class icon: 32 x 32, scaled within the square keeping its shape, centred.
Picture squareIcon(const Picture& picture);

} // namespace win16::x11
