#include "snapshot/SnapshotRecorder.h"

#include "win16/CodePageBytes.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace win16 {

namespace {

// The calls' callers read texts through buffers of this many bytes.
constexpr std::size_t kTextBuffer = 128;

bool isUndefinedInWindows1252(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A UTF-8 text in Windows-1252, when it shows there as it does in UTF-8: the same
// characters, cut at the same one by a 128-byte buffer, and listed the same (the five bytes
// that Windows-1252 leaves undefined are escaped as one byte there, as two in UTF-8).
std::optional<std::string> sameInWindows1252(const std::string& utf8) {
    auto narrow = utf8ToCp1252(utf8);
    if (!narrow || std::any_of(narrow->begin(), narrow->end(), isUndefinedInWindows1252)) {
        return std::nullopt;
    }
    const std::size_t wideCut = wholeCharacterPrefix(utf8, kTextBuffer - 1, CodePage::Utf8);
    const std::size_t narrowCut = std::min(narrow->size(), kTextBuffer - 1);
    if (utf8Text(std::string_view(utf8).substr(0, wideCut), CodePage::Utf8) !=
        utf8Text(std::string_view(*narrow).substr(0, narrowCut), CodePage::Windows1252)) {
        return std::nullopt;
    }
    return narrow;
}

// Every window of a desktop, in no particular order; no recursion, whatever the depth.
std::vector<Window*> windowsOf(Desktop& desktop) {
    std::vector<Window*> all;
    for (Window& window : desktop.windows) {
        all.push_back(&window);
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (Window& child : all[i]->children) {
            all.push_back(&child);
        }
    }
    return all;
}

// Every text of a desktop, for changing their code page.
std::vector<std::string*> textsOf(Desktop& desktop) {
    std::vector<std::string*> texts;
    for (Module& module : desktop.modules) {
        texts.push_back(&module.file);
    }
    for (WindowClass& windowClass : desktop.classes) {
        texts.push_back(&windowClass.name);
    }
    for (Window* window : windowsOf(desktop)) {
        texts.push_back(&window->className);
        texts.push_back(&window->title);
    }
    return texts;
}

// A snapshot in Windows-1252 is version 1, which every reader reads: a UTF-8 desktop is
// recorded so whenever every one of its texts shows the same there.
void narrowWhereTheSame(Desktop& desktop) {
    if (desktop.codePage != CodePage::Utf8) {
        return;
    }
    const std::vector<std::string*> texts = textsOf(desktop);
    std::vector<std::string> narrow;
    narrow.reserve(texts.size());
    for (const std::string* text : texts) {
        auto converted = sameInWindows1252(*text);
        if (!converted) {
            return;
        }
        narrow.push_back(std::move(*converted));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        *texts[i] = std::move(narrow[i]);
    }
    desktop.codePage = CodePage::Windows1252;
}

} // namespace

std::vector<std::uint8_t> recordedExtraBytes(std::vector<std::uint8_t> bytes, std::size_t count) {
    bytes.resize(std::min(bytes.size(), count));
    while (!bytes.empty() && bytes.back() == 0) {
        bytes.pop_back();
    }
    return bytes;
}

std::vector<WindowRead> WindowSource::readWindows(std::span<const SnapshotHandle> handles) {
    std::vector<WindowRead> all(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        all[i].read = readWindow(handles[i], all[i].window, all[i].windowClass);
    }
    return all;
}

std::vector<std::string> WindowSource::iconPngs(std::span<const SnapshotHandle> icons) {
    std::vector<std::string> all;
    all.reserve(icons.size());
    for (const SnapshotHandle icon : icons) {
        all.push_back(iconPng(icon));
    }
    return all;
}

Desktop SnapshotRecorder::record() {
    desktop_.codePage = source_.codePage();
    readWindows(placeWindows());
    readIcons();
    assemble();
    indexSharedClassNames();
    narrowWhereTheSame(desktop_);
    return std::move(desktop_);
}

// Every window to record, each before its children, with its parent. A window given twice
// is placed the first time; a window below one left out goes under the nearest one placed.
std::vector<SnapshotRecorder::Placed> SnapshotRecorder::placeWindows() {
    std::vector<Placed> placed;
    auto tree = source_.wholeTree();
    if (!tree) {
        placeFromWalks(placed);
        return placed;
    }
    std::vector<std::size_t> above; // the windows placed above the current one, outermost first
    bool inPlacedTree = false;      // under a top-level window that was placed
    for (const TreePlace& place : *tree) {
        if (place.depth == 0) {
            above.clear();
            inPlacedTree = false;
        } else {
            while (above.size() > static_cast<std::size_t>(place.depth)) {
                above.pop_back();
            }
        }
        if (place.handle == 0 || (place.depth > 0 && !inPlacedTree) ||
            !seen_.insert(place.handle).second) {
            continue;
        }
        inPlacedTree = true;
        placed.push_back({place.handle, above.empty() ? kTopLevel : above.back()});
        above.push_back(placed.size() - 1);
    }
    return placed;
}

// The child walk of a window gives all its descendants, depth first; the walks of the
// descendants themselves say which of them is whose parent. Each window goes under the
// nearest window before it in the walk that reports it as its own, so that the recorded
// tree walks in the same order as the live one, and a tree that changed between two walks
// still comes out as a tree.
void SnapshotRecorder::placeFromWalks(std::vector<Placed>& placed) {
    for (const SnapshotHandle topLevel : source_.walk(0)) {
        if (topLevel == 0 || !seen_.insert(topLevel).second) {
            continue;
        }
        const std::size_t root = placed.size();
        placed.push_back({topLevel, kTopLevel});
        struct Open {
            std::size_t index;
            std::unordered_set<SnapshotHandle> descendants;
        };
        std::vector<Open> open;
        for (const SnapshotHandle handle : source_.walk(topLevel)) {
            if (handle == 0 || !seen_.insert(handle).second) {
                continue;
            }
            const std::vector<SnapshotHandle> below = source_.walk(handle);
            while (!open.empty() && !open.back().descendants.contains(handle)) {
                open.pop_back();
            }
            placed.push_back({handle, open.empty() ? root : open.back().index});
            open.push_back({placed.size() - 1, {below.begin(), below.end()}});
        }
    }
}

// The windows are read many at a time, in the order placed, so that classes, modules and
// icons are kept in the order the windows name them. A window whose parent has gone is left
// out with it.
void SnapshotRecorder::readWindows(const std::vector<Placed>& placed) {
    static constexpr std::size_t kSlice = 4096;
    nodes_.resize(placed.size());
    std::vector<SnapshotHandle> handles;
    for (std::size_t first = 0; first < placed.size(); first += kSlice) {
        const std::size_t end = std::min(first + kSlice, placed.size());
        handles.clear();
        for (std::size_t i = first; i < end; ++i) {
            handles.push_back(placed[i].handle);
        }
        std::vector<WindowRead> read = source_.readWindows(handles);
        for (std::size_t i = first; i < end; ++i) {
            WindowRead& one = read[i - first];
            const std::size_t parent = placed[i].parent;
            Node& node = nodes_[i];
            node.kept = one.read && (parent == kTopLevel || nodes_[parent].kept);
            if (!node.kept) {
                ++windowsGone_;
                continue;
            }
            node.window = std::move(one.window);
            node.window.handle = placed[i].handle;
            node.window.classIndex = keepClass(std::move(one.windowClass));
            if (parent != kTopLevel) {
                nodes_[parent].children.push_back(i);
            }
        }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].parent == kTopLevel && nodes_[i].kept) {
            topLevel_.push_back(i);
        }
    }
}

