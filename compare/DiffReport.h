#pragma once

// A comparison of two desktops written out: one line per difference for people, or one JSON
// document for scripts. Both are UTF-8; window texts are escaped in the lines as the
// listing escapes them.

#include "compare/DesktopDiff.h"

#include <string>

namespace compare {

// "/Notepad[0]/Edit[0]": a '/', '[', ']' or backslash inside a class name is written with a
// backslash before it.
std::string pathText(const WindowPath& path);

// Classes first, then windows, one line each, and a line that counts them; nothing when
// the desktops are equal. For example:
//   changed class "Edit": style CS_DBLCLKS -> CS_DBLCLKS | CS_HREDRAW
//   removed /Dialog[0]/Button[1] "Cancel"
//   changed /Notepad[0] "letter.txt - Notepad": title "Untitled - Notepad" -> "letter.txt -
//   Notepad" moved /Dialog[0]/Static[0] -> /Dialog[0]/Panel[0]/Static[0] "Name:"
std::string diffText(const DesktopDiff& diff);

// {"old": FILE, "new": FILE, "equal": bool, "classes": [...], "windows": [...]}: each change
// an object with "change" ("added", "removed", "changed", "moved"), the window's "oldPath"
// and "newPath" (each where it has one), "title" and "below" (windows below it, for added,
// removed and moved ones), or the class's "name"; and "fields", a list of {"field", "old",
// "new"}.
std::string diffJson(const DesktopDiff& diff, const std::string& oldFile,
                     const std::string& newFile);

} // namespace compare
