#pragma once

// A live window as its own system knows it: its native id (the X window id, the full
// Windows handle, the accessibility object's bus name and path), where it is, its state,
// its process and every property it carries. This sits beside the 16-bit view of the
// calls in win16.h, which stays as it is; a desktop without native facts (the simulated
// one) says so, and never makes values up.
//
// A record is a list of facts in groups, as a window spy groups them. Each fact has a
// value or says why it has none; nothing is guessed. Texts are UTF-8 whatever the
// backend's code page, whole (never cut to the 128-byte buffers of the calls), and
// bounded by the backend where the system's own value is unbounded.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win16 {

// The groups of a Properties window, in the order it shows them.
enum class FactGroup {
    General,    // native id, title, class, geometry, state
    Styles,     // window and class styles by name (Wine), states (accessibility)
    Links,      // parent, owner, transient-for, children
    Class,      // the class as the system knows it (WM_CLASS; the Win32 class)
    Process,    // process id, executable, command line, thread
    Properties, // every property the window carries, by name (X), attributes (AT-SPI)
};

struct Fact {
    FactGroup group = FactGroup::General;
    // A stable name for scripts and JSON: lower-case words joined by '_' ("map_state",
    // "pid", "x"), or a property's own name ("WM_NAME", "_NET_WM_STATE").
    std::string key;
    // What a reader sees: "Map state", or a property with its type "WM_NAME(UTF8_STRING)".
    std::string label;
    // The value as text, decoded as the system's own tools decode it.
    std::string value;
    // The same value as a number, where it is one (an id, a coordinate, a process id).
    std::optional<std::int64_t> number;
    // Non-empty when there is no value: why ("not set", "not available on this desktop",
    // "window gone", "malformed: 3 bytes where WM_HINTS needs 36"); `value` is then empty.
    std::string missing;
    // The native id of the window this fact names (parent, owner, transient-for, a child),
    // so that a reader can go to it; empty when the fact names no window.
    std::string link;

    bool hasValue() const { return missing.empty(); }
    // The value, or why there is none in parentheses: "(not set)".
    std::string shownValue() const { return hasValue() ? value : "(" + missing + ")"; }
    friend bool operator==(const Fact&, const Fact&) = default;
};

// Every group in the order a Properties window shows them, with the key scripts read in
// JSON ("general") and the caption a reader sees ("General").
struct FactGroupName {
    FactGroup group;
    std::string_view key;
    std::string_view caption;
};
inline constexpr std::array<FactGroupName, 6> kFactGroups{{
    {FactGroup::General, "general", "General"},
    {FactGroup::Styles, "styles", "Styles"},
    {FactGroup::Links, "links", "Links"},
    {FactGroup::Class, "class", "Class"},
    {FactGroup::Process, "process", "Process"},
    {FactGroup::Properties, "properties", "All properties"},
}};

inline const FactGroupName& factGroupName(FactGroup group) {
    return kFactGroups[static_cast<std::size_t>(group)];
}
static_assert([] {
    for (std::size_t i = 0; i < kFactGroups.size(); ++i) {
        if (static_cast<std::size_t>(kFactGroups[i].group) != i) {
            return false;
        }
    }
    return true;
}());

struct NativeFacts {
    enum class Status {
        Available,    // the facts below are the window's
        NotAvailable, // the desktop has no native facts (the simulated desktop)
        Gone,         // the window has gone (or the handle names none)
    };
    Status status = Status::NotAvailable;
    // Why the status is what it is, for a reader, when it is not Available.
    std::string reason;
    // The window's native id as its system's tools spell it ("0x800017").
    std::string nativeId;
    // True for facts read back from a recording rather than from the live window.
    bool recorded = false;
    std::vector<Fact> facts;
};

// The facts a backend makes, each in one line.
namespace facts {

inline Fact fact(FactGroup group, std::string key, std::string label, std::string value) {
    Fact made;
    made.group = group;
    made.key = std::move(key);
    made.label = std::move(label);
    made.value = std::move(value);
    return made;
}

// A number, shown as `text` (hex, say) or else in decimal.
inline Fact number(FactGroup group, std::string key, std::string label, std::string text,
                   std::int64_t value) {
    Fact made = fact(group, std::move(key), std::move(label), std::move(text));
    made.number = value;
    return made;
}

inline Fact number(FactGroup group, std::string key, std::string label, std::int64_t value) {
    return number(group, std::move(key), std::move(label), std::to_string(value), value);
}

inline Fact missing(FactGroup group, std::string key, std::string label, std::string why) {
    Fact made = fact(group, std::move(key), std::move(label), {});
    made.missing = std::move(why);
    return made;
}

// A fact naming another window by its native id (and the id as a number), so that a reader
// can go to it; `note` follows the id in the value.
inline Fact link(FactGroup group, std::string key, std::string label, const std::string& id,
                 std::int64_t value, const std::string& note = {}) {
    Fact made = number(group, std::move(key), std::move(label), id + note, value);
    made.link = id;
    return made;
}

} // namespace facts

// A number as a user types a native id: hex after 0x (or 0X), or decimal, the whole text;
// nothing for any other text and for 0, which names no window.
inline std::optional<std::uint64_t> parsedNativeNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace win16
