#pragma once

// Two desktops compared window by window, for a check that a program's windows are what
// they were (two recordings of it, before and after a change). Handles differ between two
// runs of a program, so windows are matched by their place in the tree and their class:
//
// - Two windows can correspond only when their parents correspond (top-level windows: the
//   desktops) and their class names are equal, compared without regard to case.
// - Top-level windows pair whatever their order (their stacking changes with every click):
//   first windows equal all the way down in classes and titles, then of the same class and
//   title, then of the same class, each time in the order of the desktops.
// - Among the children of two corresponding parents, the corresponding pairs keep their
//   order and are as many as possible; of the pairings with that many, the one with the
//   most pairs of equal titles is taken (the earliest, if several). A run of windows equal
//   in class and title at the start or end of both lists always pairs up. Lists too long to
//   weigh every pairing (more than kMaxWeighedPairs after those runs are set aside) are
//   paired in order instead: each window with the next one of its class. So the weighing
//   costs at most 1,000 cells for each window of the two lists (n * m / (n + m) is at most
//   1,000 when n * m is at most 4,000,000), and the whole comparison stays linear in the
//   windows compared; classes, modules and icons are found through indexes.
// - A window left without a partner, with everything below it, was removed (old desktop)
//   or added (new one). A removed and an added window whose whole subtrees are equal in
//   classes and titles are one window moved, from one place to the other, and what is
//   below them corresponds in order. When the two are children of corresponding parents,
//   the window was reordered among its siblings (the order of a dialog's controls).
// - Corresponding windows are compared by title, the spelling of the class name and the
//   window extra bytes; classes of the same name by style, extra-byte counts and bytes,
//   module file and icon picture. Handles are never compared. Where several classes share
//   a name (a recording of a live desktop), each pairs with an equal one of the other
//   desktop first, then with the next one left of its name.
//
// - Where both recordings kept native facts, corresponding windows are compared by them
//   too (compare/FactDiff.h): each key a field "fact.KEY", the ids, geometry and state,
//   which change from run to run, only when DiffOptions::allFacts asks for them.
//
// A window is named by its path: from the top, each step its class name and its number
// among the siblings of that class, counted from 0 in the desktop it is in.

#include "snapshot/Desktop.h"
#include "win16/win16.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace compare {

inline constexpr std::size_t kMaxWeighedPairs = 4'000'000;

struct PathStep {
    std::string className; // as the desktop spells it
    int number = 0;        // among the siblings of the same class
    friend bool operator==(const PathStep&, const PathStep&) = default;
};
using WindowPath = std::vector<PathStep>;

// A field that differs, both values as text. Every text of a comparison is UTF-8, whatever
// code page the two desktops were in.
struct FieldChange {
    std::string field; // "title", "class", "windowExtraBytes", "style", "classExtraCount",
                       // "windowExtraCount", "classExtraBytes", "module", "icon"; "place"
                       // (a reordered window's place among its siblings, from 1)
    std::string before;
    std::string after;
    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// The top-level window a window is inside, as a line names it.
struct TopLevelWindow {
    std::string title;
    std::string className;
    friend bool operator==(const TopLevelWindow&, const TopLevelWindow&) = default;
};

struct WindowChange {
    enum class Kind { Added, Removed, Changed, Moved, Reordered };
    Kind kind = Kind::Changed;
    WindowPath oldPath;                   // all but Added
    WindowPath newPath;                   // all but Removed
    std::string title;                    // in the new desktop; in the old one for Removed
    int below = 0;                        // Added, Removed, Moved, Reordered: the windows below it
    std::vector<FieldChange> fields;      // Changed; Moved and Reordered when it changed as well
                                          // (Reordered: its place first)
    std::optional<TopLevelWindow> inside; // for a window below a top-level one: that one (in
                                          // the old desktop for Removed)
};

struct ClassChange {
    enum class Kind { Added, Removed, Changed };
    Kind kind = Kind::Changed;
    std::string name;
    std::vector<FieldChange> fields; // Changed
};

struct DesktopDiff {
    // In the order of the new tree; a removed window where it stood among the new ones.
    std::vector<WindowChange> windows;
    // In the order of the new desktop's classes, the removed ones after them.
    std::vector<ClassChange> classes;

    bool equal() const { return windows.empty() && classes.empty(); }
};

struct DiffOptions {
    bool allFacts = false; // also the native facts that change from run to run
};

DesktopDiff diffDesktops(const win16::Desktop& older, const win16::Desktop& newer,
                         DiffOptions options = {});

// The style bits by name, in the order of the class-data window's boxes, joined by " | ";
// bits that have no box as 0xNNNN after them; "(none)" for 0.
std::string styleNames(win16::WORD style);

} // namespace compare
