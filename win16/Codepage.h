#pragma once

// The code pages a window system hands its texts out in: Windows-1252 (the simulated desktop
// and snapshots, as the 16-bit window manager did) or UTF-8 (the live desktops), as QString
// at the widget boundary. What needs no Qt is in win16/CodePageBytes.h.

#include "win16/CodePageBytes.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// A text of the given code page as Unicode; a byte that is not part of a valid UTF-8
// sequence becomes U+FFFD.
QString toUnicode(std::string_view bytes, CodePage page);

// Empty when a character has no place in the code page.
std::optional<std::string> fromUnicode(const QString& text, CodePage page);

// Every byte has a character; the five bytes the code page leaves undefined map to the
// control characters of the same value, as Windows maps them.
QString cp1252ToUnicode(std::string_view bytes);

// Empty when a character has no place in the code page.
std::optional<std::string> unicodeToCp1252(const QString& text);

} // namespace win16
