/*
 * Forwards each call to the installed WindowSystem and adapts its results to C-style buffers and
 * callbacks. The three text calls fetch a string and share copyText for cutting and terminating
 * it; the two enumerations wrap the caller's callback and value in a lambda.
 */
#include "win16/win16.h"

#include "win16/WindowSystem.h"

#include <cstring>

namespace win16 {

namespace {

// Returns the bytes copied, without the closing zero. With size 1 the capacity is 0, so only the
// zero is written and the result is 0.
int copyText(const WindowSystem& backend, const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // size is at least 1 here, so the subtraction cannot wrap; the byte it takes off is kept for
    // the zero.
    const auto capacity = static_cast<std::size_t>(size) - 1;
    const auto length = wholeCharacterPrefix(text, capacity, backend.codePage());
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

} // namespace

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
    // Gives the same false as a stopped walk, without asking the backend.
    if (callback == nullptr) {
        return false;
    }
    // Held in a local until the walk ends, since the callback runs the caller's code in the middle
    // of it.
    const auto backend = SharedWindowSystem();
    return backend->enumWindows([callback, lParam](HWND hwnd) { return callback(hwnd, lParam); });
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam) {
    if (callback == nullptr) {
        return false;
    }
    const auto backend = SharedWindowSystem();
    return backend->enumChildWindows(
        parent, [callback, lParam](HWND hwnd) { return callback(hwnd, lParam); });
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
    const WindowSystem& backend = InstalledWindowSystem();
    return copyText(backend, backend.windowText(hwnd), buffer, size);
}

int GetClassName(HWND hwnd, char* buffer, int size) {
    const WindowSystem& backend = InstalledWindowSystem();
    return copyText(backend, backend.className(hwnd), buffer, size);
}

WORD GetClassWord(HWND hwnd, int index) {
    return InstalledWindowSystem().classWord(hwnd, index);
}

WORD GetWindowWord(HWND hwnd, int offset) {
    return InstalledWindowSystem().windowWord(hwnd, offset);
}

int GetModuleFileName(HINSTANCE module, char* buffer, int size) {
    const WindowSystem& backend = InstalledWindowSystem();
    return copyText(backend, backend.moduleFileName(module), buffer, size);
}

HICON CopyIcon(HINSTANCE module, HICON icon) {
    return InstalledWindowSystem().copyIcon(module, icon);
}

BOOL DestroyIcon(HICON icon) {
    return InstalledWindowSystem().destroyIcon(icon);
}

} // namespace win16
