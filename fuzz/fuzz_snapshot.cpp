// The libFuzzer target of the snapshot reader. Every input is either refused with
// SnapshotError, or loads into a desktop that is written back to the same desktop and
// answers every call, on every handle it has and on stale ones, as its file says.
// Anything else (another exception, a wrong answer, a changed round trip) aborts, so that
// libFuzzer keeps the input; the sanitizers catch what does not abort by itself.

#include "JsonMutator.h"
#include "snapshot/Snapshot.h"
#include "win16/Codepage.h"
#include "win16/WindowSystem.h"
#include "win16/simulated/IconImage.h"
#include "win16/simulated/SimulatedDesktop.h"
#include "win16/win16.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace win16;

namespace {

using Handle = std::uint16_t;
using Handles = std::vector<Handle>;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "fuzz_snapshot: %s\n", what.c_str());
    std::abort();
}

void expect(bool holds, const char* what, unsigned handle = 0) {
    if (!holds) {
        fault(std::string(what) + " (handle " + std::to_string(handle) + ")");
    }
}

// --- the desktop as the file describes it -------------------------------------------

// Every window of the list and below it, depth first, each before its children.
std::vector<const Window*> preorder(const std::vector<Window>& windows) {
    std::vector<const Window*> result;
    std::vector<const Window*> pending;
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        pending.push_back(&*window);
    }
    while (!pending.empty()) {
        const Window* window = pending.back();
        pending.pop_back();
        result.push_back(window);
        for (auto child = window->children.rbegin(); child != window->children.rend(); ++child) {
            pending.push_back(&*child);
        }
    }
    return result;
}

Handles handlesOf(const std::vector<const Window*>& windows) {
    Handles handles;
    for (const Window* window : windows) {
        handles.push_back(window->handle);
    }
    return handles;
}

void removeWindow(std::vector<Window>& windows, HWND hwnd) {
    std::vector<std::vector<Window>*> pending{&windows};
    while (!pending.empty()) {
        std::vector<Window>& list = *pending.back();
        pending.pop_back();
        std::erase_if(list, [hwnd](const Window& window) { return window.handle == hwnd; });
        for (Window& window : list) {
            pending.push_back(&window.children);
        }
    }
}

// Handles no listed item has: 0, the lowest and the highest free one.
Handles staleHandles(const std::set<Handle>& used) {
    Handles stale{0};
    for (unsigned candidate = 1; candidate <= 0xFFFF; ++candidate) {
        if (!used.contains(static_cast<Handle>(candidate))) {
            stale.push_back(static_cast<Handle>(candidate));
            break;
        }
    }
    for (unsigned candidate = 0xFFFF; candidate >= 1; --candidate) {
        if (!used.contains(static_cast<Handle>(candidate))) {
            stale.push_back(static_cast<Handle>(candidate));
            break;
        }
    }
    return stale;
}

// The word at a byte offset: little-endian, bytes past those given read 0 (the reader
// keeps the given bytes within the count).
WORD expectedWord(const std::vector<std::uint8_t>& bytes, unsigned offset) {
    const unsigned low = offset < bytes.size() ? bytes[offset] : 0u;
    const unsigned high = offset + 1 < bytes.size() ? bytes[offset + 1] : 0u;
    return static_cast<WORD>(low | high << 8);
}

// Offsets 0 to count + 2. Past the bytes given every word reads 0, and the count is not
// bounded by the input's size, so that stretch is read only at both its ends: otherwise
// a short input with a count of 65,535 on many windows would take seconds.
std::vector<unsigned> offsetsToRead(std::size_t given, unsigned count) {
    std::vector<unsigned> offsets;
    const unsigned last = count + 2;
    const auto headEnd = static_cast<unsigned>(given + 2);
    for (unsigned offset = 0; offset <= headEnd; ++offset) {
        offsets.push_back(offset);
    }
    for (unsigned offset = std::max(headEnd + 1, count - std::min(count, 2u)); offset <= last;
         ++offset) {
        offsets.push_back(offset);
    }
    return offsets;
}

// --- the calls ---------------------------------------------------------------------

// The enumeration callbacks are plain functions, as the program's are.
Handles* walked = nullptr;

BOOL recordWindow(HWND hwnd, LPARAM) {
    walked->push_back(hwnd);
    return true;
}

BOOL stopAtOnce(HWND, LPARAM) {
    return false;
}

Handles topLevel() {
    Handles seen;
    walked = &seen;
    EnumWindows(recordWindow, 0);
    walked = nullptr;
    return seen;
}

