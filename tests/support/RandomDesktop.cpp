/*
 * Draws a whole desktop from a random generator, then answers what the window list should show for
 * it. A shape is picked and built into a tree, the tree is pruned, and its handles, classes,
 * titles and extra bytes are replaced with awkward ones. The constructor then indexes the windows
 * by handle and the classes by upper-cased name, for the queries to look up. All choices come from
 * one generator passed by reference, so adding, removing or reordering a draw changes the desktop
 * that a seed yields.
 */
#include "support/RandomDesktop.h"

#include "bench/DesktopGenerator.h"
#include "win16/Codepage.h"
#include "win16/simulated/IconImage.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_set>

namespace testing {

namespace {

// Small enough that thousands of actions run in seconds, large enough for deep and wide trees.
constexpr int kMaxWindows = 300;
// The window manager's text buffers hold this many characters.
constexpr std::size_t kBufferText = 127;

// Gives 0 to n - 1. n must be above 0, since it is the divisor.
int pick(std::mt19937& random, int n) {
    return static_cast<int>(random() % static_cast<std::uint32_t>(n));
}

bool chance(std::mt19937& random, int percent) {
    return pick(random, 100) < percent;
}

// Each level multiplies by the fan-out: fan-out 3 and depth 2 make 1 + 3 + 9 = 13 windows per
// top-level window. With firstWindowDescendants set, fan-out and depth do not enter the count: 2
// top-level windows and 50 descendants are 52.
int windowsOf(const bench::DesktopShape& shape) {
    if (shape.firstWindowDescendants > 0) {
        return shape.topLevel + shape.firstWindowDescendants;
    }
    int perTopLevel = 1;
    int level = 1;
    for (int d = 0; d < shape.depth; ++d) {
        level *= shape.fanOut;
        perTopLevel += level;
    }
    return shape.topLevel * perTopLevel;
}

bench::DesktopShape randomShape(std::mt19937& random) {
    bench::DesktopShape shape;
    switch (pick(random, 12)) {
    case 0: // nothing to list
        shape.topLevel = 0;
        break;
    case 1: // a deep chain of single children
    case 5:
        shape.topLevel = 1 + pick(random, 3);
        shape.fanOut = 1;
        shape.depth = 1 + pick(random, 16);
        break;
    case 2: // many top-level windows, few children
    case 6:
        shape.topLevel = 20 + pick(random, 180);
        shape.fanOut = pick(random, 2);
        shape.depth = 1;
        break;
    case 3: // one large tree
    case 4:
        shape.topLevel = 1 + pick(random, 3);
        shape.fanOut = 2 + pick(random, 5);
        shape.firstWindowDescendants = 10 + pick(random, 200);
        break;
    default:
        shape.topLevel = 1 + pick(random, 12);
        shape.fanOut = pick(random, 5);
        shape.depth = pick(random, 4);
        break;
    }
    // Depth is cut before breadth. 12 windows with fan-out 4 and depth 3 make 12 * 85 = 1020; at
    // depth 2 they make 12 * 21 = 252, which fits. 199 windows with one child each make 398, so
    // topLevel falls to 150. Shapes with firstWindowDescendants reach 3 + 209 = 212 at most and
    // must stay under the limit, because lowering their depth would not lower the count.
    while (windowsOf(shape) > kMaxWindows) {
        shape.depth > 1 ? --shape.depth : --shape.topLevel;
    }
    return shape;
}

// A window goes with its whole subtree, and the survivors' children are then pruned in turn, so a
// window on the third level stays with a chance of 0.8 * 0.8 * 0.8, about half. The result may be
// uneven or empty.
void prune(std::vector<win16::Window>& windows, std::mt19937& random) {
    std::erase_if(windows, [&](const win16::Window&) { return chance(random, 20); });
    for (auto& window : windows) {
        prune(window.children, random);
    }
}

std::vector<std::uint8_t> randomBytes(std::mt19937& random, int count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Mostly none, often a few, sometimes more than a dump holds.
win16::WORD extraCount(std::mt19937& random) {
    // In all, 40% of the counts are 0, 45% lie in 1 to 128 and 15% in 129 to 200.
    if (chance(random, 40)) {
        return 0;
    }
    return static_cast<win16::WORD>(chance(random, 75) ? 1 + pick(random, 128)
                                                       : 129 + pick(random, 72));
}

// Listed, stale (named but not there) or none.
win16::WORD someHandle(std::mt19937& random, const std::vector<win16::WORD>& listed,
                       win16::WORD stale) {
    // With nothing listed, the first kind falls through to 0 as well.
    const int kind = pick(random, 3);
    if (kind == 0 && !listed.empty()) {
        return listed[static_cast<std::size_t>(pick(random, static_cast<int>(listed.size())))];
    }
    return kind == 1 ? stale : win16::WORD{0};
}

// The tail is not counted in length: 100 and "#32" give 103 characters.
std::string longText(std::mt19937& random, std::size_t length, const std::string& tail) {
    std::string text;
    while (text.size() < length) {
        text += static_cast<char>('a' + pick(random, 26));
    }
    return text + tail;
}

std::vector<std::string> classNames(std::mt19937& random) {
    // No two names here are equal apart from case, so each gets its own entry in the class index.
    // The last one is split into two literals because the c after \xc9 is a hex digit and would be
    // read as part of the escape.
    std::vector<std::string> pool = {"Edit",
                                     "Button",
                                     "Static",
                                     "Notepad",
                                     "ListBox",
                                     "MDIClient",
                                     "#32770",
                                     "#32768",
                                     "#42",
                                     "Dialog#32770",
                                     "Tool#42Bar",
                                     "\xc9"
                                     "crit"};
    // Long names: "#32" inside the buffer hides the window, past it does not.
    pool.push_back(longText(random, 100, "#32"));
    // Here "#32" starts at index 127, just past what the buffer holds; in the 103-character name
    // above it is kept.
    pool.push_back(longText(random, kBufferText, "#32"));
    std::shuffle(pool.begin(), pool.end(), random);
    // Leaves 2 to 10 of the 14 names, so decorate has at least two classes to pick from.
    pool.resize(static_cast<std::size_t>(2 + pick(random, 9)));
    return pool;
}

std::string randomTitle(std::mt19937& random, const std::string& generated) {
    // A quarter of the windows get no title, because only then does the class name decide whether
    // a window is listed. The titles with "#32" and "#42" check that a title hides nothing.
    switch (pick(random, 12)) {
    case 0:
    case 1:
    case 2:
        return {};
    case 3:
        return "Report #32 draft";
    case 4:
        return "Bug #42";
    case 5:
        return longText(random, 120 + static_cast<std::size_t>(pick(random, 160)), "");
    case 6:
        return "Caf\xe9 \x80 \xff";
    default:
        return generated.empty() ? "Window" : generated;
    }
}

// Unique non-zero handles, a quarter above 32767, the edges of the ranges among them.
class HandleDraw {
public:
    explicit HandleDraw(std::mt19937& random) : random_(random) {}
    win16::WORD next() {
        static constexpr std::array<win16::WORD, 4> edges{1, 32767, 32768, 65535};
        // Draws again until the handle is new. This ends soon, as one desktop uses a few hundred
        // of the 65535 values at most.
        for (;;) {
            win16::WORD handle = 0;
            if (chance(random_, 3)) {
                handle = edges[static_cast<std::size_t>(pick(random_, 4))];
            } else if (chance(random_, 25)) {
                handle = static_cast<win16::WORD>(32768 + pick(random_, 32768));
            } else {
                handle = static_cast<win16::WORD>(1 + pick(random_, 32767));
            }
            if (used_.insert(handle).second) {
                return handle;
            }
        }
    }

private:
    std::mt19937& random_;
    std::unordered_set<win16::WORD> used_;
};

// Parents get their handles before their children. The classes must not be empty, because one is
// picked for each window.
void decorate(std::vector<win16::Window>& windows, const std::vector<win16::WindowClass>& classes,
              HandleDraw& handles, std::mt19937& random) {
    for (auto& window : windows) {
        window.handle = handles.next();
        const auto& windowClass =
            classes[static_cast<std::size_t>(pick(random, static_cast<int>(classes.size())))];
        window.className = windowClass.name;
        window.title = randomTitle(random, window.title);
        // The + 1 lets the full count be drawn and keeps pick's argument above 0. Many windows so
        // hold fewer bytes than their class declares.
        window.wndExtraBytes = randomBytes(random, pick(random, windowClass.wndExtra + 1));
        decorate(window.children, classes, handles, random);
    }
}

win16::Desktop randomDesktop(std::mt19937& random) {
    win16::Desktop desktop = bench::generateDesktop(randomShape(random));
    prune(desktop.windows, random);

    // Modules, icons and windows are drawn separately, so handles are unique within a kind but may
    // repeat between kinds.
    HandleDraw moduleHandles(random);
    HandleDraw iconHandles(random);
    std::vector<win16::WORD> modules;
    std::vector<win16::WORD> icons;
    for (int i = pick(random, 4); i > 0; --i) {
        modules.push_back(moduleHandles.next());
        desktop.modules.push_back({modules.back(), "C:\\WINDOWS\\M" + std::to_string(i) + ".EXE"});
    }
    for (int i = pick(random, 4); i > 0; --i) {
        win16::Picture image(32, 32);
        std::fill(image.pixels.begin(), image.pixels.end(),
                  0xFF000000U | static_cast<std::uint32_t>(random()));
        win16::Icon icon = win16::iconOfImage(iconHandles.next(), image);
        icons.push_back(icon.handle);
        desktop.icons.push_back(std::move(icon));
    }
    // The generated classes are dropped; decorate later gives every window a class from the new
    // ones.
    desktop.classes.clear();
    for (const auto& name : classNames(random)) {
        win16::WindowClass windowClass;
        windowClass.name = name;
        // The stale handle comes from the same draw as the listed ones, so it cannot equal any of
        // them.
        windowClass.module = someHandle(random, modules, moduleHandles.next());
        windowClass.icon = someHandle(random, icons, iconHandles.next());
        windowClass.style = static_cast<win16::WORD>(random());
        windowClass.clsExtra = extraCount(random);
        windowClass.wndExtra = extraCount(random);
        windowClass.clsExtraBytes = randomBytes(random, pick(random, windowClass.clsExtra + 1));
        desktop.classes.push_back(std::move(windowClass));
    }
    HandleDraw windowHandles(random);
    decorate(desktop.windows, desktop.classes, windowHandles, random);
    return desktop;
}

std::string bufferText(const std::string& text) {
    return text.substr(0, std::min(text.size(), kBufferText));
}

} // namespace

// Both indexes hold pointers into desktop_, so its windows and classes must not be added, removed
// or moved afterwards.
RandomDesktop::RandomDesktop(std::mt19937& random) : desktop_(randomDesktop(random)) {
    for (const auto& windowClass : desktop_.classes) {
        classes_.emplace(win16::cp1252ToUpper(windowClass.name), &windowClass);
    }
    index(desktop_.windows, 0);
}

// Each window is recorded before its children, so order_ runs depth first. Parent 0 marks a
// top-level window.
void RandomDesktop::index(const std::vector<win16::Window>& windows, win16::HWND parent) {
    for (const auto& window : windows) {
        order_.push_back(window.handle);
        windows_.emplace(window.handle, Entry{&window, parent});
        index(window.children, window.handle);
    }
}

win16::HWND RandomDesktop::parentOf(win16::HWND hwnd) const {
    return windows_.at(hwnd).parent;
}

// The climb starts at the parent, so a window is not its own ancestor, and it ends at 0 above the
// top-level window.
bool RandomDesktop::isAncestor(win16::HWND ancestor, win16::HWND hwnd) const {
    for (win16::HWND above = parentOf(hwnd); above != 0; above = parentOf(above)) {
        if (above == ancestor) {
            return true;
        }
    }
    return false;
}

const win16::WindowClass& RandomDesktop::classOf(win16::HWND hwnd) const {
    return *classes_.at(win16::cp1252ToUpper(windows_.at(hwnd).window->className));
}

std::string RandomDesktop::titleOf(win16::HWND hwnd) const {
    return bufferText(windows_.at(hwnd).window->title);
}

std::string RandomDesktop::classNameOf(win16::HWND hwnd) const {
    return bufferText(classOf(hwnd).name);
}

std::string RandomDesktop::entryText(win16::HWND hwnd) const {
    const std::string title = bufferText(windows_.at(hwnd).window->title);
    return title.empty() ? "{ ClassName: " + bufferText(classOf(hwnd).name) + " }" : title;
}

std::optional<std::string> RandomDesktop::listedText(win16::HWND hwnd, bool topLevel) const {
    std::string text = entryText(hwnd);
    // Only untitled windows can be hidden, judged by the class name as cut to the buffer. An
    // untitled "Tool#42Bar" is hidden at top level but listed as a child; "Dialog#32770" is hidden
    // in both places.
    if (windows_.at(hwnd).window->title.empty()) {
        const bool hidden = text.find("#32") != std::string::npos ||
                            (topLevel && text.find("#42") != std::string::npos);
        if (hidden) {
            return std::nullopt;
        }
    }
    return text;
}

// False for stale handles, and for 0, which HandleDraw does not deal.
bool RandomDesktop::hasIcon(win16::HICON icon) const {
    return std::ranges::any_of(desktop_.icons,
                               [icon](const win16::Icon& listed) { return listed.handle == icon; });
}

} // namespace testing
