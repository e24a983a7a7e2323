#pragma once

// Windows-1252, the code page of every text the window system hands out.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// Every byte has a character; the five bytes the code page leaves undefined map to the
// control characters of the same value, as Windows maps them.
QString cp1252ToUnicode(std::string_view bytes);

// Empty when a character has no place in the code page.
std::optional<std::string> unicodeToCp1252(const QString& text);

// The upper-case form of a Windows-1252 text, as the window manager compares class names:
// ASCII and the accented letters of the code page, byte for byte.
std::string cp1252ToUpper(std::string_view bytes);

} // namespace win16