Handles childWindows(HWND parent, bool& answered) {
    Handles seen;
    walked = &seen;
    answered = EnumChildWindows(parent, recordWindow, 0);
    walked = nullptr;
    return seen;
}

using TextCall = int (*)(Handle, char*, int);

// Into buffers of 128 and 1 characters, and into none.
void checkText(TextCall call, Handle handle, const std::string& expected, const char* what) {
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    // cut as the desktop's code page cuts: never inside a UTF-8 character
    const std::size_t length =
        wholeCharacterPrefix(expected, sizeof buffer - 1, InstalledWindowSystem().codePage());
    expect(call(handle, buffer, sizeof buffer) == static_cast<int>(length) &&
               std::memcmp(buffer, expected.data(), length) == 0 && buffer[length] == '\0',
           what, handle);
    char one[1] = {'x'};
    expect(call(handle, one, 1) == 0 && one[0] == '\0', what, handle);
    expect(call(handle, nullptr, 128) == 0, what, handle);
}

// Indices that are neither one of the five nor an offset.
constexpr int kOddIndices[] = {-1, -2, -12, -22, -28, INT_MIN, INT_MAX};

// Every offset once per class; its other windows only at the first and the last ones,
// since many windows may share a class of many bytes.
void checkClassWords(HWND hwnd, const WindowClass& windowClass, bool firstOfClass) {
    expect(GetClassWord(hwnd, GCW_STYLE) == windowClass.style, "GCW_STYLE", hwnd);
    expect(GetClassWord(hwnd, GCW_CBCLSEXTRA) == windowClass.clsExtra, "GCW_CBCLSEXTRA", hwnd);
    expect(GetClassWord(hwnd, GCW_CBWNDEXTRA) == windowClass.wndExtra, "GCW_CBWNDEXTRA", hwnd);
    expect(GetClassWord(hwnd, GCW_HMODULE) == windowClass.module, "GCW_HMODULE", hwnd);
    expect(GetClassWord(hwnd, GCW_HICON) == windowClass.icon, "GCW_HICON", hwnd);
    const auto& bytes = windowClass.clsExtraBytes;
    expect(bytes.size() <= windowClass.clsExtra, "more class bytes than clsExtra", hwnd);
    const std::size_t given = firstOfClass ? bytes.size() : std::min<std::size_t>(bytes.size(), 4);
    for (const unsigned offset : offsetsToRead(given, windowClass.clsExtra)) {
        expect(GetClassWord(hwnd, static_cast<int>(offset)) == expectedWord(bytes, offset),
               "class word at an offset", hwnd);
    }
    for (const int index : kOddIndices) {
        expect(GetClassWord(hwnd, index) == 0, "class word at an odd index", hwnd);
    }
}

void checkWindowWords(const Window& window, const WindowClass& windowClass) {
    const auto& bytes = window.wndExtraBytes;
    expect(bytes.size() <= windowClass.wndExtra, "more window bytes than wndExtra", window.handle);
    for (const unsigned offset : offsetsToRead(bytes.size(), windowClass.wndExtra)) {
        expect(GetWindowWord(window.handle, static_cast<int>(offset)) ==
                   expectedWord(bytes, offset),
               "window word at an offset", window.handle);
    }
    for (const int offset : kOddIndices) {
        expect(GetWindowWord(window.handle, offset) == 0, "window word at a negative offset",
               window.handle);
    }
}

// --- the checks ----------------------------------------------------------------------

// Classes by upper-case name, as windows name them where no index says which.
using ClassesByName = std::unordered_map<std::string, const WindowClass*>;

ClassesByName classesByName(const std::vector<WindowClass>& classes, CodePage page) {
    ClassesByName byName;
    for (const WindowClass& windowClass : classes) {
        byName.emplace(upperCase(windowClass.name, page), &windowClass);
    }
    return byName;
}

const WindowClass& classOf(const ClassesByName& classes, const Desktop& desktop,
                           const Window& window) {
    if (window.classIndex) {
        return desktop.classes.at(*window.classIndex);
    }
    const auto found = classes.find(upperCase(window.className, desktop.codePage));
    if (found == classes.end()) {
        fault("a loaded window has no class (handle " + std::to_string(window.handle) + ")");
    }
    return *found->second;
}

// Both walks over every window: the top-level ones in the file's order, each window's
// descendants depth first.
void checkWalks(const std::vector<Window>& windows) {
    Handles expectedTop;
    for (const Window& window : windows) {
        expectedTop.push_back(window.handle);
    }
    expect(topLevel() == expectedTop, "EnumWindows lists other windows");
    expect(EnumWindows(stopAtOnce, 0) == windows.empty(), "EnumWindows did not stop");
    for (const Window* window : preorder(windows)) {
        bool answered = false;
        const Handles seen = childWindows(window->handle, answered);
        expect(answered && seen == handlesOf(preorder(window->children)),
               "EnumChildWindows lists other windows", window->handle);
    }
}

