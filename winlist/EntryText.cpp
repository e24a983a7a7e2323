#include "winlist/EntryText.h"

#include "vcl/Checked.h"
#include "win16/WindowSystem.h"

#include <algorithm>
#include <charconv>

namespace winlist {

namespace {

// The window manager's texts come through 128-byte buffers.
constexpr int kBufferSize = 128;
constexpr std::string_view kClassPrefix = "{ ClassName: ";
constexpr std::string_view kClassSuffix = " }";
// 13 + 128 + 2 = 143 bytes, within the 144 of the buffer.
static_assert(kClassPrefix.size() + kBufferSize + kClassSuffix.size() <= EntryTextBuffer().size());

std::string_view windowTitle(win16::HWND hwnd, EntryTextBuffer& buffer) {
    const int length = win16::GetWindowText(hwnd, buffer.data(), kBufferSize);
    return {buffer.data(), static_cast<std::size_t>(length)};
}

std::string_view classNameText(win16::HWND hwnd, EntryTextBuffer& buffer) {
    char* const name = std::copy(kClassPrefix.begin(), kClassPrefix.end(), buffer.data());
    // The name lands right behind the prefix, and the suffix then overwrites its terminator:
    // "Edit" gives "{ ClassName: Edit }", 13 + 4 + 2 = 19 characters.
    char* const end = name + win16::GetClassName(hwnd, name, kBufferSize);
    return {buffer.data(), std::copy(kClassSuffix.begin(), kClassSuffix.end(), end)};
}

bool hiddenByWalk(std::string_view classText, Walk walk) {
    const bool hidden = classText.find("#32") != std::string_view::npos;
    return walk == Walk::TopLevel ? hidden || classText.find("#42") != std::string_view::npos
                                  : hidden;
}

} // namespace

bool isListedHandle(win16::HWND hwnd) {
    return hwnd != 0;
}

std::string entryText(win16::HWND hwnd) {
    EntryTextBuffer buffer;
    const std::string_view title = windowTitle(hwnd, buffer);
    // Reusing the buffer is harmless, as the title in it is empty; the copy outlives the local
    // buffer.
    return std::string(title.empty() ? classNameText(hwnd, buffer) : title);
}

std::optional<std::string_view> listedEntryText(win16::HWND hwnd, Walk walk,
                                                EntryTextBuffer& buffer) {
    const std::string_view title = windowTitle(hwnd, buffer);
    if (!title.empty()) {
        return title;
    }
    const std::string_view classText = classNameText(hwnd, buffer);
    if (hiddenByWalk(classText, walk)) {
        return std::nullopt;
    }
    return classText;
}

std::optional<std::string> listedLineText(win16::HWND hwnd, Walk walk) {
    std::string title = win16::InstalledWindowSystem().windowText(hwnd);
    if (!title.empty()) {
        return title;
    }
    EntryTextBuffer buffer;
    const std::string_view classText = classNameText(hwnd, buffer);
    if (hiddenByWalk(classText, walk)) {
        return std::nullopt;
    }
    return std::string(classText);
}

std::string_view handleText(win16::HWND hwnd, HandleTextBuffer& buffer) {
    // Five digits hold every 16-bit handle, so the conversion cannot fail.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), hwnd);
    // No terminator is written, so the length comes from the end pointer.
    return {buffer.data(), written.ptr};
}

win16::HWND handleFromText(std::string_view text) {
    return vcl::checkedCast<win16::HWND>(vcl::strToInt(text));
}

} // namespace winlist
