/*
 * Records the live window tree by walking the top-level windows and rebuilding each one's nesting
 * from flat lists of descendants. recordTree collects one tree in nodes_, readWindow fills each
 * node and files its class through keepClass, and a class kept for the first time brings its
 * module and icon along. The handle tables, seen_ and classes_ last for the whole run, while
 * nodes_ is emptied for each top-level window. indexSharedClassNames has to come last, as only
 * then is the number of classes under a name final. A Recorder is good for one run, since record
 * moves the result out.
 */
#include "Recording.h"

#include "WindowQueries.h"
#include "win16/HandleTable.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace agent {

namespace {

// Clamps where a plain cast would wrap: 70,000 becomes 65,535, not 4,464.
std::uint16_t saturated(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}

// The first `count` bytes as the word queries read them (bytes past what the agent read
// are 0), trailing zeros left out.
std::string extraBytes(const std::string& bytes, std::uint16_t count) {
    std::string kept = bytes.substr(0, std::min<std::size_t>(bytes.size(), count));
    while (!kept.empty() && kept.back() == '\0') {
        kept.pop_back();
    }
    return kept;
}

// Class names compare as the window manager compares them, without regard to case.
std::string upperCase(const std::string& utf8) {
    // The first call only measures and the second fills the buffer. Empty or unconvertible text
    // gives length 0 and so an empty result.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    // Three bytes per UTF-16 unit are enough: a single unit needs at most three in UTF-8, and a
    // surrogate pair needs four for its two units.
    std::string upper(wide.size() * 3, '\0');
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), upper.data(),
                            static_cast<int>(upper.size()), nullptr, nullptr);
    upper.resize(static_cast<std::size_t>(std::max(bytes, 0)));
    return upper;
}

class Recorder {
public:
    Recording record() {
        // All top-level windows get their handles before any child does, so a child cannot take
        // the low 16 bits one of them would use.
        const WalkReply top = walkWindows(0);
        std::vector<std::uint16_t> topLevel;
        for (const WalkedWindow& window : top.windows) {
            if (const auto handle = handleOf(window.window)) {
                topLevel.push_back(*handle);
            }
        }
        for (const std::uint16_t handle : topLevel) {
            recordTree(handle);
        }
        indexSharedClassNames();
        return std::move(recording_);
    }

private:
    // Children are indices into nodes_ because pointers would break when the vector grows.
    struct Node {
        RecordedWindow window;
        std::vector<std::size_t> children;
    };
    // One step on the path from the top-level window to the current one. The descendants tell when
    // the walk has left this window's subtree.
    struct Open {
        std::size_t node;
        bool kept;
        std::unordered_set<std::uint16_t> descendants;
    };

    // As Quarrow's backend gives handles: the low 16 bits when free.
    std::optional<std::uint16_t> handleOf(std::uint64_t window) {
        return windows_.handleFor(window, static_cast<std::uint16_t>(window & 0xFFFF));
    }

    std::vector<std::uint16_t> walk(std::uint16_t parent) {
        std::vector<std::uint16_t> handles;
        const auto id = windows_.idOf(parent);
        if (!id) {
            return handles;
        }
        for (const WalkedWindow& window : walkWindows(*id).windows) {
            if (const auto handle = handleOf(window.window)) {
                handles.push_back(*handle);
            }
        }
        return handles;
    }

    void recordTree(std::uint16_t topLevel) {
        // The set spans all trees, so a window that turns up in two walks is recorded once, where
        // it was first met.
        if (!seen_.insert(topLevel).second) {
            return;
        }
        nodes_.clear();
        nodes_.push_back({});
        if (!readWindow(topLevel, nodes_[0].window)) {
            ++recording_.windowsGone;
            return;
        }
        std::vector<Open> open;
        for (const std::uint16_t handle : walk(topLevel)) {
            if (!seen_.insert(handle).second) {
                continue;
            }
            const std::vector<std::uint16_t> below = walk(handle);
            // Closes windows until one is left that has this handle below it. If the walk of A
            // gives B, C, D and only C lies under B, then D closes C and B, the stack is empty,
            // and D goes to node 0. This relies on a parent coming before its descendants.
            while (!open.empty() && !open.back().descendants.contains(handle)) {
                open.pop_back();
            }
            const bool parentKept = open.empty() || open.back().kept;
            const std::size_t parent = open.empty() ? 0 : open.back().node;
            const std::size_t index = nodes_.size();
            nodes_.push_back({});
            // Below a window that was dropped nothing is read, and each such descendant counts as
            // gone too.
            const bool kept = parentKept && readWindow(handle, nodes_[index].window);
            if (kept) {
                nodes_[parent].children.push_back(index);
            } else {
                ++recording_.windowsGone;
            }
            // A dropped window is opened as well, otherwise its descendants would be attached to
            // the window above it.
            open.push_back({index, kept, {below.begin(), below.end()}});
        }
        // Children come after their parents: backwards, each is whole before it moves.
        for (std::size_t i = nodes_.size(); i-- > 0;) {
            for (const std::size_t child : nodes_[i].children) {
                nodes_[i].window.children.push_back(std::move(nodes_[child].window));
            }
        }
        recording_.windows.push_back(std::move(nodes_[0].window));
    }

