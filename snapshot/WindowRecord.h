#pragma once

// What a snapshot parser keeps of each window: a compact record, in file order (each window
// before its children), for the reader to check once the whole file is known to be JSON.
// A JSON tree of 65,535 windows would cost more to build and to free than the parse itself.

#include "snapshot/LargeBlockAllocator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

// A JSON value as a window's key holds it, in 16 bytes: scalars as they are, texts as a view
// of the parser's storage (valid while the parser lives), containers by their kind alone
// (what is in them is checked by the parser and never read).
struct RecordValue {
    enum class Kind : std::uint8_t {
        Absent,
        Null,
        Boolean,
        Signed,
        Unsigned,
        Float,
        Text,
        Array,
        Object
    };

    Kind kind = Kind::Absent;
    bool boolean = false;
    std::uint32_t textLength = 0;
    union {
        std::int64_t signedValue; // Signed: a negative integer, or -0
        std::uint64_t unsignedValue = 0;
        double floatValue;
        const char* textData; // Text, in UTF-8
    };

    bool present() const { return kind != Kind::Absent; }
    std::string_view text() const { return {textData, textLength}; }
    void setText(std::string_view utf8) {
        kind = Kind::Text;
        textData = utf8.data();
        textLength = static_cast<std::uint32_t>(utf8.size());
    }
};

// A value of the root's "windows" array, or of a window's "children" array: 64 bytes, so
// that the records of 65,535 windows take 4 MiB. The keys every window has (its handle,
// class and title) are held in the record; the keys few windows have, and the value of an
// element that is no object, in a RareValues of their own, made the first time one is given.
struct WindowRecord {
    static constexpr std::uint32_t kTopLevel = UINT32_MAX;
    static constexpr std::uint32_t kNoRareValues = UINT32_MAX;

    std::uint32_t parent = kTopLevel;   // the record whose "children" hold it
    std::uint32_t span = 1;             // records from it to its last descendant, itself included
    std::uint32_t rare = kNoRareValues; // its RareValues in WindowRecords::rare
    bool isObject = false;
    bool hasChildList = false; // "children" holds an array (its windows follow this record)
    RecordValue handle;
    RecordValue className; // the "class" key
    RecordValue title;
};

struct RareValues {
    RecordValue value; // the element itself, when it is not an object
    RecordValue wndExtraBytes;
    RecordValue children;   // "children" when it holds no array
    RecordValue classIndex; // version 2: which of the classes of its name it has
    RecordValue unknownKey; // the first key, in key order, that a window cannot have
};

static_assert(sizeof(RecordValue) == 16);
static_assert(sizeof(WindowRecord) == 64, "the records of 65,535 windows take 4 MiB");

// The records of one file, in file order, and the rare values of those that have any.
struct WindowRecords {
    std::vector<WindowRecord, LargeBlockAllocator<WindowRecord>> windows;
    std::vector<RareValues> rare;

    std::size_t size() const { return windows.size(); }
    const WindowRecord& operator[](std::size_t record) const { return windows[record]; }
    WindowRecord& operator[](std::size_t record) { return windows[record]; }

    // A record's rare values: all absent where it has none.
    const RareValues& rareOf(std::size_t record) const {
        static const RareValues kNone{};
        const std::uint32_t index = windows[record].rare;
        return index == WindowRecord::kNoRareValues ? kNone : rare[index];
    }
    // Made when first asked for.
    RareValues& rareFor(std::size_t record) {
        std::uint32_t& index = windows[record].rare;
        if (index == WindowRecord::kNoRareValues) {
            index = static_cast<std::uint32_t>(rare.size());
            rare.emplace_back();
        }
        return rare[index];
    }

    // Where the value of a known key goes (a number of kWindowKeys, below).
    RecordValue& field(std::size_t record, std::size_t key);

    // The index of a record among the elements of its list (the root's "windows" or its
    // parent's "children"), counted from the spans: for the messages, which alone ask.
    std::uint32_t position(std::size_t record) const {
        const std::uint32_t parent = windows[record].parent;
        std::size_t sibling = parent == WindowRecord::kTopLevel ? 0 : std::size_t{parent} + 1;
        std::uint32_t count = 0;
        for (; sibling < record; sibling += windows[sibling].span) {
            ++count;
        }
        return count;
    }

    void clear() {
        windows.clear();
        rare.clear();
    }
};

// The keys a window may have: the one list of them, for both readings.
inline constexpr std::array<std::string_view, 6> kWindowKeys = {
    "handle", "class", "title", "wndExtraBytes", "children", "classIndex"};

// The number of a key in kWindowKeys; kWindowKeys.size() for a key a window cannot have.
// Asked for every key of every window: the keys differ in length, or else in their first
// letter, so one comparison at most says which it is.
constexpr std::size_t windowKeyNumber(std::string_view key) {
    std::size_t number = 0;
    while (number < kWindowKeys.size() &&
           (kWindowKeys[number].size() != key.size() || kWindowKeys[number][0] != key[0])) {
        ++number;
    }
    return number < kWindowKeys.size() && kWindowKeys[number] == key ? number : kWindowKeys.size();
}
static_assert(
    [] {
        for (std::size_t i = 0; i < kWindowKeys.size(); ++i) {
            for (std::size_t k = i + 1; k < kWindowKeys.size(); ++k) {
                if (kWindowKeys[i].size() == kWindowKeys[k].size() &&
                    kWindowKeys[i][0] == kWindowKeys[k][0]) {
                    return false;
                }
            }
        }
        return true;
    }(),
    "windowKeyNumber tells the keys apart by their length and first letter");
inline constexpr std::size_t kChildrenKey = windowKeyNumber("children");

inline RecordValue& WindowRecords::field(std::size_t record, std::size_t key) {
    switch (key) {
    case windowKeyNumber("handle"):
        return windows[record].handle;
    case windowKeyNumber("class"):
        return windows[record].className;
    case windowKeyNumber("title"):
        return windows[record].title;
    case windowKeyNumber("wndExtraBytes"):
        return rareFor(record).wndExtraBytes;
    case kChildrenKey:
        return rareFor(record).children;
    default:
        return rareFor(record).classIndex;
    }
}

} // namespace win16
