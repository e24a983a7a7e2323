#pragma once

// A desktop with its windows in one block instead of a tree: each window before its
// children, siblings in order, and their texts one after the other in one string, so that a
// desktop of 65,535 windows is a few blocks rather than a tree of small objects. The reader
// makes it (readFlatSnapshotFile) and the simulated window manager is built from it.

#include "snapshot/Desktop.h"
#include "snapshot/LargeBlockAllocator.h"
#include "snapshot/Snapshot.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

struct FlatWindow {
    static constexpr std::uint8_t kClassIndexGiven = 1; // the file said which class (version 2)
    static constexpr std::uint8_t kOwnClassName = 2;    // spelt unlike its class's name

    SnapshotHandle handle = 0;
    SnapshotHandle parent = 0;     // 0: a top-level window
    std::uint32_t classIndex = 0;  // in classes
    std::uint32_t titleOffset = 0; // in texts
    std::uint32_t titleLength = 0;
    std::uint32_t nameOffset = 0; // in texts, with kOwnClassName: the name as the file spells it
    std::uint32_t nameLength = 0;
    std::uint32_t extraOffset = 0; // in extraBytes
    std::uint16_t extraLength = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const FlatWindow&, const FlatWindow&) = default;
};

// Blocks of a large desktop are mapped on their own (LargeBlockAllocator.h): room reserved
// for the windows a file may hold costs nothing until it is written.
using TextBlock = std::basic_string<char, std::char_traits<char>, LargeBlockAllocator<char>>;

struct FlatDesktop {
    CodePage codePage = CodePage::Windows1252;
    std::vector<Module> modules;
    std::vector<Icon> icons;
    std::vector<WindowClass> classes;
    // top-level windows topmost first, each before its children
    std::vector<FlatWindow, LargeBlockAllocator<FlatWindow>> windows;
    TextBlock texts;
    std::vector<std::uint8_t> extraBytes;
    std::vector<RecordedFacts> nativeFacts;

    std::string_view title(const FlatWindow& window) const {
        return std::string_view(texts).substr(window.titleOffset, window.titleLength);
    }
    std::string_view className(const FlatWindow& window) const {
        return (window.flags & FlatWindow::kOwnClassName) != 0
                   ? std::string_view(texts).substr(window.nameOffset, window.nameLength)
                   : std::string_view(classes[window.classIndex].name);
    }
};

// The same desktop as a tree.
Desktop treeDesktop(FlatDesktop flat);

// parseSnapshot and readSnapshotFile (Snapshot.h) giving the desktop flat: the same checks,
// the same messages.
FlatDesktop parseFlatSnapshot(std::string_view bytes, const std::string& fileName,
                              JsonReading reading = JsonReading::Fast);
FlatDesktop readFlatSnapshotFile(const std::string& path);

} // namespace win16
