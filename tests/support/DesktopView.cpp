/*
 * Builds one long text from what the win16 calls answer, so that two desktops can be compared as
 * strings. The tree listing comes first; then the handles are gathered by walking, and each gets
 * an entry put together by the small text helpers. Handles are written as numbers, so desktops
 * that differ only in their handles give different texts. The window system has to be installed
 * beforehand, and walks must not overlap, because they share one static pointer.
 */
#include "support/DesktopView.h"

#include "vcl/Outline.h"
#include "win16/UnicodeText.h"
#include "win16/WindowSystem.h"
#include "win16/win16.h"
#include "winlist/TreeListing.h"
#include "winlist/WindowList.h"

#include <QCryptographicHash>

#include <vector>

using namespace win16;

namespace testing {

namespace {

constexpr int kBuffer = 128; // the program's text buffers

// A text as the windows show it, whatever the desktop's code page.
std::string shown(std::string_view text) {
    return textToUnicode(text).toStdString();
}

// The text is cut at the returned length, not at a terminator, and is converted while the local
// buffer still exists.
std::string windowText(HWND hwnd) {
    char buffer[kBuffer];
    const int length = GetWindowText(hwnd, buffer, kBuffer);
    return shown(std::string_view(buffer, static_cast<std::size_t>(length)));
}

std::string classText(HWND hwnd) {
    char buffer[kBuffer];
    const int length = GetClassName(hwnd, buffer, kBuffer);
    return shown(std::string_view(buffer, static_cast<std::size_t>(length)));
}

std::string moduleText(HINSTANCE module) {
    char buffer[kBuffer];
    const int length = GetModuleFileName(module, buffer, kBuffer);
    return shown(std::string_view(buffer, static_cast<std::size_t>(length)));
}

// The icon as the class-data window gets it: a copy with its pixels, or a refusal.
std::string iconText(HICON icon) {
    if (icon == 0) {
        return "none";
    }
    try {
        const HICON copy = CopyIcon(0, icon);
        // The picture is read before the copy is destroyed, since the handle names nothing
        // afterwards.
        const Picture image = InstalledWindowSystem().iconImage(copy);
        DestroyIcon(copy);
        // Four bytes per pixel are hashed in memory order. The size is written beside the hash
        // because a 2x8 and a 4x4 image can hold the same bytes.
        const QByteArray pixels(reinterpret_cast<const char*>(image.pixels.data()),
                                static_cast<qsizetype>(image.pixels.size() * 4));
        return std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
               QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex().toStdString();
    } catch (const WindowSystemError&) {
        return "cannot be copied";
    }
}

// Every word at every byte offset up to two past the count, odd offsets included.
std::string words(WORD count, WORD (*read)(HWND, int), HWND hwnd) {
    std::string text;
    // A count of 4 reads offsets 0 to 5, the last two starting at the end and one past it. The sum
    // is made in int, so a count of 65535 does not wrap to 0.
    for (int offset = 0; offset <= count + 1; ++offset) {
        text += std::to_string(read(hwnd, offset)) + " ";
    }
    return text;
}

// The user value is 32 bits wide, too narrow for a pointer: the walk fills this list.
std::vector<HWND>* walked = nullptr;

BOOL collect(HWND hwnd, LPARAM) {
    walked->push_back(hwnd);
    return true;
}

std::vector<HWND> walk(HWND parent) {
    std::vector<HWND> handles;
    // Valid only during the enumeration below. A walk started from inside collect would redirect
    // the pointer and then leave it null.
    walked = &handles;
    parent == 0 ? EnumWindows(collect, 0) : EnumChildWindows(parent, collect, 0);
    walked = nullptr;
    return handles;
}

std::string listing() {
    // Both outlines are declared before the list, so they are destroyed after it.
    vcl::Outline entries;
    vcl::Outline handles;
    winlist::WindowList list(entries, handles);
    winlist::setMainWindowList(&list);
    winlist::openEveryTopLevelEntry(list, [](const std::string&) {});
    // The list is local, so the global pointer is withdrawn before it would dangle.
    winlist::setMainWindowList(nullptr);
    return winlist::treeListing(entries, handles);
}

} // namespace

std::string desktopView() {
    std::string text = listing();
    std::vector<HWND> all = walk(0);
    // A second walk supplies these handles, because inserting into all may move its storage and
    // break a loop running over it.
    for (const HWND top : walk(0)) {
        const auto below = walk(top);
        all.insert(all.end(), below.begin(), below.end());
    }
    for (const HWND hwnd : all) {
        text += std::to_string(hwnd) + " [" + windowText(hwnd) + "] [" + classText(hwnd) + "]";
        for (const int index :
             {GCW_STYLE, GCW_CBCLSEXTRA, GCW_CBWNDEXTRA, GCW_HMODULE, GCW_HICON}) {
            text.append(" ").append(std::to_string(GetClassWord(hwnd, index)));
        }
        text.append(" module [").append(moduleText(GetClassWord(hwnd, GCW_HMODULE))).append("]");
        text.append(" icon ").append(iconText(GetClassWord(hwnd, GCW_HICON)));
        text.append(" class ").append(
            words(GetClassWord(hwnd, GCW_CBCLSEXTRA), GetClassWord, hwnd));
        // The count comes from the window's class, the words from the window itself.
        text.append(" window ")
            .append(words(GetClassWord(hwnd, GCW_CBWNDEXTRA), GetWindowWord, hwnd));
        text += " children";
        for (const HWND child : walk(hwnd)) {
            text.append(" ").append(std::to_string(child));
        }
        text += "\n";
    }
    return text;
}

} // namespace testing
