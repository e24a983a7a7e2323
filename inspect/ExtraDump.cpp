/*
 * Reads the extra bytes of a window or its class as 16-bit words and turns them into display
 * lines. The count from extraByteCount goes into readExtraWords, whose words feed textLine and
 * hexLine; these two work on the words alone and ask no window.
 */
#include "inspect/ExtraDump.h"

#include "vcl/Exception.h"

namespace inspect {

namespace {

// A control character (DEL among them) shows as a space.
char shownCharacter(unsigned byte) {
    return static_cast<char>(byte < 32 || byte == 0x7F ? 32 : byte);
}

void appendHexWord(std::string& line, unsigned word) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    line += '$';
    // Takes the four hex digits from the top down: 0x1A2F gives 1, A, 2, F at shifts 12, 8, 4, 0.
    for (int shift = 12; shift >= 0; shift -= 4) {
        line += kDigits[(word >> shift) & 0xFu];
    }
    line += ' ';
}

} // namespace

ExtraKind extraKindOf(std::string_view extraType) {
    return extraType == "Class" ? ExtraKind::Class : ExtraKind::Window;
}

std::string extraKindName(ExtraKind kind) {
    return kind == ExtraKind::Class ? "Class" : "Window";
}

win16::WORD extraByteCount(win16::HWND handle, ExtraKind kind) {
    return win16::GetClassWord(handle, kind == ExtraKind::Class ? win16::GCW_CBCLSEXTRA
                                                                : win16::GCW_CBWNDEXTRA);
}

std::vector<win16::WORD> readExtraWords(win16::HWND handle, ExtraKind kind, win16::WORD byteCount) {
    if (byteCount > kMaxExtraBytes) {
        throw vcl::RangeError();
    }
    std::vector<win16::WORD> words;
    // Both bytes of a word must lie within the count: a count of 5 reads offsets 0 and 2, and
    // counts 0 and 1 read nothing.
    for (int offset = 0; offset + 1 < byteCount; offset += 2) {
        words.push_back(kind == ExtraKind::Class ? win16::GetClassWord(handle, offset)
                                                 : win16::GetWindowWord(handle, offset));
    }
    return words;
}

std::string extraText(const std::vector<win16::WORD>& words) {
    std::string text;
    text.reserve(2 * words.size());
    for (const unsigned word : words) {
        // The word 0x4109 gives "A" and then a space, as 0x09 is a control character.
        text += shownCharacter(word >> 8u);
        text += shownCharacter(word & 0xFFu);
    }
    return text;
}

std::string textLine(const std::vector<win16::WORD>& words) {
    return "As Text: " + extraText(words);
}

std::string hexLine(const std::vector<win16::WORD>& words) {
    std::string line = "As Hex: ";
    for (const win16::WORD word : words) {
        appendHexWord(line, word);
    }
    return line;
}

} // namespace inspect
