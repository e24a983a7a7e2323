#pragma once

// Turns whatever desktop a window manager shows into a Desktop that a snapshot can hold,
// through a WindowSource that reads its windows: the window-system calls of any backend
// (win16/simulated/DesktopRecorder.h) or the Windows calls of the agent. It records the
// windows the walks report (nested as the child walks of each window report them), the
// class of each window with its words and class extra bytes, each window's extra bytes, and
// the modules and icons the classes name. Nothing that the source cannot reach is recorded:
// classes no window has, modules and icons no class names, handles that answer nothing (a
// stale module or icon stays a stale handle in the recording).
//
// A live desktop moves while it is read: a window that has gone by the time it is asked for
// its class is left out with its children. Programs may register classes of one name with
// different data (each X client's "InputOutput" has its own module): each is kept, and the
// windows of such a name say by index which class is theirs. A source that can walk the
// whole desktop at once and read many windows together (a live one) is asked so: the tree in
// one walk, the windows and icons in batches. A UTF-8 desktop whose texts
// all show the same in Windows-1252 is recorded in Windows-1252, as version 1.

#include "snapshot/Desktop.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win16 {

// One window of a walk of the whole desktop (WindowSource::wholeTree): its handle and its
// depth below its top-level window (0: a top-level window).
struct TreePlace {
    SnapshotHandle handle = 0;
    int depth = 0;
};

// What WindowSource::readWindow gives of one window.
struct WindowRead {
    bool read = false; // false: the window has gone
    Window window;
    WindowClass windowClass;
};

class WindowSource {
public:
    virtual ~WindowSource() = default;

    // Of every text the source gives, each valid in it.
    virtual CodePage codePage() const = 0;
    // Parent 0: the top-level windows, topmost first. Else every descendant of the window,
    // depth first, each before its own children; none for a window that has gone.
    virtual std::vector<SnapshotHandle> walk(SnapshotHandle parent) = 0;
    // The whole desktop in one walk where the source has one: each window of walk(0) followed
    // by what walk() gives of it, each with its depth. Nothing: the recorder learns the
    // nesting from walk() of every window.
    virtual std::optional<std::vector<TreePlace>> wholeTree() { return std::nullopt; }
    // The window's class name, title and extra bytes (as many as its class reserves, trailing
    // zeros left out) and its class (the name, the words, the class extra bytes likewise);
    // false when the window has gone.
    virtual bool readWindow(SnapshotHandle handle, Window& window, WindowClass& windowClass) = 0;
    // The same for many windows at once, in the order given.
    virtual std::vector<WindowRead> readWindows(std::span<const SnapshotHandle> handles);
    // Empty for a handle that answers nothing.
    virtual std::string moduleFile(SnapshotHandle module) = 0;
    virtual std::string iconPng(SnapshotHandle icon) = 0;
    // The same for many icons at once, in the order given.
    virtual std::vector<std::string> iconPngs(std::span<const SnapshotHandle> icons);
};

class SnapshotRecorder {
public:
    explicit SnapshotRecorder(WindowSource& source) : source_(source) {}

    Desktop record();

    // Windows that were listed but had gone when they were read.
    std::size_t windowsGone() const { return windowsGone_; }

private:
    static constexpr std::size_t kTopLevel = std::numeric_limits<std::size_t>::max();

    // A window listed by the walks, and the index of its parent among them.
    struct Placed {
        SnapshotHandle handle;
        std::size_t parent; // kTopLevel for a top-level window
    };
    struct Node {
        Window window;
        bool kept = false;
        std::vector<std::size_t> children; // indices into nodes_
    };

    std::vector<Placed> placeWindows();
    void placeFromWalks(std::vector<Placed>& placed);
    void readWindows(const std::vector<Placed>& placed);
    std::size_t keepClass(WindowClass windowClass);
    void keepModule(SnapshotHandle module);
    void keepIcon(SnapshotHandle icon);
    void readIcons();
    void assemble();
    void indexSharedClassNames();

    WindowSource& source_;
    Desktop desktop_;
    std::vector<Node> nodes_;           // as placed
    std::vector<std::size_t> topLevel_; // the top-level windows kept, as indices into nodes_
    std::unordered_set<SnapshotHandle> seen_;
    // By upper-case name: the classes of that name, as indices into desktop_.classes.
    std::unordered_map<std::string, std::vector<std::size_t>> classes_;
    std::unordered_set<SnapshotHandle> modulesAsked_;
    std::unordered_set<SnapshotHandle> iconsAsked_;
    std::vector<SnapshotHandle> iconsWanted_; // in the order the classes name them
    std::size_t windowsGone_ = 0;
};

// The extra bytes of a recording: the first `count` bytes (missing ones are zero), trailing
// zeros left out, since missing bytes read as zero.
std::vector<std::uint8_t> recordedExtraBytes(std::vector<std::uint8_t> bytes, std::size_t count);

} // namespace win16
