#pragma once

// Texts made safe to print: one line of text that a terminal shows as it stands, whatever
// bytes the text held. The listing escapes every entry text this way, and every message
// that repeats a text from a file repeats it this way, cut to a readable length.

#include "win16/CodePageBytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// A text in the given code page as UTF-8 that cannot break a line nor disguise itself: a
// backslash is written \\, tab, newline and carriage return \t, \n and \r, every other
// control character (bytes 0x00-0x1F and 0x7F; in Windows-1252 the five bytes the code page
// leaves undefined, in UTF-8 the bytes of U+0080..U+009F and every byte of no valid
// sequence) \xNN in two upper-case hex digits, the bidirectional controls (U+202A..U+202E,
// U+2066..U+2069) \uNNNN, and a space at the start \x20, so that it does not read as indent.
void appendEscapedText(std::string& out, std::string_view text, CodePage page);
std::string escapedText(std::string_view text, CodePage page);

// The bidirectional control (U+202A..U+202E, U+2066..U+2069) whose UTF-8 starts at `at`.
std::optional<char32_t> bidiControlAt(std::string_view utf8, std::size_t at);

// A line for a terminal made of the program's own words and texts from outside (a file
// name, an option, a variable of the environment): every raw control character, byte of no
// valid UTF-8 sequence and bidirectional control escaped as above, the rest (a backslash
// too, so that a text escaped already stays as it is) unchanged. What the program writes
// to standard error goes through it.
std::string terminalText(std::string_view utf8);

// JSON as a JSON writer makes it, with the C1 controls and the bidirectional controls
// inside its strings written \uNNNN too: they can only be inside strings.
void escapeJsonControls(std::string& json);

// How many bytes of a text a message repeats; a longer text is cut there, at the end of a
// whole character, and marked with kCutMark.
inline constexpr std::size_t kMessageTextBytes = 64;
inline constexpr std::string_view kCutMark = "[...]";

// A UTF-8 text from a file as a message repeats it: escaped, and cut when it is long.
std::string messageText(std::string_view utf8);

// The same in double quotes, a double quote inside written \".
std::string quotedMessageText(std::string_view utf8);

} // namespace win16
