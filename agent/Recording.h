#pragma once

// The desktop the agent sees, recorded as Quarrow records one through its window calls:
// handles as Quarrow gives them (a window's low 16 bits unless another window holds them,
// modules and icons numbered as first seen), the tree from the child walks, one class per
// name and data, and the modules and icons the kept classes name. See
// docs/snapshot-format.md.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace agent {

struct RecordedModule {
    std::uint16_t handle = 0;
    std::string file;
};

struct RecordedIcon {
    std::uint16_t handle = 0;
    std::string png;
};

struct RecordedClass {
    std::string name;
    std::uint16_t module = 0;
    std::uint16_t icon = 0;
    std::uint16_t style = 0;
    std::uint16_t clsExtra = 0;
    std::uint16_t wndExtra = 0;
    std::string clsExtraBytes; // trailing zeros left out
    friend bool operator==(const RecordedClass&, const RecordedClass&) = default;
};

struct RecordedWindow {
    std::uint16_t handle = 0;
    std::string className;
    std::string title;
    std::string wndExtraBytes; // trailing zeros left out
    std::vector<RecordedWindow> children;
    // Its class in `classes`, where several classes share its name (as the IME class of
    // every Wine program does); unset, the name says which.
    std::optional<std::size_t> classIndex;
};

// Texts are UTF-8.
struct Recording {
    std::vector<RecordedModule> modules;
    std::vector<RecordedIcon> icons;
    std::vector<RecordedClass> classes;
    std::vector<RecordedWindow> windows;
    std::size_t windowsGone = 0;
};

Recording recordDesktop();

} // namespace agent
