#pragma once

// A WindowSystem that answers every call as the 16-bit window manager would, from an
// in-memory Desktop. Unknown and stale handles of every kind get what the window manager
// gives them: 0, an empty text, no enumeration.
//
// Windows are linked as the window manager links them (parent, first and last child, next
// and previous sibling) and found through a table indexed by handle, so that every query,
// and taking a window out, costs the same on a desktop of 65,535 windows as on one of ten.

#include "snapshot/Desktop.h"
#include "snapshot/FlatDesktop.h"
#include "snapshot/Snapshot.h"
#include "win16/WindowSystem.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win16 {

class SimulatedDesktop : public WindowSystem {
public:
    SimulatedDesktop() = default;
    // The desktop must hold what a snapshot holds: non-zero handles used once, every
    // window of a listed class (by its index where several classes share its name).
    // Anything else raises WindowSystemError.
    explicit SimulatedDesktop(Desktop desktop);
    // A desktop as the reader gives it, its classes found already.
    explicit SimulatedDesktop(FlatDesktop desktop);
    // Windows point into the desktop's own class list.
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    CodePage codePage() const override { return codePage_; }
    bool enumWindows(const Visitor& visit) override;
    bool enumChildWindows(HWND parent, const Visitor& visit) override;
    std::string windowText(HWND hwnd) const override;
    std::string className(HWND hwnd) const override;
    WORD classWord(HWND hwnd, int index) const override;
    WORD windowWord(HWND hwnd, int offset) const override;
    std::string moduleFileName(HINSTANCE module) const override;
    HICON copyIcon(HINSTANCE module, HICON icon) override;
    bool destroyIcon(HICON icon) override;
    Picture iconImage(HICON icon) const override;

    // A recording's native facts (version 3), marked as recorded; a desktop without them
    // has none, and a window of a recording that has none says it was not recorded.
    std::string nativeId(HWND hwnd) const override;
    HWND windowOfNativeId(std::string_view id) override;
    NativeFacts nativeFacts(HWND hwnd) const override;

    // Another program closing a window while this one runs: the window and all its
    // descendants go away, and their handles become stale. False for an unknown handle.
    bool destroyWindow(HWND hwnd);
    // Another program registering a class: false, and nothing registered, when the name is
    // in use (compared without regard to case).
    bool registerClass(WindowClass windowClass);
    // Another program opening a window (with its children) as the last child of `parent`
    // (0: behind every top-level window). A window of handle 0, of a handle in use or of an
    // unknown class, or an unknown parent, raises WindowSystemError and changes nothing.
    void createWindow(HWND parent, Window window);
    bool isWindow(HWND hwnd) const { return slots_[hwnd] != 0; }

    // Icons made by copyIcon and not yet destroyed.
    std::size_t liveIconCopies() const { return liveCopies_; }
    // How often destroyIcon was asked to free an icon that belongs to the desktop (a class
    // icon), which the program must never do.
    std::size_t classIconDestroyRequests() const { return classIconDestroyRequests_; }

private:
    struct Node {
        const WindowClass* windowClass = nullptr;
        std::uint32_t titleOffset = 0; // in titles_
        std::uint32_t titleLength = 0;
        std::uint32_t extraOffset = 0; // in extraBytes_
        std::uint16_t extraLength = 0;
        HWND parent = 0; // 0: a top-level window
        HWND firstChild = 0;
        HWND lastChild = 0;
        HWND previous = 0;
        HWND next = 0;
    };
    struct IconEntry {
        Picture image;
        bool copy = false;
    };

    void addResources(std::vector<Module>& modules, std::vector<Icon>& icons);
    void addRecordedFacts(std::vector<RecordedFacts>& recorded);
    void addClass(const WindowClass& windowClass);
    void addTree(Window& top, HWND parent);
    void addWindow(Window& window, HWND parent);
    void addNode(HWND hwnd, HWND parent, Node added);
    void link(HWND hwnd, Node& linked);
    void unlink(const Node& unlinked);
    void forget(HWND hwnd); // its node is freed and its handle stale
    const Node* find(HWND hwnd) const;
    Node& node(HWND hwnd) { return nodes_[slots_[hwnd]]; } // a living window's
    const Node& node(HWND hwnd) const { return nodes_[slots_[hwnd]]; }
    const WindowClass* classOf(HWND hwnd) const;
    const WindowClass* classFor(const Window& window) const;
    std::vector<HWND> descendants(HWND parent) const;
    bool visitLiving(const std::vector<HWND>& handles, const Visitor& visit) const;
    HICON freeIconHandle();

    CodePage codePage_ = CodePage::Windows1252;
    std::deque<WindowClass> classes_; // a class keeps its place as others are registered
    std::unordered_map<std::string, const WindowClass*> classesByName_; // upper-case names
    std::unordered_set<std::string> sharedNames_; // upper-case names of several classes
    std::unordered_map<HINSTANCE, std::string> modules_;
    std::unordered_map<HICON, IconEntry> icons_;
    std::unordered_set<HICON> classIconHandles_; // listed or not, never handed to a copy
    // Node 0 stands for no window: the slot of every handle not in use names it. A window
    // taken out leaves its node behind, unused.
    std::vector<Node, LargeBlockAllocator<Node>> nodes_ =
        std::vector<Node, LargeBlockAllocator<Node>>(1);
    std::vector<std::uint16_t> slots_ = std::vector<std::uint16_t>(0x10000, 0);
    TextBlock titles_;                       // every window's title, one after the other
    std::vector<std::uint8_t> extraBytes_;   // every window's extra bytes, likewise
    const WindowClass* lastClass_ = nullptr; // while the desktop is built
    std::string lastClassName_;
    HWND firstTopLevel_ = 0;
    HWND lastTopLevel_ = 0;
    HICON nextIconHandle_ = 0x3A06;
    std::unordered_map<HWND, RecordedFacts> recorded_;
    std::unordered_map<std::string, HWND> byNativeId_;    // as recorded
    std::unordered_map<std::uint64_t, HWND> byNumericId_; // ids that are numbers
    std::size_t liveCopies_ = 0;
    std::size_t classIconDestroyRequests_ = 0;
};

// The Windows 3.1-style session compiled into the program (":/win16/desktop.json").
Desktop builtinDesktop();

// The simulated desktop of a snapshot file, or of the built-in desktop for an empty path.
// The memory that reading took is given back to the system before it returns, so that a
// large desktop leaves behind only what the simulated desktop keeps.
std::shared_ptr<SimulatedDesktop> loadSimulatedDesktop(const std::string& snapshotFile);

} // namespace win16
