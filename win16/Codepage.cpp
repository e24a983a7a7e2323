#include "win16/Codepage.h"

#include <QList>

#include <algorithm>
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

std::string upperCase(std::string_view bytes, CodePage page) {
    if (page == CodePage::Windows1252) {
        return cp1252ToUpper(bytes);
    }
    // ASCII, as most class names are, has the same upper case in every code page.
    if (std::ranges::all_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string upper(bytes);
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return upper;
    }
    const QString text = toUnicode(bytes, page);
    QString upper;
    upper.reserve(text.size());
    for (const auto c : text.toUcs4()) {
        const char32_t u = QChar::toUpper(c);
        if (QChar::requiresSurrogates(u)) {
            upper.append(QChar(QChar::highSurrogate(u)));
            upper.append(QChar(QChar::lowSurrogate(u)));
        } else {
            upper.append(QChar(u));
        }
    }
    return upper.toStdString();
}

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The first continuation byte's range rules out overlong forms, surrogates and values
    // past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() - pos < length) {
        return 0;
    }
    if (at(pos + 1) < low || at(pos + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (at(pos + i) < 0x80 || at(pos + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

QString toUnicode(std::string_view bytes, CodePage page) {
    if (page == CodePage::Utf8) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return cp1252ToUnicode(bytes);
}

std::optional<std::string> fromUnicode(const QString& text, CodePage page) {
    if (page == CodePage::Utf8) {
        return text.toStdString();
    }
    return unicodeToCp1252(text);
}

std::size_t wholeCharacterPrefix(std::string_view bytes, std::size_t capacity, CodePage page) {
    if (bytes.size() <= capacity) {
        return bytes.size();
    }
    if (page == CodePage::Windows1252) {
        return capacity;
    }
    std::size_t end = 0;
    while (end < capacity) {
        const std::size_t length = utf8SequenceLength(bytes, end);
        // A stray byte is a character of its own: it is shown as a replacement character.
        const std::size_t step = length == 0 ? 1 : length;
        if (end + step > capacity) {
            break;
        }
        end += step;
    }
    return end;
}

} // namespace win16
