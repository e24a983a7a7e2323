/*
 * Translates the role, state and relation numbers used on the accessibility bus into lower-case
 * English names. Each table is indexed directly by number, so an entry's position is its meaning.
 * The three public functions pass their table and a kind word to nameIn, which falls back to the
 * kind and the number when the table ends too soon. Newer numbers therefore still give a readable,
 * non-empty text.
 */
#include "win16/atspi/AtspiNames.h"

#include <array>
#include <string_view>

namespace win16::atspi {

namespace {

// In the order of their numbers on the bus.
constexpr std::array<std::string_view, 130> kRoles = {
    "invalid",
    "accelerator label",
    "alert",
    "animation",
    "arrow",
    "calendar",
    "canvas",
    "check box",
    "check menu item",
    "color chooser",
    "column header",
    "combo box",
    "date editor",
    "desktop icon",
    "desktop frame",
    "dial",
    "dialog",
    "directory pane",
    "drawing area",
    "file chooser",
    "filler",
    "focus traversable",
    "font chooser",
    "frame",
    "glass pane",
    "html container",
    "icon",
    "image",
    "internal frame",
    "label",
    "layered pane",
    "list",
    "list item",
    "menu",
    "menu bar",
    "menu item",
    "option pane",
    "page tab",
    "page tab list",
    "panel",
    "password text",
    "popup menu",
    "progress bar",
    "push button",
    "radio button",
    "radio menu item",
    "root pane",
    "row header",
    "scroll bar",
    "scroll pane",
    "separator",
    "slider",
    "spin button",
    "split pane",
    "status bar",
    "table",
    "table cell",
    "table column header",
    "table row header",
    "tearoff menu item",
    "terminal",
    "text",
    "toggle button",
    "tool bar",
    "tool tip",
    "tree",
    "tree table",
    "unknown",
    "viewport",
    "window",
    "extended",
    "header",
    "footer",
    "paragraph",
    "ruler",
    "application",
    "autocomplete",
    "editbar",
    "embedded",
    "entry",
    "chart",
    "caption",
    "document frame",
    "heading",
    "page",
    "section",
    "redundant object",
    "form",
    "link",
    "input method window",
    "table row",
    "tree item",
    "document spreadsheet",
    "document presentation",
    "document text",
    "document web",
    "document email",
    "comment",
    "list box",
    "grouping",
    "image map",
    "notification",
    "info bar",
    "level bar",
    "title bar",
    "block quote",
    "audio",
    "video",
    "definition",
    "article",
    "landmark",
    "log",
    "marquee",
    "math",
    "rating",
    "timer",
    "static",
    "math fraction",
    "math root",
    "subscript",
    "superscript",
    "description list",
    "description term",
    "description value",
    "footnote",
    "content deletion",
    "content insertion",
    "mark",
    "suggestion",
    "push button menu",
};

// Indexed by bit number across the whole state set, not within one 32-bit word: "indeterminate" is
// 32, the first bit of the second word. An entry inserted or removed in the middle would rename
// every state after it.
constexpr std::array<std::string_view, 44> kStates = {
    "invalid",         "active",
    "armed",           "busy",
    "checked",         "collapsed",
    "defunct",         "editable",
    "enabled",         "expandable",
    "expanded",        "focusable",
    "focused",         "has tooltip",
    "horizontal",      "iconified",
    "modal",           "multi line",
    "multiselectable", "opaque",
    "pressed",         "resizable",
    "selectable",      "selected",
    "sensitive",       "showing",
    "single line",     "stale",
    "transient",       "vertical",
    "visible",         "manages descendants",
    "indeterminate",   "required",
    "truncated",       "animated",
    "invalid entry",   "supports autocompletion",
    "selectable text", "is default",
    "visited",         "checkable",
    "has popup",       "read only",
};

// Indexed by relation number, from "null" at 0 to "error for" at 22. addRelations builds fact keys
// from these names by replacing spaces with '_', so rewording one also changes the key that
// scripts see. It also capitalises the first letter, so each name must begin with a lower-case
// one.
constexpr std::array<std::string_view, 23> kRelations = {
    "null",        "label for",        "labelled by",     "controller for", "controlled by",
    "member of",   "tooltip for",      "node child of",   "node parent of", "extended",
    "flows to",    "flows from",       "subwindow of",    "embeds",         "embedded by",
    "popup for",   "parent window of", "description for", "described by",   "details",
    "details for", "error message",    "error for",
};

// A template because the three tables differ in length, which is part of a std::array's type. The
// length must equal the number of entries listed: a larger one would compile, and leave empty
// names at the end that are returned in place of the fallback.
template <std::size_t N>
std::string nameIn(const std::array<std::string_view, N>& names, std::uint32_t number,
                   const char* kind) {
    // The number is unsigned, so this one comparison covers the whole range. With 130 roles, 129
    // gives "push button menu" and 130 gives "role 130".
    if (number < names.size()) {
        return std::string(names[number]);
    }
    return std::string(kind) + ' ' + std::to_string(number);
}

} // namespace

std::string roleName(std::uint32_t role) {
    return nameIn(kRoles, role, "role");
}

// Takes a bit position, not a mask: 12 gives "focused", and 44, the first past the table, gives
// "state 44".
std::string stateName(std::uint32_t bit) {
    return nameIn(kStates, bit, "state");
}

// Relation 23 is the first without a name and gives "relation 23".
std::string relationName(std::uint32_t relation) {
    return nameIn(kRelations, relation, "relation");
}

} // namespace win16::atspi
