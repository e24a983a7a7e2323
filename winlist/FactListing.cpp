#include "winlist/FactListing.h"

#include "win16/Codepage.h"
#include "win16/EscapedText.h"
#include "win16/WindowSystem.h"

#include <array>
#include <cstdio>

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
        // The bytes that stand as they are, in one piece.
        std::size_t plain = i;
        while (plain < utf8.size()) {
            const auto c = static_cast<unsigned char>(utf8[plain]);
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
                break;
            }
            ++plain;
        }
        out.append(utf8, i, plain - i);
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
                out.append(utf8, i, length);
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
        out += '"';
        appendMember(out, "key", fact.key);
        appendMember(out, "label", fact.label);
        if (!fact.hasValue()) {
            appendMember(out, "missing", fact.missing);
        } else {
            appendMember(out, "value", fact.value);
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
