#include "DesktopGenerator.h"

#include <array>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

constexpr std::array kWords = {"Untitled", "Notepad",  "Report",  "Budget",   "Draft",
                               "Letter",   "Terminal", "Clock",   "Paintbrush", "Write",
                               "Cardfile", "Calendar", "Setup",   "Control",  "Panel",
                               "Printer",  "Manager",  "Session", "Inbox",    "Schedule"};
constexpr std::array kClasses = {"Notepad", "Edit",      "Button", "Static",   "ListBox",
                                 "ComboBox", "ScrollBar", "MDIClient", "CalcFrame", "WFS_Frame"};

class Generator {
public:
    Generator(const DesktopShape& shape, std::uint32_t seed) : shape_(shape), random_(seed) {}

    win16::Desktop run() {
        win16::Desktop desktop;
        for (const char* name : kClasses) {
            win16::WindowClass cls;
            cls.name = name;
            cls.style = 0x000B;
            desktop.classes.push_back(cls);
        }
        for (int i = 0; i < shape_.topLevel; ++i) {
            win16::Window window = makeWindow();
            if (shape_.firstWindowDescendants > 0) {
                if (i == 0) {
                    int remaining = shape_.firstWindowDescendants;
                    fillBreadthFirst(window, remaining);
                }
            } else {
                addChildren(window, shape_.depth);
            }
            desktop.windows.push_back(std::move(window));
        }
        return desktop;
    }

private:
    win16::HWND nextHandle() {
        if (next_ > 65535) {
            if (!evenDone_) {
                evenDone_ = true;
                next_ = 1;
            } else {
                throw std::runtime_error("desktop shape exceeds the handle space");
            }
        }
        const auto handle = static_cast<win16::HWND>(next_);
        next_ += 2;
        return handle;
    }

    win16::Window makeWindow() {
        win16::Window window;
        window.handle = nextHandle();
        window.className = kClasses[random_() % kClasses.size()];
        // One window in five is untitled, as controls often are.
        if (random_() % 5 != 0) {
            const int words = 2 + static_cast<int>(random_() % 3);
            for (int w = 0; w < words; ++w) {
                if (w > 0) {
                    window.title += w == 1 ? " - " : " ";
                }
                window.title += kWords[random_() % kWords.size()];
            }
        }
        return window;
    }

    void addChildren(win16::Window& parent, int levels) {
        if (levels <= 0) {
            return;
        }
        for (int c = 0; c < shape_.fanOut; ++c) {
            win16::Window child = makeWindow();
            addChildren(child, levels - 1);
            parent.children.push_back(std::move(child));
        }
    }

    // Children fanOut wide under each window, level by level, until `remaining` run out.
    void fillBreadthFirst(win16::Window& root, int& remaining) {
        std::vector<win16::Window*> level{&root};
        const int fanOut = shape_.fanOut > 0 ? shape_.fanOut : 10;
        while (remaining > 0 && !level.empty()) {
            std::vector<win16::Window*> next;
            for (win16::Window* parent : level) {
                parent->children.reserve(static_cast<std::size_t>(fanOut));
                for (int c = 0; c < fanOut && remaining > 0; ++c, --remaining) {
                    parent->children.push_back(makeWindow());
                }
            }
            for (win16::Window* parent : level) {
                for (auto& child : parent->children) {
                    next.push_back(&child);
                }
            }
            level = std::move(next);
        }
    }

    DesktopShape shape_;
    std::mt19937 random_;
    int next_ = 2;
    bool evenDone_ = false;
};

int countWindows(const std::vector<win16::Window>& windows) {
    int count = 0;
    for (const auto& window : windows) {
        count += 1 + countWindows(window.children);
    }
    return count;
}

std::size_t countTextBytes(const std::vector<win16::Window>& windows) {
    std::size_t bytes = 0;
    for (const auto& window : windows) {
        bytes += window.title.empty() ? window.className.size() + 16 : window.title.size();
        bytes += countTextBytes(window.children);
    }
    return bytes;
}

} // namespace

win16::Desktop generateDesktop(const DesktopShape& shape, std::uint32_t seed) {
    return Generator(shape, seed).run();
}

int windowCount(const win16::Desktop& desktop) { return countWindows(desktop.windows); }

std::size_t entryTextBytes(const win16::Desktop& desktop) {
    return countTextBytes(desktop.windows);
}

} // namespace bench
