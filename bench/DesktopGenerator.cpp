/*
 * Builds a made-up desktop of nested windows whose size and nesting follow a given shape. Each
 * window takes the next handle and the next serial number, and its title and class name are
 * computed from the serial alone, so the same shape gives the same desktop every time. Class names
 * come from the same table that fills the desktop's class list, so each window's class is found
 * there.
 */
#include "DesktopGenerator.h"

#include <array>
#include <stdexcept>

namespace bench {

namespace {

constexpr std::array kWords = {"Untitled", "Notepad",  "Report",  "Budget",     "Draft",
                               "Letter",   "Terminal", "Clock",   "Paintbrush", "Write",
                               "Cardfile", "Calendar", "Setup",   "Control",    "Panel",
                               "Printer",  "Manager",  "Session", "Inbox",      "Schedule"};
const std::array<std::string, 10> kClasses = {"Notepad",   "Edit",     "Button",    "Static",
                                              "ListBox",   "ComboBox", "ScrollBar", "MDIClient",
                                              "CalcFrame", "WFS_Frame"};

// A well-mixed 64-bit value for a serial number (splitmix64), so that names look random
// yet need no state.
std::uint64_t mix(std::uint64_t value) {
    // Unsigned overflow wraps, as the mixing needs. Each step can be undone, so two different
    // inputs never give the same result.
    value += 0x9E3779B97F4A7C15u;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

class Generator {
public:
    explicit Generator(const DesktopShape& shape) : shape_(shape) {}

    win16::Desktop run() {
        win16::Desktop desktop;
        desktop.classes = generatedClasses();
        desktop.windows.reserve(static_cast<std::size_t>(shape_.topLevel));
        for (int i = 0; i < shape_.topLevel; ++i) {
            win16::Window window = makeWindow();
            // A positive firstWindowDescendants puts every descendant under the first top-level
            // window and leaves the others childless; otherwise each top-level window gets the
            // same regular tree.
            if (shape_.firstWindowDescendants > 0) {
                if (i == 0) {
                    fillBreadthFirst(window, shape_.firstWindowDescendants);
                }
            } else {
                addChildren(window, shape_.depth);
            }
            desktop.windows.push_back(std::move(window));
        }
        return desktop;
    }

private:
    win16::SnapshotHandle nextHandle() {
        // Handles run 2, 4, ... 65534, then 1, 3, ... 65535, so 0 is never given out and 65535
        // windows fit; the next one throws. The counter is an int so that it can step past 65535
        // and be noticed here.
        if (next_ > 65535) {
            if (evenDone_) {
                throw std::runtime_error("desktop shape exceeds the handle space");
            }
            evenDone_ = true;
            next_ = 1;
        }
        const auto handle = static_cast<win16::SnapshotHandle>(next_);
        next_ += 2;
        return handle;
    }

    win16::Window makeWindow() {
        win16::Window window;
        window.handle = nextHandle();
        window.className = generatedClassName(serial_);
        window.title = generatedTitle(serial_);
        ++serial_;
        return window;
    }

    void addChildren(win16::Window& parent, int levels) {
        if (levels <= 0) {
            return;
        }
        for (int c = 0; c < shape_.fanOut; ++c) {
            win16::Window child = makeWindow();
            // The child's subtree is finished before the child is moved into its parent. With
            // fanOut 3 and two levels, a window gets 3 + 9 = 12 descendants.
            addChildren(child, levels - 1);
            parent.children.push_back(std::move(child));
        }
    }

    // Children fanOut wide under each window, level by level, until `remaining` run out.
    void fillBreadthFirst(win16::Window& root, int remaining) {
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
            // Pointers to the children are taken only after this level's lists have stopped
            // growing, since growth could move the windows. With fanOut 10 and 25 descendants, the
            // root gets 10, its first child 10 and its second 5.
            for (win16::Window* parent : level) {
                for (auto& child : parent->children) {
                    next.push_back(&child);
                }
            }
            level = std::move(next);
        }
    }

    DesktopShape shape_;
    std::uint32_t serial_ = 0;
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

} // namespace

win16::Desktop generateDesktop(const DesktopShape& shape) {
    return Generator(shape).run();
}

std::vector<win16::WindowClass> generatedClasses() {
    std::vector<win16::WindowClass> classes;
    for (const std::string& name : kClasses) {
        win16::WindowClass windowClass;
        windowClass.name = name;
        windowClass.style = 0x000B;
        classes.push_back(windowClass);
    }
    return classes;
}

std::string generatedTitle(std::uint32_t serial) {
    std::uint64_t bits = mix(serial);
    // Each draw takes a remainder and divides it out of the bits, so later draws use what is left.
    // For bits of 47, take(5) gives 2, so there is a title; take(3) on 9 gives 0, so two words;
    // the words are then numbers 3 and 0: "Budget - Untitled".
    const auto take = [&bits](std::uint64_t range) {
        const std::uint64_t value = bits % range;
        bits /= range;
        return static_cast<std::size_t>(value);
    };
    if (take(5) == 0) {
        return {};
    }
    std::string title;
    const std::size_t words = 2 + take(3);
    for (std::size_t w = 0; w < words; ++w) {
        if (w > 0) {
            title += w == 1 ? " - " : " ";
        }
        title += kWords[take(kWords.size())];
    }
    return title;
}

const std::string& generatedClassName(std::uint32_t serial) {
    // Complementing the widened serial sets its upper 32 bits, giving an input no title uses, so
    // class and title do not follow each other. The reference is into the constant table and stays
    // valid after the call.
    return kClasses[static_cast<std::size_t>(mix(~std::uint64_t{serial}) % kClasses.size())];
}

int windowCount(const win16::Desktop& desktop) {
    return countWindows(desktop.windows);
}

} // namespace bench
