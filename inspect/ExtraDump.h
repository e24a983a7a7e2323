#pragma once

// The dump of one window's extra bytes, built without widgets: which bytes are read, how
// many, and the text and hex lines the extra-data window shows.

#include "win16/win16.h"

#include <string>
#include <string_view>
#include <vector>

namespace inspect {

// The class's extra bytes, shared by every window of the class, or the window's own.
enum class ExtraKind { Class, Window };

// Only "Class", exactly as written, names the class extra bytes; any other text the window's.
ExtraKind extraKindOf(std::string_view extraType);

// "Class" or "Window", as the window shows it.
std::string extraKindName(ExtraKind kind);

// A dump holds at most this many bytes, two characters of text per word.
inline constexpr int kMaxExtraBytes = 128;

// The number of extra bytes, read afresh from the class of the window.
win16::WORD extraByteCount(win16::HWND handle, ExtraKind kind);

// Words 1..byteCount / 2, word i at byte offset 2 * (i - 1); an odd last byte is never
// read. A count above kMaxExtraBytes raises vcl::RangeError before any word is read.
std::vector<win16::WORD> readExtraWords(win16::HWND handle, ExtraKind kind, win16::WORD byteCount);

// Two characters per word, high byte first; every character below 32 becomes a space.
// Windows-1252 bytes.
std::string extraText(const std::vector<win16::WORD>& words);

// "As Text: " and the text of the words.
std::string textLine(const std::vector<win16::WORD>& words);

// "As Hex: " and "$XXXX " per word, every word however many there are.
std::string hexLine(const std::vector<win16::WORD>& words);

} // namespace inspect
