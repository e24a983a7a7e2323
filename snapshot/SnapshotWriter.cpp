#include "snapshot/Snapshot.h"

#include "win16/CodePageBytes.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win16 {

namespace {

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

// JSON laid out as nlohmann-json's dump(2) lays it out, written as it goes: two spaces a
// level (at most 32), "key": value, a container on the line of its key, [] and {} when
// empty.
class PrettyJson {
public:
    PrettyJson(std::string& out, CodePage page) : out_(out), page_(page) {}

    void beginObject() { open('{'); }
    void beginArray() { open('['); }
    void end(char close) {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) {
            out_ += '\n';
            indent();
        }
        out_ += close;
    }
    void key(std::string_view name) {
        next();
        appendJsonText(out_, name);
        out_ += ": ";
    }
    void element() { next(); }
    void text(std::string_view utf8) { appendJsonText(out_, utf8); }
    // A text of the desktop's code page; UTF-8 is checked as it is written.
    void pageText(std::string_view bytes) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii || page_ == CodePage::Utf8) {
            appendJsonText(out_, bytes);
        } else {
            appendJsonText(out_, utf8Text(bytes, page_));
        }
    }
    void number(std::uint64_t value) {
        char digits[24];
        out_.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
    }

private:
    void open(char bracket) {
        out_ += bracket;
        first_.push_back(true);
    }
    void next() {
        out_ += first_.back() ? "\n" : ",\n";
        first_.back() = false;
        indent();
    }
    // Up to 32 spaces (the keys of a window six levels below a top-level one are at 30): a
    // tree 64 windows deep would otherwise take more room in spaces than in anything else
    // (262 on each line of its deepest windows).
    void indent() { out_.append(std::min<std::size_t>(2 * first_.size(), 32), ' '); }

    std::string& out_;
    CodePage page_;
    std::vector<bool> first_; // of each open container: nothing in it yet
};

// A list of windows and their children; `place` holds the index of each list's window on
// the way down, so that a window nested too deep is named by its path.
void appendWindows(PrettyJson& json, const std::vector<Window>& windows,
                   std::vector<std::size_t>& place) {
    if (place.size() > static_cast<std::size_t>(kMaxChildLevels) && !windows.empty()) {
        std::string path = "windows";
        for (const std::size_t index : place) {
            path += '[';
            path += std::to_string(index);
            path += "].children";
        }
        path += "[0]";
        throw SnapshotError(
            "", path, "windows nested deeper than " + std::to_string(kMaxChildLevels) + " levels");
    }
    json.beginArray();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Window& window = windows[i];
        json.element();
        json.beginObject();
        json.key("handle");
        json.number(window.handle);
        json.key("class");
        json.pageText(window.className);
        if (window.classIndex) {
            json.key("classIndex");
            json.number(*window.classIndex);
        }
        json.key("title");
        json.pageText(window.title);
        if (!window.wndExtraBytes.empty()) {
            json.key("wndExtraBytes");
            json.text(hex(window.wndExtraBytes));
        }
        if (!window.children.empty()) {
            json.key("children");
            place.push_back(i);
            appendWindows(json, window.children, place);
            place.pop_back();
        }
        json.end('}');
    }
    json.end(']');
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
    std::string out;
    PrettyJson json(out, page);
    json.beginObject();
    json.key("format");
    json.text("quarrow-snapshot");
    json.key("version");
    json.number(version4 ? 4 : version2 ? 2 : 1);
    if (version2) {
        json.key("codePage");
        json.text(page == CodePage::Utf8 ? kUtf8Name : kWindows1252Name);
    }
    json.key("modules");
    json.beginArray();
    for (const Module& module : desktop.modules) {
        json.element();
        json.beginObject();
        json.key("handle");
        json.number(module.handle);
        json.key("file");
        json.pageText(module.file);
        json.end('}');
    }
    json.end(']');
    json.key("icons");
    json.beginArray();
    for (std::size_t i = 0; i < desktop.icons.size(); ++i) {
        const Icon& icon = desktop.icons[i];
        if (icon.png.empty()) {
            throw SnapshotError("", "icons[" + std::to_string(i) + "].png",
                                "the icon has no image");
        }
        json.element();
        json.beginObject();
        json.key("handle");
        json.number(icon.handle);
        json.key("png");
        json.text(base64(icon.png));
        json.end('}');
    }
    json.end(']');
    json.key("classes");
    json.beginArray();
    for (const WindowClass& windowClass : desktop.classes) {
        json.element();
        json.beginObject();
        json.key("name");
        json.pageText(windowClass.name);
        json.key("module");
        json.number(windowClass.module);
        json.key("icon");
        json.number(windowClass.icon);
        json.key("style");
        json.number(windowClass.style);
        json.key("clsExtra");
        json.number(windowClass.clsExtra);
        json.key("wndExtra");
        json.number(windowClass.wndExtra);
        if (!windowClass.clsExtraBytes.empty()) {
            json.key("clsExtraBytes");
            json.text(hex(windowClass.clsExtraBytes));
        }
        json.end('}');
    }
    json.end(']');
    json.key("windows");
    std::vector<std::size_t> place; // the window's index in each list down to it
    appendWindows(json, desktop.windows, place);
    // With room for the facts, the end and the padding behind it.
    out.reserve(out.size() + facts_.size() + 32 + kDocumentPadding);
    if (version4) {
        json.key("nativeFacts");
        out += '[';
        out += facts_;
        out += "\n  ]";
    }
    json.end('}');
    out += '\n';
    // Behind the end, zeros for the padding that the check of the document reads past it.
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
