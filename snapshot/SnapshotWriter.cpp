#include "snapshot/Snapshot.h"

#include "win16/CodePageBytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace win16 {

namespace {

// Keys in the order the format lists them, so that the file reads as written by hand.
using Json = nlohmann::ordered_json;

// A UTF-8 text that is not valid UTF-8 is written as it is shown: each stray byte as U+FFFD.
std::string utf8(const std::string& text, CodePage page) {
    return utf8Text(text, page);
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    digits.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        digits.push_back(kDigits[byte >> 4]);
        digits.push_back(kDigits[byte & 0x0F]);
    }
    return digits;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            text.push_back(k <= count ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=');
        }
    }
    return text;
}

Json moduleJson(const Module& module, CodePage page) {
    return Json{{"handle", module.handle}, {"file", utf8(module.file, page)}};
}

Json iconJson(const Icon& icon, const std::string& path) {
    if (icon.png.empty()) {
        throw SnapshotError("", path + ".png", "the icon has no image");
    }
    return Json{{"handle", icon.handle}, {"png", base64(icon.png)}};
}

Json classJson(const WindowClass& windowClass, CodePage page) {
    Json json{{"name", utf8(windowClass.name, page)},
              {"module", windowClass.module},
              {"icon", windowClass.icon},
              {"style", windowClass.style},
              {"clsExtra", windowClass.clsExtra},
              {"wndExtra", windowClass.wndExtra}};
    if (!windowClass.clsExtraBytes.empty()) {
        json["clsExtraBytes"] = hex(windowClass.clsExtraBytes);
    }
    return json;
}

Json windowsJson(const std::vector<Window>& windows, const std::string& path, int level,
                 CodePage page);

Json windowJson(const Window& window, const std::string& path, int level, CodePage page) {
    if (level > kMaxChildLevels) {
        throw SnapshotError(
            "", path, "windows nested deeper than " + std::to_string(kMaxChildLevels) + " levels");
    }
    Json json{{"handle", window.handle}, {"class", utf8(window.className, page)}};
    if (window.classIndex) {
        json["classIndex"] = *window.classIndex;
    }
    json["title"] = utf8(window.title, page);
    if (!window.wndExtraBytes.empty()) {
        json["wndExtraBytes"] = hex(window.wndExtraBytes);
    }
    if (!window.children.empty()) {
        json["children"] = windowsJson(window.children, path + ".children", level + 1, page);
    }
    return json;
}

Json windowsJson(const std::vector<Window>& windows, const std::string& path, int level,
                 CodePage page) {
    Json list = Json::array();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        list.push_back(windowJson(windows[i], path + "[" + std::to_string(i) + "]", level, page));
    }
    return list;
}

// A text as nlohmann-json writes it: UTF-8 as it is (a stray byte as U+FFFD, as utf8Text
// makes it), the quote, the backslash and the control characters escaped.
void appendJsonText(std::string& out, std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0; // the start of the bytes not yet copied
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80) {
            ++pos;
            continue;
        }
        if (byte >= 0x80) {
            if (const std::size_t length = utf8SequenceLength(text, pos); length != 0) {
                pos += length;
                continue;
            }
        }
        out.append(text.substr(plain, pos - plain));
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kDigits[byte >> 4];
                out += kDigits[byte & 0x0F];
            } else {
                out += "\xEF\xBF\xBD"; // a byte of no valid sequence
            }
        }
        plain = ++pos;
    }
    out.append(text.substr(plain));
    out += '"';
}

std::string_view decimal(std::int64_t number, char (&digits)[24]) {
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    return {digits, static_cast<std::size_t>(end - digits)};
}

void appendNumber(std::string& out, std::int64_t number) {
    char digits[24];
    out += decimal(number, digits);
}

bool sharesClassNames(const Desktop& desktop) {
    std::unordered_set<std::string> names;
    for (const WindowClass& windowClass : desktop.classes) {
        if (!names.insert(upperCase(windowClass.name, desktop.codePage)).second) {
            return true;
        }
    }
    return false;
}

} // namespace

