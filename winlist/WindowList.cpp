#include "winlist/WindowList.h"

#include "vcl/Checked.h"
#include "winlist/EntryText.h"

#include <cstdint>
#include <unordered_map>

namespace winlist {

namespace {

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
    if (sel > 0 && !entries_.hasChildren(sel)) {
        const win16::HWND parent = handleFromText(handles_.text(sel));
        const vcl::Outline::BatchUpdate entriesBatch(entries_);
        const vcl::Outline::BatchUpdate handlesBatch(handles_);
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

void WindowList::refresh() {
    // Both trees are walked side by side: an entry and its handle share their place.
    const std::vector<OpenedEntry> opened = openedBelow(vcl::Outline::kRoot, vcl::Outline::kRoot);
    const std::vector<win16::HWND> path = selectedPath();
    const vcl::Outline::BatchUpdate entriesBatch(entries_);
    const vcl::Outline::BatchUpdate handlesBatch(handles_);
    find();
    reopen(vcl::Outline::kRoot, vcl::Outline::kRoot, opened);
    reselect(path);
}

win16::HWND WindowList::handleOf(ItemId handleItem) const {
    return handleFromText(handles_.textOf(handleItem));
}

std::vector<WindowList::OpenedEntry> WindowList::openedBelow(ItemId entry, ItemId handle) const {
    std::vector<OpenedEntry> opened;
    for (int row = 0; row < entries_.childCount(entry); ++row) {
        const ItemId child = entries_.childAt(entry, row);
        if (entries_.childCount(child) > 0) {
            const ItemId childHandle = handles_.childAt(handle, row);
            opened.push_back({handleOf(childHandle), entries_.expandedOf(child),
                              openedBelow(child, childHandle)});
        }
    }
    return opened;
}

std::vector<win16::HWND> WindowList::selectedPath() const {
    std::vector<win16::HWND> path;
    if (entries_.selected() == 0) {
        return path;
    }
    for (ItemId item = handles_.itemAt(entries_.selected()); item != vcl::Outline::kRoot;
         item = handles_.parentOf(item)) {
        path.insert(path.begin(), handleOf(item));
    }
    return path;
}

int WindowList::rowOfChild(ItemId handle, win16::HWND hwnd) const {
    for (int row = 0; row < handles_.childCount(handle); ++row) {
        if (handleOf(handles_.childAt(handle, row)) == hwnd) {
            return row;
        }
    }
    return -1;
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
            continue;
        }
        const ItemId child = entries_.childAt(entry, found->second);
        const ItemId childHandle = handles_.childAt(handle, found->second);
        select(entries_.indexOf(child));
        children();
        reopen(child, childHandle, was->opened);
        if (!was->expanded) {
            entries_.collapse(entries_.indexOf(child));
        }
    }
}

void WindowList::reselect(const std::vector<win16::HWND>& path) {
    ItemId entry = vcl::Outline::kRoot;
    ItemId handle = vcl::Outline::kRoot;
    for (const win16::HWND hwnd : path) {
        const int row = rowOfChild(handle, hwnd);
        if (row < 0) {
            break;
        }
        entry = entries_.childAt(entry, row);
        handle = handles_.childAt(handle, row);
    }
    if (entry != vcl::Outline::kRoot) {
        select(entries_.indexOf(entry));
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
