#pragma once

// The texts a window is listed by: its entry text (title, or class name for an untitled
// window), its handle text, and the tests that decide whether a window is listed at all.

#include "win16/win16.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace winlist {

// Which walk a window is reported by; each hides its own untitled system windows.
enum class Walk { TopLevel, Child };

// Every non-zero handle names a window; zero names none.
bool isListedHandle(win16::HWND hwnd);

// The title, or "{ ClassName: " + class name + " }" for a window with an empty title.
std::string entryText(win16::HWND hwnd);

// Room for any entry text: a title of at most 127 characters, or "{ ClassName: " + a class
// name of at most 127 + " }". A walk builds every text in one, so that listing thousands
// of windows allocates nothing per window.
using EntryTextBuffer = std::array<char, 144>;

// The entry text, built in `buffer`, or nothing for an untitled system window that the
// walk hides: class names containing "#32" (both walks) or "#42" (top-level walk). A
// titled window is always listed, whatever its title holds.
std::optional<std::string_view> listedEntryText(win16::HWND hwnd, Walk walk,
                                                EntryTextBuffer& buffer);

// The same text as the listing (`--list`) prints it: a title whole, as the desktop holds it,
// not cut by the 128-byte buffer of the tree's entries; the class-name text, and which
// windows are hidden, as above. Read from the texts the walk has already read.
std::optional<std::string> listedLineText(win16::HWND hwnd, Walk walk);

// The handle in decimal, without sign, leading zeros or spaces, built in `buffer`.
using HandleTextBuffer = std::array<char, 5>; // 65535
std::string_view handleText(win16::HWND hwnd, HandleTextBuffer& buffer);

// Reads a handle text back: ConvertError for a text that is no integer, RangeError for a
// value outside 0..65535.
win16::HWND handleFromText(std::string_view text);

} // namespace winlist
