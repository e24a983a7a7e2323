#include "snapshot/FlatDesktop.h"

#include <utility>

namespace win16 {

Desktop treeDesktop(FlatDesktop flat) {
    Desktop desktop;
    desktop.codePage = flat.codePage;
    desktop.modules = std::move(flat.modules);
    desktop.icons = std::move(flat.icons);
    desktop.nativeFacts = std::move(flat.nativeFacts);
    // The windows whose children come next, innermost last; a window's siblings are added
    // only once it is closed, so that no pointer here is moved.
    std::vector<Window*> open;
    for (const FlatWindow& flatWindow : flat.windows) {
        while (!open.empty() && open.back()->handle != flatWindow.parent) {
            open.pop_back();
        }
        std::vector<Window>& siblings = open.empty() ? desktop.windows : open.back()->children;
        Window& window = siblings.emplace_back();
        window.handle = flatWindow.handle;
        window.className = std::string(flat.className(flatWindow));
        window.title = std::string(flat.title(flatWindow));
        const auto extra = flat.extraBytes.begin() + flatWindow.extraOffset;
        window.wndExtraBytes.assign(extra, extra + flatWindow.extraLength);
        if ((flatWindow.flags & FlatWindow::kClassIndexGiven) != 0) {
            window.classIndex = flatWindow.classIndex;
        }
        open.push_back(&window);
    }
    desktop.classes = std::move(flat.classes);
    return desktop;
}

} // namespace win16
