#include "winlist/TreeListing.h"

#include "win16/Codepage.h"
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

std::string escapedEntryText(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (std::size_t i = 0; i < cp1252.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp1252[i]);
        out += (i == 0 && byte == ' ') ? hexEscape(byte) : escapeByte(byte);
    }
    return out;
}

std::string entryLine(const vcl::Outline& entries, const vcl::Outline& handles,
                      vcl::Outline::Index index) {
    return escapedEntryText(entries.text(index)) + '\t' + handles.text(index);
}

std::string treeListing(const vcl::Outline& entries, const vcl::Outline& handles) {
    std::string out;
    for (vcl::Outline::Index i = 1; i <= entries.count(); ++i) {
        out.append(static_cast<std::size_t>(2 * (entries.level(i) - 1)), ' ');
        out += escapedEntryText(entries.text(i));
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