// One line a fact, and in each fact only what the facts before it do not already say
// (version 4): the group where it changes, the label where it is not the label the key had
// last, the value where it is not the number in decimal. Facts are UTF-8 whatever the
// desktop's code page; a stray byte is written as U+FFFD.
void SnapshotWriter::addFacts(SnapshotHandle window, std::string_view nativeId,
                              const std::vector<Fact>& facts) {
    std::string& out = facts_;
    out += windows_++ == 0 ? "\n    {\"window\": " : ",\n    {\"window\": ";
    appendNumber(out, window);
    out += ", \"id\": ";
    appendJsonText(out, nativeId);
    out += ", \"facts\": [";
    std::optional<FactGroup> group;
    for (std::size_t k = 0; k < facts.size(); ++k) {
        const Fact& fact = facts[k];
        out += k == 0 ? "\n      {" : ",\n      {";
        if (fact.group != group) {
            out += "\"group\": \"";
            out += factGroupName(fact.group).key;
            out += "\", ";
            group = fact.group;
        }
        out += "\"key\": ";
        appendJsonText(out, fact.key);
        // The map holds views of the texts it keeps.
        if (const auto last = labels_.find(fact.key); last == labels_.end()) {
            labels_.emplace(texts_.emplace_back(fact.key), texts_.emplace_back(fact.label));
            out += ", \"label\": ";
            appendJsonText(out, fact.label);
        } else if (last->second != fact.label) {
            last->second = texts_.emplace_back(fact.label);
            out += ", \"label\": ";
            appendJsonText(out, fact.label);
        }
        if (!fact.hasValue()) {
            out += ", \"missing\": ";
            appendJsonText(out, fact.missing);
        } else if (char digits[24]; !fact.number || fact.value != decimal(*fact.number, digits)) {
            out += ", \"value\": ";
            appendJsonText(out, fact.value);
        }
        if (fact.number) {
            out += ", \"number\": ";
            appendNumber(out, *fact.number);
        }
        if (!fact.link.empty()) {
            out += ", \"link\": ";
            appendJsonText(out, fact.link);
        }
        out += '}';
    }
    out += facts.empty() ? "]}" : "\n    ]}";
}

std::string SnapshotWriter::finish(const Desktop& desktop) {
    const CodePage page = desktop.codePage;
    // Version 1 stays what it always was; only UTF-8 texts and classes of one name need 2,
    // and only native facts need 4 (version 3 kept them too, each fact whole).
    const bool version4 = windows_ != 0;
    const bool version2 = version4 || page == CodePage::Utf8 || sharesClassNames(desktop);
    Json document{{"format", "quarrow-snapshot"}, {"version", version4 ? 4 : version2 ? 2 : 1}};
    if (version2) {
        document["codePage"] = page == CodePage::Utf8 ? kUtf8Name : kWindows1252Name;
    }
    document["modules"] = Json::array();
    for (const Module& module : desktop.modules) {
        document["modules"].push_back(moduleJson(module, page));
    }
    document["icons"] = Json::array();
    for (std::size_t i = 0; i < desktop.icons.size(); ++i) {
        document["icons"].push_back(iconJson(desktop.icons[i], "icons[" + std::to_string(i) + "]"));
    }
    document["classes"] = Json::array();
    for (const WindowClass& windowClass : desktop.classes) {
        document["classes"].push_back(classJson(windowClass, page));
    }
    document["windows"] = windowsJson(desktop.windows, "windows", 0, page);
    std::string out = document.dump(2);
    if (!version4) {
        out += '\n';
        return out;
    }
    // The facts, most of a recording, come after the rest: "}" becomes
    // ",\n  \"nativeFacts\": [...]\n}\n". Behind the end, zeros for the padding that the check
    // of the document reads past it.
    out.reserve(out.size() + facts_.size() + 32 + kDocumentPadding);
    out.pop_back();
    out.back() = ',';
    out += "\n  \"nativeFacts\": [";
    out += facts_;
    out += "\n  ]\n}\n";
    const std::size_t size = out.size();
    out.append(kDocumentPadding, '\0');
    out.resize(size);
    return out;
}

std::string writeSnapshot(const Desktop& desktop) {
    SnapshotWriter writer;
    for (const RecordedFacts& facts : desktop.nativeFacts) {
        writer.addFacts(facts.window, facts.nativeId, facts.facts);
    }
    return writer.finish(desktop);
}

} // namespace win16
