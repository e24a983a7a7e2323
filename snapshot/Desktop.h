#pragma once

// A desktop as a snapshot holds it, and the simulated window manager with it: modules,
// icons, window classes and the window tree. Texts are bytes in the desktop's code page:
// Windows-1252 as the 16-bit window manager kept them, or UTF-8 for a desktop recorded from
// a live one whose texts Windows-1252 cannot hold.

#include "win16/CodePageBytes.h"
#include "win16/NativeFacts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win16 {

// The handles and words of the 16-bit window manager (as win16/win16.h names them).
using SnapshotHandle = std::uint16_t;

struct Module {
    SnapshotHandle handle = 0;
    std::string file;
    friend bool operator==(const Module&, const Module&) = default;
};

// The picture is held as the PNG file it is stored as, so that a snapshot is written back
// as it was read; whoever shows it decodes it.
struct Icon {
    SnapshotHandle handle = 0;
    std::string png;
    friend bool operator==(const Icon&, const Icon&) = default;
};

struct WindowClass {
    std::string name;
    SnapshotHandle module = 0;
    SnapshotHandle icon = 0;
    std::uint16_t style = 0;
    std::uint16_t clsExtra = 0;
    std::uint16_t wndExtra = 0;
    std::vector<std::uint8_t> clsExtraBytes; // at most clsExtra bytes; missing ones read 0
    friend bool operator==(const WindowClass&, const WindowClass&) = default;
};

struct Window {
    SnapshotHandle handle = 0;
    std::string className;
    std::string title;
    std::vector<std::uint8_t> wndExtraBytes; // at most the class's wndExtra bytes
    std::vector<Window> children;
    // Which class of `classes` it has, where several share its name (as classes registered
    // by different programs may on a live desktop); unset, its name says which.
    std::optional<std::size_t> classIndex;
    friend bool operator==(const Window&, const Window&) = default;
};

// The native facts of one window as a recording of a live desktop keeps them (version 3):
// its native id and every fact, in UTF-8 whatever the desktop's code page.
struct RecordedFacts {
    SnapshotHandle window = 0; // a window of the desktop
    std::string nativeId;
    std::vector<Fact> facts;
    friend bool operator==(const RecordedFacts&, const RecordedFacts&) = default;
};

struct Desktop {
    CodePage codePage = CodePage::Windows1252; // of every text below but the facts
    std::vector<Module> modules;
    std::vector<Icon> icons;
    std::vector<WindowClass> classes;
    std::vector<Window> windows;            // top-level windows, topmost first
    std::vector<RecordedFacts> nativeFacts; // at most one a window, in the order recorded
    friend bool operator==(const Desktop&, const Desktop&) = default;
};

} // namespace win16