// Children come after their parent in nodes_, so going backwards every window is complete
// before it is moved into its parent; no recursion, whatever the depth.
void SnapshotRecorder::assemble() {
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        Node& node = nodes_[i];
        node.window.children.reserve(node.children.size());
        for (const std::size_t child : node.children) {
            node.window.children.push_back(std::move(nodes_[child].window));
        }
    }
    desktop_.windows.reserve(topLevel_.size());
    for (const std::size_t top : topLevel_) {
        desktop_.windows.push_back(std::move(nodes_[top].window));
    }
    nodes_.clear();
}

// The index of the class kept with this name and data, kept now if it is new.
std::size_t SnapshotRecorder::keepClass(WindowClass windowClass) {
    std::vector<std::size_t>& named = classes_[upperCase(windowClass.name, desktop_.codePage)];
    for (const std::size_t index : named) {
        if (desktop_.classes[index] == windowClass) {
            return index;
        }
    }
    keepModule(windowClass.module);
    keepIcon(windowClass.icon);
    named.push_back(desktop_.classes.size());
    desktop_.classes.push_back(std::move(windowClass));
    return named.back();
}

// A window's class index is written only where its name does not say which class it is.
void SnapshotRecorder::indexSharedClassNames() {
    for (Window* window : windowsOf(desktop_)) {
        if (classes_.at(upperCase(window->className, desktop_.codePage)).size() == 1) {
            window->classIndex.reset();
        }
    }
}

// A module or icon is recorded when the handle answers: an empty file name or no picture
// means a stale handle, which the recording keeps stale by not listing it.
void SnapshotRecorder::keepModule(SnapshotHandle module) {
    if (module == 0 || !modulesAsked_.insert(module).second) {
        return;
    }
    std::string file = source_.moduleFile(module);
    if (!file.empty()) {
        desktop_.modules.push_back({module, std::move(file)});
    }
}

void SnapshotRecorder::keepIcon(SnapshotHandle icon) {
    if (icon != 0 && iconsAsked_.insert(icon).second) {
        iconsWanted_.push_back(icon);
    }
}

void SnapshotRecorder::readIcons() {
    std::vector<std::string> pngs = source_.iconPngs(iconsWanted_);
    for (std::size_t i = 0; i < iconsWanted_.size() && i < pngs.size(); ++i) {
        if (!pngs[i].empty()) {
            desktop_.icons.push_back({iconsWanted_[i], std::move(pngs[i])});
        }
    }
}

} // namespace win16
