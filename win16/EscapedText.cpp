#include "win16/EscapedText.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace win16 {

namespace {

// What one byte becomes: at most four bytes ("\xNN", or a character of Windows-1252 in
// UTF-8, which takes at most three).
struct Written {
    std::array<char, 4> bytes{};
    unsigned char length = 0;
};
using ByteTable = std::array<Written, 256>;

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

Written hexEscape(unsigned char byte) {
    return {{'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]}, 4};
}

void appendHexEscape(std::string& out, unsigned char byte) {
    const Written w = hexEscape(byte);
    out.append(w.bytes.data(), w.length);
}

// Covers one UTF-16 unit, enough for Windows-1252, which has no character above U+FFFF. The euro
// sign U+20AC becomes E2 82 AC.
Written utf8Of(char16_t character) {
    if (character < 0x80) {
        return {{static_cast<char>(character)}, 1};
    }
    if (character < 0x800) {
        return {{static_cast<char>(0xC0 | (character >> 6)),
                 static_cast<char>(0x80 | (character & 0x3F))},
                2};
    }
    return {{static_cast<char>(0xE0 | (character >> 12)),
             static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
             static_cast<char>(0x80 | (character & 0x3F))},
            3};
}

// Bytes below 0x80 are the same in both code pages; the high half is Windows-1252's.
ByteTable makeTable() {
    ByteTable table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        Written& w = table[byte];
        switch (byte) {
        case '\\':
            w = {{'\\', '\\'}, 2};
            continue;
        case '\t':
            w = {{'\\', 't'}, 2};
            continue;
        case '\n':
            w = {{'\\', 'n'}, 2};
            continue;
        case '\r':
            w = {{'\\', 'r'}, 2};
            continue;
        default:
            break;
        }
        const char16_t character = cp1252Character(static_cast<unsigned char>(byte));
        // The code page's five undefined bytes come back as C1 controls.
        const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
        w = control ? hexEscape(static_cast<unsigned char>(byte)) : utf8Of(character);
    }
    return table;
}

const ByteTable& byteTable() {
    static const ByteTable table = makeTable();
    return table;
}

// A byte that stands for itself in both code pages.
bool isPlainByte(char c) {
    return c >= 0x20 && c < 0x7F && c != '\\';
}

// Where the bytes from `at` on that stand for themselves end: eight at a time while all eight
// are printable ASCII other than the backslash (the tests of "some byte is" are exact).
std::size_t plainRunEnd(std::string_view text, std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    std::size_t end = at;
    for (; end + 8 <= text.size(); end += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + end, 8);
        const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHighs; // a byte < 0x20
        const std::uint64_t above = ((word + kOnes * (127 - 0x7E)) | word) & kHighs; // > 0x7E
        const std::uint64_t slashes = word ^ (kOnes * '\\');
        const std::uint64_t slash = (slashes - kOnes) & ~slashes & kHighs; // a backslash
        if ((below | above | slash) != 0) {
            break;
        }
    }
    while (end < text.size() && isPlainByte(text[end])) {
        ++end;
    }
    return end;
}

void appendUnicodeEscape(std::string& out, char32_t character) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHexDigits[(character >> shift) & 0x0F];
    }
}

// Writes the character of UTF-8 whose lead byte (0x80 or above) is at `i`: a bidirectional
// control as \uNNNN; a C1 control (U+0080..U+009F, lead byte 0xC2 then 0x80..0x9F) as the
// bytes it is, as any byte that is not part of a valid sequence; the rest as it is. Returns
// how many bytes it took.
std::size_t appendUtf8Character(std::string& out, std::string_view text, std::size_t i) {
    if (const auto bidi = bidiControlAt(text, i)) {
        appendUnicodeEscape(out, *bidi);
        return 3;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    const bool control = length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
                         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (length == 0 || control) {
        const std::size_t n = length == 0 ? 1 : length;
        for (std::size_t k = 0; k < n; ++k) {
            appendHexEscape(out, static_cast<unsigned char>(text[i + k]));
        }
        return n;
    }
    out.append(text.substr(i, length));
    return length;
}

} // namespace

std::optional<char32_t> bidiControlAt(std::string_view utf8, std::size_t at) {
    if (at + 3 > utf8.size() || static_cast<unsigned char>(utf8[at]) != 0xE2) {
        return std::nullopt;
    }
    const auto second = static_cast<unsigned char>(utf8[at + 1]);
    const auto third = static_cast<unsigned char>(utf8[at + 2]);
    const bool control = (second == 0x80 && third >= 0xAA && third <= 0xAE) || // U+202A..E
                         (second == 0x81 && third >= 0xA6 && third <= 0xA9);   // U+2066..9
    if (!control) {
        return std::nullopt;
    }
    return char32_t{0x2000} | (char32_t{second & 0x3Fu} << 6) | (third & 0x3Fu);
}

std::string terminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80) {
            i += appendUtf8Character(out, utf8, i);
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            appendHexEscape(out, byte);
        } else {
            out += utf8[i];
        }
        ++i;
    }
    return out;
}

void escapeJsonControls(std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        const auto byte = static_cast<unsigned char>(json[i]);
        if (const auto bidi = bidiControlAt(json, i)) {
            appendUnicodeEscape(out, *bidi);
            i += 3;
        } else if (byte == 0xC2 && i + 1 < json.size() &&
                   static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
            appendUnicodeEscape(out, static_cast<unsigned char>(json[i + 1]));
            i += 2;
        } else {
            out += json[i];
            ++i;
        }
    }
    json = std::move(out);
}

void appendEscapedText(std::string& out, std::string_view text, CodePage page) {
    const ByteTable& table = byteTable();
    for (std::size_t i = 0; i < text.size();) {
        // A run of printable ASCII but the backslash (a leading space aside) is written whole.
        const std::size_t run = i == 0 && text[0] == ' ' ? 0 : plainRunEnd(text, i);
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (page == CodePage::Utf8 && byte >= 0x80) {
            i += appendUtf8Character(out, text, i);
            continue;
        }
        if (i == 0 && byte == ' ') {
            appendHexEscape(out, byte);
        } else {
            const Written& w = table[byte];
            out.append(w.bytes.data(), w.length);
        }
        ++i;
    }
}

std::string escapedText(std::string_view text, CodePage page) {
    std::string out;
    // A starting size only: escapes can make the output up to four times as long.
    out.reserve(text.size());
    appendEscapedText(out, text, page);
    return out;
}

std::string messageText(std::string_view utf8) {
    if (utf8.size() <= kMessageTextBytes) {
        return escapedText(utf8, CodePage::Utf8);
    }
    // Cutting first keeps an escape from being split, and makes the limit count source bytes: 64
    // control bytes still come out as up to 256 characters before the mark.
    std::string out =
        escapedText(utf8.substr(0, wholeCharacterPrefix(utf8, kMessageTextBytes, CodePage::Utf8)),
                    CodePage::Utf8);
    out += kCutMark;
    return out;
}

std::string quotedMessageText(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : messageText(utf8)) {
        // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so this matches only real
        // quotes. Backslashes are already doubled, so a backslash followed by a quote comes out as
        // three backslashes and a quote.
        if (c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

} // namespace win16
