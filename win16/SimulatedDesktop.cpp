/*
 * Takes over the Desktop it is given and answers every call with a fixed value, whatever the
 * handle. Both walks return true without calling the visitor, texts are empty, words and copied
 * icons are 0, destroyIcon returns false and images are null.
 */
#include "win16/SimulatedDesktop.h"

namespace win16 {

// Placeholder answers until the simulated window manager is filled in.
SimulatedDesktop::SimulatedDesktop(Desktop desktop) : desktop_(std::move(desktop)) {}
bool SimulatedDesktop::enumWindows(const Visitor&) {
    return true;
}
bool SimulatedDesktop::enumChildWindows(HWND, const Visitor&) {
    return true;
}
std::string SimulatedDesktop::windowText(HWND) const {
    return {};
}
std::string SimulatedDesktop::className(HWND) const {
    return {};
}
WORD SimulatedDesktop::classWord(HWND, int) const {
    return 0;
}
WORD SimulatedDesktop::windowWord(HWND, int) const {
    return 0;
}
std::string SimulatedDesktop::moduleFileName(HINSTANCE) const {
    return {};
}
HICON SimulatedDesktop::copyIcon(HINSTANCE, HICON) {
    return 0;
}
bool SimulatedDesktop::destroyIcon(HICON) {
    return false;
}
QImage SimulatedDesktop::iconImage(HICON) const {
    return {};
}

} // namespace win16
