#include "winlist/WindowSearch.h"

#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "winlist/EntryText.h"

#include <array>
#include <optional>

namespace winlist {

namespace {

using Index = vcl::Outline::Index;

// The texts come through the same 128-byte buffers as the entry texts.
QString queried(int (*query)(win16::HWND, char*, int), win16::HWND hwnd) {
    std::array<char, 128> buffer{};
    const int length = query(hwnd, buffer.data(), static_cast<int>(buffer.size()));
    return win16::textToUnicode(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}

// The handle a text names in full: decimal digits, or "0x" and hexadecimal digits; 0 for
// any other text and for a number no handle has.
win16::HWND handleNamedBy(const QString& text) {
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    for (const QChar c : digits) {
        if (!(c.isDigit() && c.unicode() < 128) &&
            !(hex && c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))) {
            return 0;
        }
    }
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 10);
    return ok && value <= 0xffff ? static_cast<win16::HWND>(value) : 0;
}

// The first window below a top-level entry's window that its child walk would list and
// that matches.
template <typename Match>
std::optional<win16::HWND> matchBelow(win16::HWND parent, const Match& matches) {
    std::optional<win16::HWND> found;
    const auto backend = win16::SharedWindowSystem(); // held while it walks
    backend->enumChildWindows(parent, [&](win16::HWND hwnd) {
        EntryTextBuffer buffer;
        if (isListedHandle(hwnd) && listedEntryText(hwnd, Walk::Child, buffer) && matches(hwnd)) {
            found = hwnd;
            return false;
        }
        return true;
    });
    return found;
}

win16::HWND handleAt(const WindowList& list, Index index) {
    return handleFromText(list.handles().text(index));
}

// An entry found below a closed one is shown: every entry above it is opened.
void openAbove(WindowList& list, Index index) {
    const vcl::Outline& entries = list.entries();
    for (Index above = entries.parent(index); above != 0; above = entries.parent(above)) {
        list.expand(above);
    }
}

// Opens the top-level entry and selects its child entry for `hwnd`.
void openAndSelect(WindowList& list, Index topLevel, win16::HWND hwnd) {
    list.select(topLevel);
    list.children();
    const vcl::Outline& handles = list.handles();
    const vcl::Outline::ItemId parent = handles.itemAt(topLevel);
    for (int row = 0; row < handles.childCount(parent); ++row) {
        const Index index = handles.indexOf(handles.childAt(parent, row));
        if (handleAt(list, index) == hwnd) {
            list.select(index);
            return;
        }
    }
}

} // namespace

WindowQuery::WindowQuery(const QString& text)
    : text_(text), handle_(handleNamedBy(text)),
      byNativeId_(text.isEmpty() ? 0
                                 : win16::InstalledWindowSystem().windowOfNativeId(
                                       text.toUtf8().toStdString())) {}

bool WindowQuery::matches(win16::HWND hwnd) const {
    if (text_.isEmpty()) {
        return false;
    }
    if (hwnd != 0 && (hwnd == handle_ || hwnd == byNativeId_)) {
        return true;
    }
    return queried(win16::GetWindowText, hwnd).contains(text_, Qt::CaseInsensitive) ||
           queried(win16::GetClassName, hwnd).contains(text_, Qt::CaseInsensitive);
}

namespace {

std::optional<Index> topLevelEntryOf(const WindowList& list, win16::HWND hwnd) {
    const vcl::Outline& entries = list.entries();
    for (int row = 0; row < entries.childCount(vcl::Outline::kRoot); ++row) {
        const Index index = entries.indexOf(entries.childAt(vcl::Outline::kRoot, row));
        if (handleAt(list, index) == hwnd) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace

bool selectWindow(WindowList& list, win16::HWND topLevel, win16::HWND window) {
    if (topLevel == 0) {
        return false;
    }
    if (list.entries().count() == 0) {
        list.find();
    }
    auto index = topLevelEntryOf(list, topLevel);
    if (!index) {
        list.find(); // a window that came after the last Find
        index = topLevelEntryOf(list, topLevel);
    }
    if (!index) {
        return false;
    }
    if (window == topLevel || window == 0) {
        list.select(*index);
    } else {
        openAndSelect(list, *index, window);
    }
    return true;
}

bool searchNext(WindowList& list, const WindowQuery& query) {
    if (query.empty()) {
        return false;
    }
    const vcl::Outline& entries = list.entries();
    if (entries.count() == 0) {
        list.find();
    }
    const Index count = entries.count();
    const Index start = entries.selected();
    // Every entry after the selected one and round to it, each followed by the windows
    // below it when it is a top-level entry not yet opened; the selected entry itself last.
    for (Index step = 0; step <= count && count > 0; ++step) {
        const Index index = (start - 1 + step) % count + 1;
        if (step > 0 && query.matches(handleAt(list, index))) {
            openAbove(list, index);
            list.select(index);
            return true;
        }
        if (step < count && entries.level(index) == 1 && !entries.hasChildren(index)) {
            if (const auto below = matchBelow(
                    handleAt(list, index), [&](win16::HWND hwnd) { return query.matches(hwnd); })) {
                openAndSelect(list, index, *below);
                return true;
            }
        }
    }
    return false;
}

namespace {

bool selectIfListed(WindowList& list, win16::HWND window) {
    const vcl::Outline& entries = list.entries();
    for (Index index = 1; index <= entries.count(); ++index) {
        if (handleAt(list, index) == window) {
            openAbove(list, index);
            list.select(index);
            return true;
        }
    }
    for (int row = 0; row < entries.childCount(vcl::Outline::kRoot); ++row) {
        const Index index = entries.indexOf(entries.childAt(vcl::Outline::kRoot, row));
        if (!entries.hasChildren(index) &&
            matchBelow(handleAt(list, index), [&](win16::HWND hwnd) { return hwnd == window; })) {
            openAndSelect(list, index, window);
            return true;
        }
    }
    return false;
}

} // namespace

bool selectListedWindow(WindowList& list, win16::HWND window) {
    if (window == 0) {
        return false;
    }
    if (list.entries().count() == 0) {
        list.find();
    }
    if (selectIfListed(list, window)) {
        return true;
    }
    list.refresh();
    return selectIfListed(list, window);
}

} // namespace winlist
