/*
 * Answers from the handle and count_ alone: handles 1..count_ exist, named by serial hwnd - 1, and
 * the other queries return fixed empty values.
 */
#include "MadeUpDesktop.h"

#include "DesktopGenerator.h"

namespace bench {

bool MadeUpDesktop::enumWindows(const Visitor& visit) {
    // An int can pass 65,535 and end the loop; a 16-bit counter would wrap to 0.
    for (int hwnd = 1; hwnd <= count_; ++hwnd) {
        if (!visit(static_cast<win16::HWND>(hwnd))) {
            return false;
        }
    }
    return true;
}

// No window has children: the visitor goes uncalled, and the result tells whether parent exists.
bool MadeUpDesktop::enumChildWindows(win16::HWND parent, const Visitor&) {
    return isWindow(parent);
}

std::string MadeUpDesktop::windowText(win16::HWND hwnd) const {
    // Checked first, since handle 0 would wrap to serial 4,294,967,295.
    return isWindow(hwnd) ? generatedTitle(hwnd - 1u) : std::string();
}

std::string MadeUpDesktop::className(win16::HWND hwnd) const {
    return isWindow(hwnd) ? generatedClassName(hwnd - 1u) : std::string();
}

win16::WORD MadeUpDesktop::classWord(win16::HWND, int) const {
    return 0;
}

win16::WORD MadeUpDesktop::windowWord(win16::HWND, int) const {
    return 0;
}

std::string MadeUpDesktop::moduleFileName(win16::HINSTANCE) const {
    return {};
}

win16::HICON MadeUpDesktop::copyIcon(win16::HINSTANCE, win16::HICON) {
    return 0;
}

bool MadeUpDesktop::destroyIcon(win16::HICON) {
    return false;
}

win16::Picture MadeUpDesktop::iconImage(win16::HICON) const {
    return {};
}

} // namespace bench
