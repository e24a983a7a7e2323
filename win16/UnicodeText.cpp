/*
 * Converts texts between the installed backend's code page and QString, and makes control
 * characters visible for display. The backend is looked up on each conversion, so a newly
 * installed one takes effect at the next call. shownText decodes first and marks afterwards,
 * because the marks are chosen by Unicode value, not by byte.
 */
#include "win16/UnicodeText.h"

#include "win16/WindowSystem.h"

#include <algorithm>
#include <array>

namespace win16 {

QString textToUnicode(std::string_view bytes) {
    return toUnicode(bytes, InstalledWindowSystem().codePage());
}

QString shownText(std::string_view bytes) {
    return withVisibleMarks(textToUnicode(bytes));
}

QString withVisibleMarks(const QString& text) {
    // These ranges must match the branches of the loop below: a character added only there would
    // be missed whenever the text holds no other marked one.
    const auto marked = [](QChar character) {
        const char16_t c = character.unicode();
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
               (c >= 0x2066 && c <= 0x2069);
    };
    if (std::none_of(text.begin(), text.end(), marked)) {
        return text;
    }
    // The names the standards give them: a mark no font can fail to draw.
    static constexpr std::array<const char*, 32> kC0{
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    static constexpr std::array<const char*, 5> kEmbeddings{"LRE", "RLE", "PDF", "LRO", "RLO"};
    static constexpr std::array<const char*, 4> kIsolates{"LRI", "RLI", "FSI", "PDI"};
    const auto mark = [](const char* name) {
        return QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>');
    };
    QString shown;
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        // The value is the index: 0x1B is 27, giving "<ESC>".
        if (c < 0x20) {
            shown += mark(kC0[c]);
        } else if (c == 0x7F) {
            shown += mark("DEL");
        } else if (c >= 0x80 && c <= 0x9F) {
            // Four hex digits padded with zeros; toUpper raises the digits a to f, so 0x9B becomes
            // "<U+009B>".
            shown += QStringLiteral("<U+%1>").arg(int(c), 4, 16, QLatin1Char('0')).toUpper();
        } else if (c >= 0x202A && c <= 0x202E) {
            // Offset from the start of the range: 0x202E gives index 4, "<RLO>".
            shown += mark(kEmbeddings[c - 0x202A]);
        } else if (c >= 0x2066 && c <= 0x2069) {
            shown += mark(kIsolates[c - 0x2066]);
        } else {
            shown += character;
        }
    }
    return shown;
}

std::optional<std::string> unicodeToText(const QString& text) {
    return fromUnicode(text, InstalledWindowSystem().codePage());
}

} // namespace win16
