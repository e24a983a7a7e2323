#pragma once

// The window tree as text, one entry per line: two spaces of indent per level below the
// top, the entry text, a tab, and the handle in decimal, in UTF-8; on a desktop with native
// ids (the live ones), a tab and the native id after it.

#include "vcl/Outline.h"
#include "win16/CodePageBytes.h"

#include <functional>
#include <string>
#include <string_view>

namespace winlist {

class BlockOutput;
class WindowList;

// A title in the given code page as one line of UTF-8 (win16::escapedText).
std::string escapedEntryText(std::string_view text, win16::CodePage page);

// One entry as a line of the listing, without indent or newline: the escaped entry text,
// a tab and the handle text, then a tab and the window's native id where it has one.
std::string entryLine(const vcl::Outline& entries, const vcl::Outline& handles,
                      vcl::Outline::Index index);

// Every item of both trees, in tree order, whether its parent is expanded or not.
std::string treeListing(const vcl::Outline& entries, const vcl::Outline& handles);

// How `listDesktop` lists.
struct ListingOptions {
    // The real nesting, two spaces more a level, instead of every descendant at one level
    // below its top-level window, as Children lists them.
    bool tree = false;
    // One JSON document instead of lines: {"windows": [...]}, each window an object with
    // "text", "handle", "native_id", "facts" (appendFactsJson) and "children", nested as the
    // lines would be.
    bool json = false;
    // The native id as a third column, where the desktop has native ids; off only for the
    // benchmark that weighs what the column costs.
    bool nativeIds = true;
};

// The lines Find and then Children on every top-level entry would give, for the whole
// desktop: read from the window system as the two commands read it (every top-level
// window first, then the children of each in turn), with no tree in between and so with
// no limit on the number of rows. Each title is whole (listedLineText), where an entry of
// the tree cuts it to 127 bytes. Stops early only once `out` has failed.
void listDesktop(BlockOutput& out, const ListingOptions& options = {});

// Find, then Children on every top-level entry, as a user pressing the buttons would.
// Returns the number of entries whose Children failed; each failure message is handed
// to `report`, and the walk goes on with the next entry.
int openEveryTopLevelEntry(WindowList& list, const std::function<void(const std::string&)>& report);

} // namespace winlist
