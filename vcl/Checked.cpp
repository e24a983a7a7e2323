/*
 * Parses decimal text by hand into a 64-bit accumulator, so that the range can be tested before
 * narrowing to 32 bits.
 */
#include "vcl/Checked.h"

#include <string>

namespace vcl {

std::int32_t strToInt(std::string_view text) {
    auto invalid = [text] {
        std::string message = "'";
        message.append(text).append("' is not a valid integer value");
        return ConvertError(message);
    };
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) {
        throw invalid();
    }
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') {
            throw invalid();
        }
        value = value * 10 + (c - '0');
        // One past INT32_MAX is let through because -2147483648 needs it; without the minus sign
        // the range test below rejects it. Stopping here also keeps a long run of digits from
        // overflowing 64 bits.
        if (value > std::int64_t{INT32_MAX} + 1) {
            throw invalid();
        }
    }
    value = negative ? -value : value;
    if (!std::in_range<std::int32_t>(value)) {
        throw invalid();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace vcl
