#include "winlist/FactListing.h"

#include "win16/CodePageBytes.h"
#include "win16/EscapedText.h"
#include "win16/WindowSystem.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace winlist {

namespace {

const char* statusName(win16::NativeFacts::Status status) {
    switch (status) {
    case win16::NativeFacts::Status::Available:
        return "available";
    case win16::NativeFacts::Status::NotAvailable:
        return "not_available";
    case win16::NativeFacts::Status::Gone:
        return "gone";
    }
    return "gone";
}

// True when none of the eight bytes of `word` needs escaping or checking: each is printable
// ASCII (0x20 to 0x7E) and neither '"' nor '\\'.
bool plainAscii(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101U;
    constexpr std::uint64_t kHigh = 0x8080808080808080U;
    // A byte below n (n at most 0x80) sets its high bit in (word - n) & ~word.
    const auto anyBelow = [](std::uint64_t bytes, std::uint64_t n) {
        return ((bytes - kOnes * n) & ~bytes & kHigh) != 0;
    };
    const auto anyEqual = [&](std::uint64_t byte) { return anyBelow(word ^ (kOnes * byte), 1); };
    return (word & kHigh) == 0 && !anyBelow(word, 0x20) && !anyEqual('"') && !anyEqual('\\') &&
           !anyEqual(0x7F);
}

void appendMember(std::string& out, std::string_view name, std::string_view text) {
    out += ",\"";
    out += name;
    out += "\":";
    appendJsonString(out, text);
}

} // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        // The bytes that stand as they are, in one piece: eight at a time while they are
        // plain ASCII, then one by one.
        std::size_t plain = i;
        for (std::uint64_t word = 0; plain + sizeof word <= utf8.size(); plain += sizeof word) {
            std::memcpy(&word, utf8.data() + plain, sizeof word);
            if (!plainAscii(word)) {
                break;
            }
        }
        while (plain < utf8.size()) {
            const auto c = static_cast<unsigned char>(utf8[plain]);
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
                break;
            }
            ++plain;
        }
        out.append(utf8.data() + i, plain - i);
        i = plain;
        if (i == utf8.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80) {
            const std::size_t length = win16::utf8SequenceLength(utf8, i);
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(utf8.data() + i, length);
                i += length;
            }
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            std::array<char, 8> escape{};
            std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
            out += escape.data();
        } else {
            out += static_cast<char>(byte);
        }
        ++i;
    }
    out += '"';
}

void appendFactLines(std::string& out, const win16::NativeFacts& facts) {
    for (const win16::Fact& fact : facts.facts) {
        win16::appendEscapedText(out, fact.label, win16::CodePage::Utf8);
        out += ": ";
        win16::appendEscapedText(out, fact.shownValue(), win16::CodePage::Utf8);
        out += '\n';
    }
}

void appendFactsJson(std::string& out, const win16::NativeFacts& facts) {
    out += "{\"native_id\":";
    appendJsonString(out, facts.nativeId);
    out += ",\"status\":\"";
    out += statusName(facts.status);
    out += '"';
    if (facts.status != win16::NativeFacts::Status::Available) {
        appendMember(out, "reason", facts.reason);
    }
    out += ",\"recorded\":";
    out += facts.recorded ? "true" : "false";
    out += ",\"facts\":[";
    bool first = true;
    for (const win16::Fact& fact : facts.facts) {
        out += first ? "{\"group\":\"" : ",{\"group\":\"";
        first = false;
        out += win16::factGroupName(fact.group).key;
        // The names of the members in one piece with what stands around them.
        out += "\",\"key\":";
        appendJsonString(out, fact.key);
        out += ",\"label\":";
        appendJsonString(out, fact.label);
        if (!fact.hasValue()) {
            appendMember(out, "missing", fact.missing);
        } else {
            out += ",\"value\":";
            appendJsonString(out, fact.value);
            if (fact.number) {
                out += ",\"number\":";
                out += std::to_string(*fact.number);
            }
            if (!fact.link.empty()) {
                appendMember(out, "link", fact.link);
            }
        }
        out += '}';
    }
    out += "]}";
}

bool appendWindowFacts(std::string& out, std::string_view id, bool json, std::string& problem) {
    win16::WindowSystem& desktop = win16::InstalledWindowSystem();
    const std::string shownId = win16::quotedMessageText(id);
    const win16::HWND hwnd = desktop.windowOfNativeId(id);
    if (hwnd == 0) {
        const win16::NativeFacts none = desktop.nativeFacts(0);
        problem = none.status == win16::NativeFacts::Status::NotAvailable
                      ? "--id: native ids are " + none.reason
                      : "no window has the id " + shownId;
        return false;
    }
    const win16::NativeFacts facts = desktop.nativeFacts(hwnd);
    if (facts.status != win16::NativeFacts::Status::Available) {
        problem = shownId + ": " + facts.reason;
        return false;
    }
    if (json) {
        appendFactsJson(out, facts);
        out += '\n';
    } else {
        appendFactLines(out, facts);
    }
    return true;
}

} // namespace winlist
