#include "winlist/TreeListing.h"

#include "win16/Codepage.h"
#include "win16/WindowSystem.h"
#include "winlist/WindowList.h"

#include <array>
#include <exception>
#include <vector>

namespace winlist {

namespace {

bool isControlByte(unsigned char byte) {
    switch (byte) {
    case 0x7F:
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
        return true;
    default:
        return byte < 0x20;
    }
}

std::string hexEscape(unsigned char byte) {
    constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    return {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
}

std::string escapeByte(unsigned char byte) {
    switch (byte) {
    case '\\':
        return "\\\\";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        break;
    }
    if (isControlByte(byte)) {
        return hexEscape(byte);
    }
    const char plain = static_cast<char>(byte);
    return win16::cp1252ToUnicode(std::string_view(&plain, 1)).toStdString();
}

} // namespace

std::string escapedEntryText(std::string_view text, win16::CodePage page) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (page == win16::CodePage::Utf8 && byte >= 0x80) {
            const std::size_t length = win16::utf8SequenceLength(text, i);
            // C1 controls (U+0080..U+009F, lead byte 0xC2 then 0x80..0x9F) are escaped as
            // the bytes they are, as is any byte that is not part of a valid sequence.
            const bool control =
                length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
            if (length == 0 || control) {
                const std::size_t n = length == 0 ? 1 : length;
                for (std::size_t k = 0; k < n; ++k) {
                    out += hexEscape(static_cast<unsigned char>(text[i + k]));
                }
                i += n;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        out += (i == 0 && byte == ' ') ? hexEscape(byte) : escapeByte(byte);
        ++i;
    }
    return out;
}

std::string treeListing(const vcl::Outline& entries, const vcl::Outline& handles) {
    const win16::CodePage page = win16::InstalledWindowSystem().codePage();
    std::string out;
    for (vcl::Outline::Index i = 1; i <= entries.count(); ++i) {
        out.append(static_cast<std::size_t>(2 * (entries.level(i) - 1)), ' ');
        out += escapedEntryText(entries.text(i), page);
        out += '\t';
        out += handles.text(i);
        out += '\n';
    }
    return out;
}

int openEveryTopLevelEntry(WindowList& list,
                           const std::function<void(const std::string&)>& report) {
    list.find();
    const vcl::Outline& entries = list.entries();
    // Item ids stay put while the indices behind an opened entry shift.
    std::vector<vcl::Outline::ItemId> topLevel;
    for (int row = 0; row < entries.childCount(vcl::Outline::kRoot); ++row) {
        topLevel.push_back(entries.childAt(vcl::Outline::kRoot, row));
    }
    int failures = 0;
    for (const auto item : topLevel) {
        try {
            list.select(entries.indexOf(item));
            list.children();
        } catch (const std::exception& e) {
            ++failures;
            report(e.what());
        }
    }
    return failures;
}

} // namespace winlist
