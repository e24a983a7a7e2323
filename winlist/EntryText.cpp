#include "winlist/EntryText.h"

#include "vcl/Checked.h"

#include <array>

namespace winlist {

namespace {

// The window manager's texts come through 128-byte buffers.
constexpr int kBufferSize = 128;

std::string windowTitle(win16::HWND hwnd) {
    std::array<char, kBufferSize> buffer{};
    const int length = win16::GetWindowText(hwnd, buffer.data(), kBufferSize);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string classNameText(win16::HWND hwnd) {
    std::array<char, kBufferSize> buffer{};
    const int length = win16::GetClassName(hwnd, buffer.data(), kBufferSize);
    return "{ ClassName: " + std::string(buffer.data(), static_cast<std::size_t>(length)) + " }";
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
    std::string title = windowTitle(hwnd);
    return title.empty() ? classNameText(hwnd) : title;
}

std::optional<std::string> listedEntryText(win16::HWND hwnd, Walk walk) {
    std::string title = windowTitle(hwnd);
    if (!title.empty()) {
        return title;
    }
    std::string classText = classNameText(hwnd);
    if (hiddenByWalk(classText, walk)) {
        return std::nullopt;
    }
    return classText;
}

std::string handleText(win16::HWND hwnd) {
    return std::to_string(hwnd);
}

win16::HWND handleFromText(std::string_view text) {
    return vcl::checkedCast<win16::HWND>(vcl::strToInt(text));
}

} // namespace winlist
