#pragma once

// The window tree as text, one entry per line: two spaces of indent per level below the
// top, the entry text, a tab, and the handle in decimal, in UTF-8.

#include "vcl/Outline.h"
#include "win16/Codepage.h"

#include <functional>
#include <string>
#include <string_view>

namespace winlist {

class WindowList;

// A title in the given code page as UTF-8 that cannot break the line format: a backslash
// is written \\, tab, newline and carriage return \t, \n and \r, every other control
// character (bytes 0x00-0x1F and 0x7F; in Windows-1252 the five bytes the code page leaves
// undefined, in UTF-8 the bytes of U+0080..U+009F and every byte of no valid sequence) \xNN
// in two upper-case hex digits, and a space at the start \x20, so that it does not read as
// indent.
std::string escapedEntryText(std::string_view text, win16::CodePage page);

// Every item of both trees, in tree order, whether its parent is expanded or not.
std::string treeListing(const vcl::Outline& entries, const vcl::Outline& handles);

// Find, then Children on every top-level entry, as a user pressing the buttons would.
// Returns the number of entries whose Children failed; each failure message is handed
// to `report`, and the walk goes on with the next entry.
int openEveryTopLevelEntry(WindowList& list, const std::function<void(const std::string&)>& report);

} // namespace winlist