    // The handle must come from handleOf, as the result of idOf is used unchecked. An empty class
    // name is taken to mean that the window is gone; the caller then drops the node.
    bool readWindow(std::uint16_t handle, RecordedWindow& window) {
        const WindowReply reply = describeWindow(*windows_.idOf(handle));
        window.handle = handle;
        window.className = reply.className;
        if (window.className.empty()) {
            return false;
        }
        window.title = reply.title;
        RecordedClass windowClass;
        windowClass.name = reply.className;
        windowClass.style = static_cast<std::uint16_t>(reply.style & 0xFFFF);
        windowClass.clsExtra = saturated(reply.clsExtra);
        windowClass.wndExtra = saturated(reply.wndExtra);
        if (!reply.moduleFile.empty()) {
            // Handle 0 stands for no module, and also for one the table could give no handle;
            // icons follow the same rule.
            windowClass.module = modules_.handleFor(reply.moduleFile).value_or(0);
        }
        if (reply.icon != 0) {
            windowClass.icon = icons_.handleFor(reply.icon).value_or(0);
            if (windowClass.icon != 0 && !reply.iconPng.empty()) {
                // Pictures and module files are held aside here and enter the recording only when
                // a class that names them is kept.
                iconPictures_.emplace(windowClass.icon, reply.iconPng);
            }
        }
        if (windowClass.module != 0) {
            moduleFiles_.emplace(windowClass.module, reply.moduleFile);
        }
        windowClass.clsExtraBytes = extraBytes(reply.clsExtraBytes, windowClass.clsExtra);
        window.classIndex = keepClass(std::move(windowClass));
        // windowClass has been moved from by now, so the size is read from the kept class.
        // classIndex is set for each window at this stage and may be cleared later.
        window.wndExtraBytes =
            extraBytes(reply.wndExtraBytes, recording_.classes[*window.classIndex].wndExtra);
        return true;
    }

    // The index of the class kept with this name and data, kept now if it is new.
    std::size_t keepClass(RecordedClass windowClass) {
        std::vector<std::size_t>& named = classes_[upperCase(windowClass.name)];
        // The list is found without regard to case, but the comparison covers the name as written.
        // Two spellings with the same data therefore stay two classes under one key.
        for (const std::size_t index : named) {
            if (recording_.classes[index] == windowClass) {
                return index;
            }
        }
        keepModule(windowClass.module);
        keepIcon(windowClass.icon);
        named.push_back(recording_.classes.size());
        recording_.classes.push_back(std::move(windowClass));
        return named.back();
    }

    // A window's class index is written only where its name does not say which class it is.
    void indexSharedClassNames() {
        std::vector<RecordedWindow*> all;
        for (RecordedWindow& window : recording_.windows) {
            all.push_back(&window);
        }
        // The list grows while it is read, so the loop goes by index. The pointers stay valid
        // because no window vector changes here.
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (RecordedWindow& child : all[i]->children) {
                all.push_back(&child);
            }
            if (classes_.at(upperCase(all[i]->className)).size() == 1) {
                all[i]->classIndex.reset();
            }
        }
    }

    void keepModule(std::uint16_t module) {
        // The insert makes sure a module shared by several classes is listed once; its file was
        // stored by readWindow before the class was filed.
        if (module != 0 && modulesKept_.insert(module).second) {
            recording_.modules.push_back({module, moduleFiles_.at(module)});
        }
    }

    void keepIcon(std::uint16_t icon) {
        if (icon == 0 || !iconsKept_.insert(icon).second) {
            return;
        }
        // An icon without a picture gets no entry, though the class still carries its handle.
        if (const auto found = iconPictures_.find(icon); found != iconPictures_.end()) {
            recording_.icons.push_back({icon, found->second});
        }
    }

    Recording recording_;
    win16::HandleTable<std::uint64_t> windows_;
    win16::HandleTable<std::string> modules_;
    win16::HandleTable<std::uint64_t> icons_;
    std::unordered_map<std::uint16_t, std::string> moduleFiles_;
    std::unordered_map<std::uint16_t, std::string> iconPictures_;
    std::unordered_set<std::uint16_t> modulesKept_;
    std::unordered_set<std::uint16_t> iconsKept_;
    std::unordered_set<std::uint16_t> seen_;
    // By upper-case name: the classes of that name, as indices into recording_.classes.
    std::unordered_map<std::string, std::vector<std::size_t>> classes_;
    std::vector<Node> nodes_;
};

} // namespace

Recording recordDesktop() {
    return Recorder().record();
}

} // namespace agent
