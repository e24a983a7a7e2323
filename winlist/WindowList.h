#pragma once

// The window list: the pair of trees that the main window shows and the commands that fill,
// open and close them. Item i of the entry tree (the visible one) holds the entry text of a
// window, item i of the handle tree (never shown) its handle text; the two are always changed
// together, so that they keep one shape and an entry leads to its handle by index.
//
// The commands work on the plain outline models, with no widgets, so that the program's
// listing on standard output builds exactly the tree the main window builds.

#include "vcl/Outline.h"
#include "win16/HeldHandles.h"
#include "win16/win16.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace winlist {

class WindowList {
public:
    using Index = vcl::Outline::Index;

    WindowList(vcl::Outline& entries, vcl::Outline& handles);
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    const vcl::Outline& entries() const { return entries_; }
    const vcl::Outline& handles() const { return handles_; }

    // Makes an entry the selected one, as the user clicking it would.
    void select(Index index) { entries_.setSelected(index); }
    // Opens an entry that has children, as the user clicking its plus box would.
    void expand(Index index) { entries_.expand(index); }

    // Called at the end of every Find, however it was started.
    void setFoundHandler(std::function<void()> handler) { found_ = std::move(handler); }

    // Clears both trees and lists every top-level window that passes the filters.
    void find();

    // Opens the selected entry: an entry with children is expanded; one without is walked
    // for its child windows, each of which becomes a direct child of it, and then expanded.
    // On an empty tree raises OutlineError and changes nothing.
    void children();

    // Closes the selected entry if it has children, otherwise its parent (which becomes the
    // selected entry); a childless top-level entry stays as it is. On an empty tree raises
    // OutlineError.
    void collapse();

    // The double-click on the entry tree: fills an empty tree; walks a childless entry and
    // leaves it collapsed, so that the tree control's own toggle after every double-click
    // on a filled tree opens it; leaves an entry with children to that toggle.
    void doubleClick();

    // Find again, keeping what the user had: every entry that had been opened and whose
    // window is still listed at the same place (the same windows on the way down from the
    // top) is opened again, its children walked afresh, and left expanded or collapsed as
    // it was; the selected entry stays selected, by the same windows, or else its nearest
    // entry above that is still there. Windows gone disappear, new ones appear.
    void refresh();

    // Adds a window behind all top-level entries, or as the last child of `parent`, in both
    // trees together.
    void appendTopLevel(std::string_view entryText, win16::HWND hwnd);
    void appendChild(Index parent, std::string_view entryText, win16::HWND hwnd);

private:
    struct OpenedEntry;
    struct ShownEntry;
    using ItemId = vcl::Outline::ItemId;

    win16::HWND handleOf(ItemId handleItem) const;
    std::vector<OpenedEntry> openedBelow(ItemId entry, ItemId handle) const;
    std::vector<ShownEntry> shownDownToSelected() const;
    void reopen(ItemId entry, ItemId handle, const std::vector<OpenedEntry>& opened);
    void reselect(const std::vector<ShownEntry>& shown);

    vcl::Outline& entries_;
    vcl::Outline& handles_;
    win16::HeldHandles held_; // every handle in the trees, so that none names another window
    std::function<void()> found_;
};

// The window list that the enumeration callbacks add to: the main window's, once it exists,
// as a form variable names the one main window. Null until set.
WindowList* mainWindowList();
void setMainWindowList(WindowList* list);

// Enumeration callbacks, handed to EnumWindows and EnumChildWindows with user value 0.
// Both always go on to the last window.
win16::BOOL TopWindowCallback(win16::HWND hwnd, win16::LPARAM lParam);
// Adds below the selected entry, read afresh on each call into a signed 16-bit value: with
// a selected index above 32767 the first call raises RangeError before adding anything.
win16::BOOL ChildWindowCallback(win16::HWND hwnd, win16::LPARAM lParam);

} // namespace winlist
