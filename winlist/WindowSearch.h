#pragma once

// Searching the window list: the next window, in tree order after the selected entry and
// round to it again, whose title or class name contains a text or whose handle or native id
// it is. The windows below a top-level entry that has not been opened are searched too, as
// its child walk would list them; the entry is opened when one of them is the match.

#include "win16/win16.h"
#include "winlist/WindowList.h"

#include <QString>

namespace winlist {

// What is searched for. Titles and class names contain it without regard to case; a
// handle or a native id typed in full (in decimal, or in hexadecimal after "0x", any case)
// matches that one window only, never a window whose number merely contains it. The
// native id is looked up once, as the query is made.
class WindowQuery {
public:
    explicit WindowQuery(const QString& text);

    bool empty() const { return text_.isEmpty(); }
    bool matches(win16::HWND hwnd) const;

private:
    QString text_;
    win16::HWND handle_ = 0;     // the handle the text names in full; 0 for none
    win16::HWND byNativeId_ = 0; // the window whose native id it is; 0 for none
};

// Selects the next window that matches, opening its top-level entry if needs be (an empty
// tree is filled by Find first). False, with nothing changed but that Find, when no window
// matches. Children's errors are raised as Children raises them.
bool searchNext(WindowList& list, const WindowQuery& query);

// Selects the entry of a window picked on screen, held by the top-level window `topLevel`
// (the same handle for a top-level window): Find first on an empty tree, and again when the
// top-level window is not listed; its entry opened with Children when the window is below
// it. False, with only those Finds done, when the top-level window is not in the list.
bool selectWindow(WindowList& list, win16::HWND topLevel, win16::HWND window);

// Selects the entry of `window`, wherever it is in the tree: an entry already listed, or a
// window below a top-level entry not yet opened (which is then opened). An empty tree is
// filled by Find first, and when the window is nowhere the tree is refreshed once (it may
// be newer than the last Find). False, with only that done, when it is not listed at all.
bool selectListedWindow(WindowList& list, win16::HWND window);

} // namespace winlist
