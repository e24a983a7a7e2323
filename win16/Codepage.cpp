#include "win16/Codepage.h"

#include <array>
#include <unordered_map>

namespace win16 {

namespace {

// Bytes 0x80..0x9F; all other bytes are the Unicode character of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t toUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHighControls[byte - 0x80u];
    }
    return byte;
}

const std::unordered_map<char16_t, char>& reverseHighControls() {
    static const auto table = [] {
        std::unordered_map<char16_t, char> map;
        for (unsigned i = 0; i < kHighControls.size(); ++i) {
            map.emplace(kHighControls[i], static_cast<char>(0x80 + i));
        }
        return map;
    }();
    return table;
}

char upperByte(unsigned char byte) {
    const bool asciiLower = byte >= 'a' && byte <= 'z';
    const bool latinLower = byte >= 0xE0 && byte <= 0xFE && byte != 0xF7; // 0xF7 is the sign
    if (asciiLower || latinLower) {
        return static_cast<char>(byte - 0x20);
    }
    switch (byte) {
    case 0x9A: // s caron
    case 0x9C: // oe
    case 0x9E: // z caron
        return static_cast<char>(byte - 0x10);
    case 0xFF: // y diaeresis
        return static_cast<char>(0x9F);
    default:
        return static_cast<char>(byte);
    }
}

} // namespace

QString cp1252ToUnicode(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    auto* out = text.data();
    for (const char c : bytes) {
        *out++ = QChar(toUnicode(static_cast<unsigned char>(c)));
    }
    return text;
}

std::optional<std::string> unicodeToCp1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.push_back(static_cast<char>(u));
            continue;
        }
        const auto& reverse = reverseHighControls();
        const auto found = reverse.find(u);
        if (found == reverse.end()) {
            return std::nullopt;
        }
        bytes.push_back(found->second);
    }
    return bytes;
}

std::string cp1252ToUpper(std::string_view bytes) {
    std::string upper(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        upper[i] = upperByte(static_cast<unsigned char>(bytes[i]));
    }
    return upper;
}

} // namespace win16