void checkStaleWindow(HWND hwnd) {
    bool answered = true;
    expect(childWindows(hwnd, answered).empty() && !answered, "a stale window has children", hwnd);
    checkText(GetWindowText, hwnd, "", "a stale window has a title");
    checkText(GetClassName, hwnd, "", "a stale window has a class");
    for (const int index : {GCW_STYLE, GCW_CBCLSEXTRA, GCW_CBWNDEXTRA, GCW_HMODULE, GCW_HICON, 0}) {
        expect(GetClassWord(hwnd, index) == 0, "a stale window has class words", hwnd);
    }
    expect(GetWindowWord(hwnd, 0) == 0, "a stale window has window words", hwnd);
}

void checkWindows(const Desktop& desktop, const SimulatedDesktop& simulated) {
    const ClassesByName classes = classesByName(desktop.classes, desktop.codePage);
    std::set<const WindowClass*> classesRead;
    std::set<Handle> used;
    for (const Window* window : preorder(desktop.windows)) {
        used.insert(window->handle);
        expect(simulated.isWindow(window->handle), "a loaded window is missing", window->handle);
        const WindowClass& windowClass = classOf(classes, desktop, *window);
        checkText(GetWindowText, window->handle, window->title, "GetWindowText");
        checkText(GetClassName, window->handle, windowClass.name, "GetClassName");
        checkClassWords(window->handle, windowClass, classesRead.insert(&windowClass).second);
        checkWindowWords(*window, windowClass);
    }
    checkWalks(desktop.windows);
    for (const Handle stale : staleHandles(used)) {
        checkStaleWindow(stale);
    }
}

void checkModules(const Desktop& desktop) {
    std::unordered_map<Handle, const std::string*> files;
    std::set<Handle> used;
    for (const Module& module : desktop.modules) {
        files.emplace(module.handle, &module.file);
        used.insert(module.handle);
    }
    Handles asked = staleHandles(used);
    asked.insert(asked.end(), used.begin(), used.end());
    for (const WindowClass& windowClass : desktop.classes) {
        asked.push_back(windowClass.module);
    }
    for (const Handle module : asked) {
        const auto found = files.find(module);
        checkText(GetModuleFileName, module, found != files.end() ? *found->second : "",
                  "GetModuleFileName");
    }
}

// A copy is a new icon of the same picture that the caller frees once; a copy of a copy
// too. The class's own icons are never freed.
void checkIconCopy(const Icon& icon, HINSTANCE module, const std::set<Handle>& used) {
    const Picture picture = decodedIcon(icon);
    const HICON copy = CopyIcon(module, icon.handle);
    expect(copy != 0 && !used.contains(copy), "CopyIcon gave a handle in use", icon.handle);
    expect(InstalledWindowSystem().iconImage(copy) == picture, "the copy has another picture",
           copy);
    const HICON second = CopyIcon(0, copy);
    expect(second != 0 && second != copy, "a copy of the copy is the copy", copy);
    expect(InstalledWindowSystem().iconImage(second) == picture,
           "the copy of the copy has another picture", second);
    expect(DestroyIcon(copy) && !DestroyIcon(copy), "a copy is not freed once", copy);
    expect(InstalledWindowSystem().iconImage(copy).isNull(), "a freed copy has a picture", copy);
    expect(DestroyIcon(second), "the copy of the copy is not freed", second);
}

void checkIcons(const Desktop& desktop, const SimulatedDesktop& simulated) {
    std::unordered_map<Handle, const Icon*> listed;
    std::set<Handle> used;
    for (const Icon& icon : desktop.icons) {
        listed.emplace(icon.handle, &icon);
        used.insert(icon.handle);
    }
    std::set<Handle> classIcons;
    for (const WindowClass& windowClass : desktop.classes) {
        classIcons.insert(windowClass.icon);
    }
    std::set<Handle> owned = used;
    owned.insert(classIcons.begin(), classIcons.end());
    owned.erase(0);

    Handles asked = staleHandles(owned);
    asked.insert(asked.end(), owned.begin(), owned.end());
    std::size_t refusedDestroys = 0;
    for (const Handle handle : asked) {
        const auto found = listed.find(handle);
        const Picture image = InstalledWindowSystem().iconImage(handle);
        if (found != listed.end()) {
            expect(!image.isNull() && image == decodedIcon(*found->second), "iconImage", handle);
            checkIconCopy(*found->second, 0, owned);
        } else {
            expect(image.isNull(), "an unlisted icon has a picture", handle);
            // icon 0 has no copy; any other handle that names no icon is refused loudly
            HICON copy = 0;
            bool refused = false;
            try {
                copy = CopyIcon(0, handle);
            } catch (const WindowSystemError&) {
                refused = true;
            }
            expect(copy == 0 && refused == (handle != 0), "CopyIcon of no icon", handle);
        }
        expect(!DestroyIcon(handle), "DestroyIcon freed an icon of the desktop", handle);
        refusedDestroys += owned.contains(handle) ? 1 : 0;
    }
    expect(simulated.liveIconCopies() == 0, "icon copies are left");
    expect(simulated.classIconDestroyRequests() == refusedDestroys,
           "refused DestroyIcon calls are miscounted");
}

