#include "win16/simulated/DesktopRecorder.h"

#include "snapshot/Snapshot.h"
#include "win16/Codepage.h"
#include "win16/simulated/IconImage.h"

#include <algorithm>
#include <optional>

namespace win16 {

namespace {

// The extra bytes as the word queries give them, little-endian; trailing zeros are left out,
// since missing bytes read as zero.
template <typename ReadWord> std::vector<std::uint8_t> extraBytes(WORD count, ReadWord readWord) {
    std::vector<std::uint8_t> bytes(count, 0);
    for (unsigned offset = 0; offset < count; offset += 2) {
        const WORD word = readWord(static_cast<int>(offset));
        bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
        if (offset + 1 < count) {
            bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
    while (!bytes.empty() && bytes.back() == 0) {
        bytes.pop_back();
    }
    return bytes;
}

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
    auto narrow = unicodeToCp1252(toUnicode(utf8, CodePage::Utf8));
    if (!narrow || std::any_of(narrow->begin(), narrow->end(), isUndefinedInWindows1252)) {
        return std::nullopt;
    }
    const std::size_t wideCut = wholeCharacterPrefix(utf8, kTextBuffer - 1, CodePage::Utf8);
    const std::size_t narrowCut = std::min(narrow->size(), kTextBuffer - 1);
    if (toUnicode(std::string_view(utf8).substr(0, wideCut), CodePage::Utf8) !=
        cp1252ToUnicode(std::string_view(*narrow).substr(0, narrowCut))) {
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

Desktop DesktopRecorder::record() {
    desktop_.codePage = system_.codePage();
    std::vector<HWND> topLevel;
    system_.enumWindows([&](HWND hwnd) {
        topLevel.push_back(hwnd);
        return true;
    });
    for (const HWND hwnd : topLevel) {
        recordTree(hwnd);
    }
    indexSharedClassNames();
    narrowWhereTheSame(desktop_);
    return std::move(desktop_);
}

std::vector<HWND> DesktopRecorder::walk(HWND parent) {
    std::vector<HWND> handles;
    system_.enumChildWindows(parent, [&](HWND hwnd) {
        handles.push_back(hwnd);
        return true;
    });
    return handles;
}

// The child walk of a window gives all its descendants, depth first; the walks of the
// descendants themselves say which of them is whose parent. Each window goes under the
// nearest window before it in the walk that reports it as its own, so that the recorded
// tree walks in the same order as the live one, and a tree that changed between two walks
// still comes out as a tree.
void DesktopRecorder::recordTree(HWND topLevel) {
    if (topLevel == 0 || !seen_.insert(topLevel).second) {
        return;
    }
    const std::size_t root = nodes_.size();
    nodes_.push_back({});
    if (!readWindow(topLevel, nodes_[root].window)) {
        nodes_.pop_back();
        ++windowsGone_;
        return;
    }
    struct Open {
        std::size_t node;
        bool kept;
        std::unordered_set<HWND> descendants;
    };
    std::vector<Open> open;
    for (const HWND hwnd : walk(topLevel)) {
        if (hwnd == 0 || !seen_.insert(hwnd).second) {
            continue;
        }
        const std::vector<HWND> below = walk(hwnd);
        while (!open.empty() && !open.back().descendants.contains(hwnd)) {
            open.pop_back();
        }
        const bool parentKept = open.empty() || open.back().kept;
        const std::size_t parent = open.empty() ? root : open.back().node;
        const std::size_t index = nodes_.size();
        nodes_.push_back({});
        const bool kept = parentKept && readWindow(hwnd, nodes_[index].window);
        if (kept) {
            nodes_[parent].children.push_back(index);
        } else {
            ++windowsGone_;
        }
        open.push_back({index, kept, std::unordered_set<HWND>(below.begin(), below.end())});
    }
    desktop_.windows.push_back(assemble(root));
    nodes_.clear();
}

// Children come after their parent in nodes_, so going backwards every window is complete
// before it is moved into its parent; no recursion, whatever the depth.
Window DesktopRecorder::assemble(std::size_t root) {
    for (std::size_t i = nodes_.size(); i-- > root;) {
        Node& node = nodes_[i];
        node.window.children.reserve(node.children.size());
        for (const std::size_t child : node.children) {
            node.window.children.push_back(std::move(nodes_[child].window));
        }
    }
    return std::move(nodes_[root].window);
}

// False for a window that has gone: the window manager gives it no class name.
bool DesktopRecorder::readWindow(HWND hwnd, Window& window) {
    window.handle = hwnd;
    window.className = text(system_.className(hwnd));
    if (window.className.empty()) {
        return false;
    }
    window.title = text(system_.windowText(hwnd));
    window.classIndex = keepClass(readClass(hwnd, window.className));
    const WORD wndExtra = desktop_.classes[*window.classIndex].wndExtra;
    window.wndExtraBytes =
        extraBytes(wndExtra, [&](int offset) { return system_.windowWord(hwnd, offset); });
    return true;
}

WindowClass DesktopRecorder::readClass(HWND hwnd, const std::string& name) {
    WindowClass windowClass;
    windowClass.name = name;
    windowClass.style = system_.classWord(hwnd, GCW_STYLE);
    windowClass.clsExtra = system_.classWord(hwnd, GCW_CBCLSEXTRA);
    windowClass.wndExtra = system_.classWord(hwnd, GCW_CBWNDEXTRA);
    windowClass.module = system_.classWord(hwnd, GCW_HMODULE);
    windowClass.icon = system_.classWord(hwnd, GCW_HICON);
    windowClass.clsExtraBytes = extraBytes(
        windowClass.clsExtra, [&](int offset) { return system_.classWord(hwnd, offset); });
    return windowClass;
}

// The index of the class kept with this name and data, kept now if it is new.
std::size_t DesktopRecorder::keepClass(WindowClass windowClass) {
    std::vector<std::size_t>& named = classes_[upperCase(windowClass.name, system_.codePage())];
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
void DesktopRecorder::indexSharedClassNames() {
    for (Window* window : windowsOf(desktop_)) {
        if (classes_.at(upperCase(window->className, system_.codePage())).size() == 1) {
            window->classIndex.reset();
        }
    }
}

// A module or icon is recorded when the handle answers: an empty file name or no picture
// means a stale handle, which the recording keeps stale by not listing it.
void DesktopRecorder::keepModule(HINSTANCE module) {
    if (module == 0 || !modulesAsked_.insert(module).second) {
        return;
    }
    std::string file = text(system_.moduleFileName(module));
    if (!file.empty()) {
        desktop_.modules.push_back({module, std::move(file)});
    }
}

void DesktopRecorder::keepIcon(HICON icon) {
    if (icon == 0 || !iconsAsked_.insert(icon).second) {
        return;
    }
    QImage image = system_.iconImage(icon);
    if (image.isNull()) {
        return;
    }
    // A snapshot holds icons of at most 256 x 256 pixels; a live desktop's may be larger.
    if (image.width() > kMaxIconSide || image.height() > kMaxIconSide) {
        image =
            image.scaled(kMaxIconSide, kMaxIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    desktop_.icons.push_back(iconOfImage(icon, image));
}

// A text as the calls' callers see it: it ends at its first NUL. A UTF-8 text is kept as it
// is shown, a byte of no valid sequence as U+FFFD: a snapshot holds only valid UTF-8.
std::string DesktopRecorder::text(std::string bytes) const {
    if (const auto end = bytes.find('\0'); end != std::string::npos) {
        bytes.resize(end);
    }
    if (system_.codePage() == CodePage::Utf8) {
        return toUnicode(bytes, CodePage::Utf8).toStdString();
    }
    return bytes;
}

} // namespace win16
