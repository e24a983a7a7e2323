#pragma once

// Range-checked conversions into narrow integer types and overflow-checked 16-bit
// arithmetic. Never a silent wrap: a value that does not fit raises RangeError, a result
// that does not fit raises OverflowError.

#include "vcl/Exception.h"

#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vcl {

template <std::integral To, std::integral From> constexpr To checkedCast(From value) {
    if (!std::in_range<To>(value)) {
        throw RangeError();
    }
    return static_cast<To>(value);
}

// Signed 16-bit arithmetic, as the program's "integer" is 16 bits wide.
constexpr std::int16_t add16(std::int16_t a, std::int16_t b) {
    const int result = int{a} + int{b};
    if (!std::in_range<std::int16_t>(result)) {
        throw OverflowError();
    }
    return static_cast<std::int16_t>(result);
}

constexpr std::int16_t sub16(std::int16_t a, std::int16_t b) {
    const int result = int{a} - int{b};
    if (!std::in_range<std::int16_t>(result)) {
        throw OverflowError();
    }
    return static_cast<std::int16_t>(result);
}

constexpr std::int16_t mul16(std::int16_t a, std::int16_t b) {
    const int result = int{a} * int{b};
    if (!std::in_range<std::int16_t>(result)) {
        throw OverflowError();
    }
    return static_cast<std::int16_t>(result);
}

// An ordinary string-to-integer conversion: optional spaces, an optional sign and decimal
// digits, nothing else. A text that is not such a number, or one beyond 32 bits, raises
// ConvertError naming the text.
std::int32_t strToInt(std::string_view text);

} // namespace vcl
