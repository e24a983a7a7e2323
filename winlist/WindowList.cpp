#include "winlist/WindowList.h"

#include "vcl/Checked.h"
#include "winlist/EntryText.h"

#include <cstdint>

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

void WindowList::appendTopLevel(std::string_view entryText, win16::HWND hwnd) {
    entries_.add(entryText);
    HandleTextBuffer buffer;
    handles_.add(handleText(hwnd, buffer));
}

void WindowList::appendChild(Index parent, std::string_view entryText, win16::HWND hwnd) {
    entries_.addChild(parent, entryText);
    HandleTextBuffer buffer;
    handles_.addChild(parent, handleText(hwnd, buffer));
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
