#pragma once

// The code pages a window system hands its texts out in: Windows-1252 (the simulated desktop
// and snapshots, as the 16-bit window manager did) or UTF-8 (the live desktops).

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace win16 {

enum class CodePage { Windows1252, Utf8 };

// A text of the given code page as Unicode; a byte that is not part of a valid UTF-8
// sequence becomes U+FFFD.
QString toUnicode(std::string_view bytes, CodePage page);

// Empty when a character has no place in the code page.
std::optional<std::string> fromUnicode(const QString& text, CodePage page);

// The length of the longest start of the text, at most `capacity` bytes, that does not end
// inside a character: a cut there never splits one.
std::size_t wholeCharacterPrefix(std::string_view bytes, std::size_t capacity, CodePage page);

// The length of the UTF-8 sequence starting at `pos`, or 0 when the byte there does not start
// a valid, complete sequence (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos);

// Every byte has a character; the five bytes the code page leaves undefined map to the
// control characters of the same value, as Windows maps them.
QString cp1252ToUnicode(std::string_view bytes);

// Empty when a character has no place in the code page.
std::optional<std::string> unicodeToCp1252(const QString& text);

// The upper-case form of a Windows-1252 text, as the window manager compares class names:
// ASCII and the accented letters of the code page, byte for byte.
std::string cp1252ToUpper(std::string_view bytes);

// The same for a text of either code page; in UTF-8 each character takes its simple
// upper-case form, as the window manager of the wide calls compares class names.
std::string upperCase(std::string_view bytes, CodePage page);

} // namespace win16
