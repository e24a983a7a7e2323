#include "win16/EmptyWindowSystem.h"

namespace win16 {

bool EmptyWindowSystem::enumWindows(const Visitor&) {
    return true;
}

// Every parent is unknown here, which the window manager answers with no walk and false.
bool EmptyWindowSystem::enumChildWindows(HWND, const Visitor&) {
    return false;
}

std::string EmptyWindowSystem::windowText(HWND) const {
    return {};
}

std::string EmptyWindowSystem::className(HWND) const {
    return {};
}

WORD EmptyWindowSystem::classWord(HWND, int) const {
    return 0;
}

WORD EmptyWindowSystem::windowWord(HWND, int) const {
    return 0;
}

std::string EmptyWindowSystem::moduleFileName(HINSTANCE) const {
    return {};
}

// Icon 0 copies to 0 on every desktop; any other handle names no icon here.
HICON EmptyWindowSystem::copyIcon(HINSTANCE, HICON icon) {
    if (icon == 0) {
        return 0;
    }
    throw WindowSystemError("icon " + std::to_string(icon) + " cannot be copied");
}

bool EmptyWindowSystem::destroyIcon(HICON) {
    return false;
}

Picture EmptyWindowSystem::iconImage(HICON) const {
    return {};
}

} // namespace win16
