#include "win16/CodePageBytes.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace win16 {

namespace {

// Bytes 0x80..0x9F; all other bytes are the Unicode character of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

const std::unordered_map<char32_t, char>& reverseHighControls() {
    static const auto table = [] {
        std::unordered_map<char32_t, char> map;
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

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The character of a valid sequence of `length` bytes at `pos`.
char32_t codePointAt(std::string_view bytes, std::size_t pos, std::size_t length) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (length == 1) {
        return lead;
    }
    auto c = static_cast<char32_t>(lead & (0xFFu >> (length + 1)));
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(bytes[pos + k]) & 0x3Fu);
    }
    return c;
}

// Calls `visit` with each character of a UTF-8 text, U+FFFD for each byte of no valid
// sequence; stops when it returns false.
template <typename Visit> void eachCharacter(std::string_view bytes, Visit visit) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (!visit(length == 0 ? kReplacement : codePointAt(bytes, i, length))) {
            return;
        }
        i += length == 0 ? 1 : length;
    }
}

#ifdef _WIN32
// In the agent: as the Windows calls it reads compare class names.
char32_t upperCharacter(char32_t c) {
    if (c >= 0x10000) {
        return c;
    }
    wchar_t text[2] = {static_cast<wchar_t>(c), L'\0'};
    ::CharUpperBuffW(text, 1);
    return static_cast<char32_t>(text[0]);
}
#else
// The simple upper-case mapping of Unicode, as the C library's UTF-8 locale has it, but
// for the Greek letters with a subscript iota: their upper case is a title-case letter,
// and they keep their own form, as in Qt.
char32_t upperCharacter(char32_t c) {
    if (c < 0x80) {
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    }
    const bool subscriptIota =
        (c >= 0x1F80 && c <= 0x1FAF && (c & 0x8) == 0) || c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3;
    if (subscriptIota) {
        return c;
    }
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{}) {
        return c;
    }
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
}
#endif

} // namespace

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

char16_t cp1252Character(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHighControls[byte - 0x80u];
    }
    return byte;
}

std::string utf8Text(std::string_view bytes, CodePage page) {
    std::string out;
    out.reserve(bytes.size());
    if (page == CodePage::Windows1252) {
        for (const char byte : bytes) {
            appendUtf8(out, cp1252Character(static_cast<unsigned char>(byte)));
        }
        return out;
    }
    eachCharacter(bytes, [&](char32_t c) {
        appendUtf8(out, c);
        return true;
    });
    return out;
}

std::optional<std::string> utf8ToCp1252(std::string_view utf8, char32_t* foreign) {
    std::string bytes;
    bytes.reserve(utf8.size());
    bool fits = true;
    eachCharacter(utf8, [&](char32_t c) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes.push_back(static_cast<char>(c));
            return true;
        }
        const auto& reverse = reverseHighControls();
        const auto found = reverse.find(c);
        if (found == reverse.end()) {
            fits = false;
            if (foreign != nullptr) {
                *foreign = c;
            }
            return false;
        }
        bytes.push_back(found->second);
        return true;
    });
    if (!fits) {
        return std::nullopt;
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
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return cp1252ToUpper(bytes);
    }
    std::string upper;
    upper.reserve(bytes.size());
    eachCharacter(bytes, [&](char32_t c) {
        appendUtf8(upper, upperCharacter(c));
        return true;
    });
    return upper;
}

} // namespace win16
