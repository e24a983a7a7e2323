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

// A value of the root's "windows" array, or of a window's "children" array: 144 bytes, so
// that the records of 65,535 windows take 9 MiB.
struct WindowRecord {
    static constexpr std::uint32_t kTopLevel = UINT32_MAX;

    std::uint32_t parent = kTopLevel; // the record whose "children" hold it
    std::uint32_t position = 0;       // its index in that array
    std::uint32_t span = 1;           // records from it to its last descendant, itself included
    bool isObject = false;
    bool hasChildList = false; // "children" holds an array (its windows follow this record)
    RecordValue value;         // the element itself, when it is not an object
    RecordValue handle;
    RecordValue className; // the "class" key
    RecordValue title;
    RecordValue wndExtraBytes;
    RecordValue children;   // "children" when it holds no array
    RecordValue classIndex; // version 2: which of the classes of its name it has
    RecordValue unknownKey; // the first key, in key order, that a window cannot have
};

static_assert(sizeof(RecordValue) == 16);
static_assert(sizeof(WindowRecord) == 144, "the records of 65,535 windows take 9 MiB");

// The keys a window may have, each with the field of WindowRecord that holds its value:
// the one mapping of keys to fields, for both readings.
struct WindowKey {
    std::string_view name;
    RecordValue WindowRecord::*field;
};
inline constexpr std::array<WindowKey, 6> kWindowKeys = {{
    {"handle", &WindowRecord::handle},
    {"class", &WindowRecord::className},
    {"title", &WindowRecord::title},
    {"wndExtraBytes", &WindowRecord::wndExtraBytes},
    {"children", &WindowRecord::children},
    {"classIndex", &WindowRecord::classIndex},
}};

// The number of a key in kWindowKeys; kWindowKeys.size() for a key a window cannot have.
constexpr std::size_t windowKeyNumber(std::string_view key) {
    std::size_t number = 0;
    while (number < kWindowKeys.size() && kWindowKeys[number].name != key) {
        ++number;
    }
    return number;
}
inline constexpr std::size_t kChildrenKey = windowKeyNumber("children");

// The records of one file, in file order.
using WindowRecords = std::vector<WindowRecord, LargeBlockAllocator<WindowRecord>>;

} // namespace win16
