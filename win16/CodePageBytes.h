#pragma once

// The code pages of window texts on bytes alone, without Qt, so that the snapshot format
// (and the agent, which writes it) can use them: what a byte of Windows-1252 is, how UTF-8
// sequences are told apart, and the upper case that class names are compared in.
// win16/Codepage.h adds the conversions to and from QString on top.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace win16 {

enum class CodePage { Windows1252, Utf8 };

// The length of the UTF-8 sequence starting at `pos`, or 0 when the byte there does not start
// a valid, complete sequence (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos);

// The length of the longest start of the text, at most `capacity` bytes, that does not end
// inside a character: a cut there never splits one.
std::size_t wholeCharacterPrefix(std::string_view bytes, std::size_t capacity, CodePage page);

// The character of one Windows-1252 byte; the five bytes the code page leaves undefined map
// to the control characters of the same value, as Windows maps them.
char16_t cp1252Character(unsigned char byte);

// A text of the given code page as UTF-8; a byte that is not part of a valid UTF-8 sequence
// becomes U+FFFD.
std::string utf8Text(std::string_view bytes, CodePage page);

// A valid UTF-8 text in Windows-1252; empty when a character has no place in the code page,
// and then `foreign` (when given) is the first such character.
std::optional<std::string> utf8ToCp1252(std::string_view utf8, char32_t* foreign = nullptr);

// The upper-case form of a Windows-1252 text, as the window manager compares class names:
// ASCII and the accented letters of the code page, byte for byte.
std::string cp1252ToUpper(std::string_view bytes);

// The same for a text of either code page; in UTF-8 each character takes its simple
// upper-case form, as the window manager of the wide calls compares class names (a byte of
// no valid sequence becomes U+FFFD).
std::string upperCase(std::string_view bytes, CodePage page);

} // namespace win16
