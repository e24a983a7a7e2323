#include "winlist/WindowList.h"

#include "vcl/Checked.h"
#include "win16/WindowSystem.h"
#include "winlist/EntryText.h"

#include <cstdint>
#include <unordered_map>

namespace winlist {

namespace {

// Not owned: it has to be replaced or set to null before the list it points to is destroyed.
WindowList* theMainWindowList = nullptr;

WindowList& listToFill() {
    if (theMainWindowList == nullptr) {
        throw vcl::Exception("a window walk with no window list to fill");
    }
    return *theMainWindowList;
}

} // namespace

WindowList* mainWindowList() {
    return theMainWindowList;
}

void setMainWindowList(WindowList* list) {
    theMainWindowList = list;
}

WindowList::WindowList(vcl::Outline& entries, vcl::Outline& handles)
    : entries_(entries), handles_(handles) {}

void WindowList::find() {
    {
        // One batch per tree, so that a view follows a walk of thousands of windows at once.
        const vcl::Outline::BatchUpdate entriesBatch(entries_);
        const vcl::Outline::BatchUpdate handlesBatch(handles_);
        entries_.clear();
        handles_.clear();
        held_.clear();
        win16::EnumWindows(TopWindowCallback, 0);
    }
    if (found_) {
        found_();
    }
}

void WindowList::children() {
    const Index sel = entries_.selected();
    if (entries_.hasChildren(sel)) {
        entries_.expand(sel);
    }
    // An entry that already has children is only expanded above and never walked again, which
    // would list its windows twice.
    if (sel > 0 && !entries_.hasChildren(sel)) {
        const win16::HWND parent = handleFromText(handles_.text(sel));
        const vcl::Outline::BatchUpdate entriesBatch(entries_);
        const vcl::Outline::BatchUpdate handlesBatch(handles_);
        // The callback looks up its parent through the selection, so the selection has to stay on
        // this entry until the walk ends.
        win16::EnumChildWindows(parent, ChildWindowCallback, 0);
        entries_.expand(sel);
    }
}

void WindowList::collapse() {
    const Index sel = entries_.selected();
    if (entries_.hasChildren(sel)) {
        entries_.collapse(sel);
    } else if (entries_.level(sel) > 1) {
        // Collapsing moves the selection up to the parent.
        entries_.collapse(entries_.parent(sel));
    }
}

void WindowList::doubleClick() {
    if (entries_.count() == 0) {
        find();
        return;
    }
    if (!entries_.hasChildren(entries_.selected())) {
        children();
        entries_.collapse(entries_.selected());
    }
}

// An entry that had been opened: its window, whether it was expanded, and the entries
// below it that had been opened in turn.
struct WindowList::OpenedEntry {
    win16::HWND handle = 0;
    bool expanded = false;
    std::vector<OpenedEntry> opened;
};

// An entry on show before Refresh, in the order shown: its level and its window.
struct WindowList::ShownEntry {
    int level = 0;
    win16::HWND handle = 0;
};

void WindowList::refresh() {
    // A desktop that cannot be read keeps the tree as it is: one gone for good lists
    // nothing, and a first question to it raises before anything is cleared when it has
    // just gone.
    if (win16::InstalledWindowSystem().gone()) {
        return;
    }
    win16::InstalledWindowSystem().checkReadable();
    if (win16::InstalledWindowSystem().gone()) {
        return;
    }
    // Both trees are walked side by side: an entry and its handle share their place.
    const std::vector<OpenedEntry> opened = openedBelow(vcl::Outline::kRoot, vcl::Outline::kRoot);
    const std::vector<ShownEntry> shown = shownDownToSelected();
    const vcl::Outline::BatchUpdate entriesBatch(entries_);
    const vcl::Outline::BatchUpdate handlesBatch(handles_);
    find();
    reopen(vcl::Outline::kRoot, vcl::Outline::kRoot, opened);
    reselect(shown);
}

win16::HWND WindowList::handleOf(ItemId handleItem) const {
    return handleFromText(handles_.textOf(handleItem));
}

std::vector<WindowList::OpenedEntry> WindowList::openedBelow(ItemId entry, ItemId handle) const {
    std::vector<OpenedEntry> opened;
    for (int row = 0; row < entries_.childCount(entry); ++row) {
        const ItemId child = entries_.childAt(entry, row);
        // Having children is what marks an entry as opened, even if it is collapsed now; one whose
        // walk listed nothing is not recorded.
        if (entries_.childCount(child) > 0) {
            const ItemId childHandle = handles_.childAt(handle, row);
            opened.push_back({handleOf(childHandle), entries_.expandedOf(child),
                              openedBelow(child, childHandle)});
        }
    }
    return opened;
}

// The entries a user sees from the top down to the selected one (none below a closed
// entry): the selection falls back on the nearest of them still there.
std::vector<WindowList::ShownEntry> WindowList::shownDownToSelected() const {
    std::vector<ShownEntry> shown;
    const Index selected = entries_.selected();
    for (Index i = 1; selected > 0 && i <= selected;) {
        const int level = entries_.level(i);
        shown.push_back({level, handleFromText(handles_.text(i))});
        const bool closed = !entries_.expanded(i) && i != selected;
        for (++i; closed && i < selected && entries_.level(i) > level; ++i) {
        }
    }
    return shown;
}

void WindowList::reopen(ItemId entry, ItemId handle, const std::vector<OpenedEntry>& opened) {
    if (opened.empty()) {
        return;
    }
    // A window is listed once among its siblings, so its handle finds its row.
    std::unordered_map<win16::HWND, int> rows;
    for (int row = 0; row < handles_.childCount(handle); ++row) {
        rows.emplace(handleOf(handles_.childAt(handle, row)), row);
    }
    // Bottom up: an entry is walked before the ones above it gain their children again, so
    // its index is never higher than when the user opened it (the child walk takes the
    // selected index as a signed 16-bit number).
    for (auto was = opened.rbegin(); was != opened.rend(); ++was) {
        const auto found = rows.find(was->handle);
        if (found == rows.end()) {
            // A window that is gone takes everything recorded below it along.
            continue;
        }
        // Rows looked up before the loop stay right, because a walk adds below an entry and never
        // beside it; only indices shift, so they are asked for anew.
        const ItemId child = entries_.childAt(entry, found->second);
        const ItemId childHandle = handles_.childAt(handle, found->second);
        select(entries_.indexOf(child));
        children();
        // Needs the children just walked, as it looks for the recorded windows among them.
        reopen(child, childHandle, was->opened);
        // Children and the nested reopening need the entry open, so it is closed again only
        // afterwards.
        if (!was->expanded) {
            entries_.collapse(entries_.indexOf(child));
        }
    }
}

void WindowList::reselect(const std::vector<ShownEntry>& shown) {
    // Each entry that was shown is looked for by the same windows on the way down from the
    // top; the last one found is the selected entry, or the nearest above it still there.
    struct Found {
        ItemId entry = vcl::Outline::kRoot;
        ItemId handle = vcl::Outline::kRoot;
        bool found = true;
    };
    std::vector<Found> atLevel{Found{}}; // [0]: the root, always there
    std::unordered_map<ItemId, std::unordered_map<win16::HWND, int>> rowsBelow;
    ItemId last = vcl::Outline::kRoot;
    for (const ShownEntry& was : shown) {
        atLevel.resize(static_cast<std::size_t>(was.level));
        const Found parent = atLevel.back();
        Found here{.found = false};
        if (parent.found) {
            auto [rows, isNew] = rowsBelow.try_emplace(parent.handle);
            if (isNew) {
                for (int row = 0; row < handles_.childCount(parent.handle); ++row) {
                    rows->second.emplace(handleOf(handles_.childAt(parent.handle, row)), row);
                }
            }
            const auto row = rows->second.find(was.handle);
            if (row != rows->second.end()) {
                here = {entries_.childAt(parent.entry, row->second),
                        handles_.childAt(parent.handle, row->second), true};
                last = here.entry;
            }
        }
        atLevel.push_back(here);
    }
    if (last != vcl::Outline::kRoot) {
        select(entries_.indexOf(last));
    } else if (entries_.count() > 0) {
        select(1);
    }
}

void WindowList::appendTopLevel(std::string_view entryText, win16::HWND hwnd) {
    entries_.add(entryText);
    HandleTextBuffer buffer;
    handles_.add(handleText(hwnd, buffer));
    held_.add(hwnd);
}

void WindowList::appendChild(Index parent, std::string_view entryText, win16::HWND hwnd) {
    entries_.addChild(parent, entryText);
    HandleTextBuffer buffer;
    handles_.addChild(parent, handleText(hwnd, buffer));
    held_.add(hwnd);
}

win16::BOOL TopWindowCallback(win16::HWND hwnd, win16::LPARAM) {
    if (!isListedHandle(hwnd)) {
        return true;
    }
    EntryTextBuffer buffer;
    if (const auto text = listedEntryText(hwnd, Walk::TopLevel, buffer)) {
        listToFill().appendTopLevel(*text, hwnd);
    }
    return true;
}

win16::BOOL ChildWindowCallback(win16::HWND hwnd, win16::LPARAM) {
    WindowList& list = listToFill();
    // The number stays the same during a walk, as new children come behind their parent in index
    // order. 32767 still fits, 32768 raises.
    const std::int16_t sel = vcl::checkedCast<std::int16_t>(list.entries().selected());
    if (!isListedHandle(hwnd)) {
        return true;
    }
    EntryTextBuffer buffer;
    if (const auto text = listedEntryText(hwnd, Walk::Child, buffer)) {
        list.appendChild(sel, *text, hwnd);
    }
    return true;
}

} // namespace winlist