// Another program closes one window, chosen by the input: it and its descendants become
// stale, and both walks go on over the rest.
void checkDestroyedWindow(const Desktop& desktop, SimulatedDesktop& simulated, std::size_t seed) {
    const std::vector<const Window*> all = preorder(desktop.windows);
    if (all.empty()) {
        return;
    }
    const Window* victim = all[seed % all.size()];
    expect(simulated.destroyWindow(victim->handle), "destroyWindow refused", victim->handle);
    expect(!simulated.destroyWindow(victim->handle), "destroyWindow twice", victim->handle);
    checkStaleWindow(victim->handle);
    for (const Window* gone : preorder(victim->children)) {
        expect(!simulated.isWindow(gone->handle), "a descendant outlived its parent", gone->handle);
    }
    std::vector<Window> rest = desktop.windows;
    removeWindow(rest, victim->handle);
    checkWalks(rest);
}

void checkRoundTrip(const Desktop& desktop) {
    const std::string written = writeSnapshot(desktop);
    const Desktop again = parseSnapshot(written, "written.json");
    expect(again == desktop, "the written snapshot reads back as another desktop");
    expect(writeSnapshot(again) == written, "writing the desktop again gives other bytes");
}

void checkDesktop(const Desktop& desktop, std::size_t seed) {
    checkRoundTrip(desktop);
    const auto simulated = std::make_shared<SimulatedDesktop>(desktop);
    InstallWindowSystem(simulated);
    checkWindows(desktop, *simulated);
    checkModules(desktop);
    checkIcons(desktop, *simulated);
    checkDestroyedWindow(desktop, *simulated, seed);
    InstallWindowSystem(nullptr);
}

// Broken PNG images make Qt warn on every run; only what ends a run is worth a line.
void dropWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

// libFuzzer's own byte-level mutation, for inputs that are not JSON and one turn in four.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    if (seed % 4 != 0) {
        const auto mutated =
            fuzzing::mutateJson(std::string_view(reinterpret_cast<const char*>(data), size), seed);
        if (mutated && mutated->size() <= maxSize) {
            std::memcpy(data, mutated->data(), mutated->size());
            return mutated->size();
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(dropWarnings);
    return 0;
}

namespace {

// What one reading made of the input: a desktop, or the message that refused it.
struct Outcome {
    std::optional<Desktop> desktop;
    std::string message;
};

Outcome readAs(std::string_view bytes, JsonReading reading) {
    Outcome outcome;
    try {
        outcome.desktop = parseSnapshot(bytes, "fuzz.json", reading);
    } catch (const SnapshotError& error) {
        outcome.message = error.what();
    } catch (const std::exception& error) {
        fault(std::string("the reader raised something other than SnapshotError: ") + error.what());
    } catch (...) {
        fault("the reader raised something other than SnapshotError");
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The fast reading and the careful one agree on every input, message for message.
    Outcome fast = readAs(bytes, JsonReading::Fast);
    const Outcome careful = readAs(bytes, JsonReading::Careful);
    if (fast.message != careful.message ||
        fast.desktop.has_value() != careful.desktop.has_value() ||
        (fast.desktop && !(*fast.desktop == *careful.desktop))) {
        fault("the fast reading says \"" + (fast.desktop ? "(accepted)" : fast.message) +
              "\", the careful one \"" + (careful.desktop ? "(accepted)" : careful.message) + "\"");
    }
    if (!fast.desktop) {
        return 0;
    }
    Desktop desktop = std::move(*fast.desktop);
    try {
        checkDesktop(desktop, size);
    } catch (const std::exception& error) {
        fault(std::string("a loaded desktop raised: ") + error.what());
    }
    return 0;
}
