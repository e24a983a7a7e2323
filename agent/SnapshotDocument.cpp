/*
 * Writes a Recording as JSON text by appending to a single string, so the order of the calls is
 * the order in the document. snapshotDocument first looks through all texts and class indices to
 * settle version and code page, because both stand ahead of the data. ObjectWriter and array then
 * take care of commas and indentation, with window calling itself through array for nested
 * children. Text members pass through escaped, while binary data becomes hex digits or base64
 * first. showsTheSameInWindows1252 decides for each text whether the older code page can carry it.
 */
#include "SnapshotDocument.h"

#include <array>
#include <cstdint>

namespace agent {

namespace {

// The characters of bytes 0x80..0x9F of Windows-1252; 0 for the five it leaves undefined.
constexpr std::array<char32_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0 to 0xFF have the same numbers in both sets; anything else must be in the table.
// The control characters U+0080 to U+009F are therefore refused.
bool inWindows1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return true;
    }
    for (const char32_t mapped : kHighControls) {
        if (mapped != 0 && mapped == c) {
            return true;
        }
    }
    return false;
}

// The code points of a valid UTF-8 text (the agent's texts come from the wide calls), each
// with the length of its sequence.
template <typename Visit> bool eachCharacter(const std::string& text, Visit visit) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte, four of them for a three-byte sequence. E2 82
        // AC gives 0x2, then 0x82, then 0x20AC.
        auto c = static_cast<char32_t>(length == 1 ? lead : lead & (0xFF >> (length + 1)));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // A visitor ends the walk by returning false, and that becomes the result; empty text
        // gives true.
        if (!visit(c, length)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Used less one below, which leaves 127 bytes of text and one for the terminator.
constexpr std::size_t kTextBuffer = 128;

void escaped(std::string& out, const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        // Plain char may be signed, and a negative value would pass for a control character and
        // index kHex wrongly.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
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
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// Two digits per byte, high half first, so 0x0A gives 0a and the text is twice as long as the
// data.
std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        digits.push_back(kDigits[byte >> 4]);
        digits.push_back(kDigits[byte & 0x0F]);
    }
    return digits;
}

// Takes three bytes as 24 bits and writes them as four characters, with = for what a short last
// group lacks. The single byte 0x4D gives the indices 19 and 16, hence TQ==.
std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 0x3F] : '=');
        out.push_back(i + 2 < bytes.size() ? kAlphabet[group & 0x3F] : '=');
    }
    return out;
}

// Members of one object, written as the reader's own writer lays them out.
class ObjectWriter {
public:
    // The opening brace is written at once, so end must be called exactly once after the last
    // member. depth is the level of the braces; members stand one level deeper.
    ObjectWriter(std::string& out, int depth) : out_(out), depth_(depth) { out_ += "{"; }
    void number(const char* key, unsigned value) { raw(key, std::to_string(value)); }
    void text(const char* key, const std::string& value) {
        std::string quoted;
        escaped(quoted, value);
        raw(key, quoted);
    }
    // Starts a member whose value the caller writes.
    void key(const char* name) {
        // The separator goes in front of a member, so no caller has to know which one is last.
        // Names are written unescaped and must not need escaping.
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        indent(depth_ + 1);
        out_ += "\"";
        out_ += name;
        out_ += "\": ";
    }
    void end() {
        // An object without members closes on the same line, as {}.
        if (!first_) {
            out_ += "\n";
            indent(depth_);
        }
        out_ += "}";
    }
    void indent(int depth) { out_.append(static_cast<std::size_t>(2 * depth), ' '); }

private:
    void raw(const char* name, const std::string& value) {
        key(name);
        out_ += value;
    }

    // Shared with the caller, who writes nested values straight into it after key; the string must
    // outlive the writer.
    std::string& out_;
    int depth_;
    bool first_ = true;
};

// An array of objects, each written by `item(out, depth)`.
template <typename Items, typename Item>
void array(std::string& out, int depth, const Items& items, Item item) {
    // depth is the level of the line that holds the opening bracket, and the closing bracket
    // returns to it. At depth 1 the items are indented by four spaces and the bracket by two.
    if (items.empty()) {
        out += "[]";
        return;
    }
    out += "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out.append(static_cast<std::size_t>(2 * (depth + 1)), ' ');
        item(out, depth + 1, items[i]);
    }
    out += "\n";
    out.append(static_cast<std::size_t>(2 * depth), ' ');
    out += "]";
}

void window(std::string& out, int depth, const RecordedWindow& recorded) {
    ObjectWriter object(out, depth);
    object.number("handle", recorded.handle);
    object.text("class", recorded.className);
    // Members that would say nothing are left out: an unset index here, and below it empty extra
    // bytes and an empty list of children.
    if (recorded.classIndex) {
        object.number("classIndex", static_cast<unsigned>(*recorded.classIndex));
    }
    object.text("title", recorded.title);
    if (!recorded.wndExtraBytes.empty()) {
        object.text("wndExtraBytes", hex(recorded.wndExtraBytes));
    }
    if (!recorded.children.empty()) {
        object.key("children");
        // The array belongs to a member one level in, so children land two levels below their
        // parent: a top window at depth 2 has its children at depth 4.
        array(out, depth + 1, recorded.children, window);
    }
    object.end();
}

bool everyTextTheSame(const Recording& recording) {
    for (const RecordedModule& module : recording.modules) {
        if (!showsTheSameInWindows1252(module.file)) {
            return false;
        }
    }
    for (const RecordedClass& windowClass : recording.classes) {
        if (!showsTheSameInWindows1252(windowClass.name)) {
            return false;
        }
    }
    // A list of pending windows replaces recursion. They are taken from the back, which is fine
    // because the order has no effect on the answer.
    std::vector<const RecordedWindow*> pending;
    for (const RecordedWindow& top : recording.windows) {
        pending.push_back(&top);
    }
    while (!pending.empty()) {
        const RecordedWindow* next = pending.back();
        pending.pop_back();
        if (!showsTheSameInWindows1252(next->className) ||
            !showsTheSameInWindows1252(next->title)) {
            return false;
        }
        for (const RecordedWindow& child : next->children) {
            pending.push_back(&child);
        }
    }
    return true;
}

// Classes of one name, which only version 2 holds: the windows of such a name have indices.
bool sharesClassNames(const Recording& recording) {
    std::vector<const RecordedWindow*> pending;
    for (const RecordedWindow& top : recording.windows) {
        pending.push_back(&top);
    }
    while (!pending.empty()) {
        const RecordedWindow* next = pending.back();
        pending.pop_back();
        // indexSharedClassNames leaves an index only where several classes share the name, so the
        // first one found settles it.
        if (next->classIndex) {
            return true;
        }
        for (const RecordedWindow& child : next->children) {
            pending.push_back(&child);
        }
    }
    return false;
}

} // namespace

bool showsTheSameInWindows1252(const std::string& utf8) {
    std::size_t characters = 0;
    std::size_t bytesOfFirst127 = 0;
    return eachCharacter(utf8,
                         [&](char32_t c, std::size_t length) {
                             if (!inWindows1252(c)) {
                                 return false;
                             }
                             // Counting stops after 127 characters, but the walk goes on, since a
                             // later character may still be outside the code page. 63 two-byte
                             // characters take 126 bytes and pass; 64 take 128 and fail.
                             if (++characters <= kTextBuffer - 1) {
                                 bytesOfFirst127 += length;
                             }
                             return true;
                         }) &&
           bytesOfFirst127 <= kTextBuffer - 1;
}

std::string snapshotDocument(const Recording& recording) {
    const bool windows1252 = everyTextTheSame(recording);
    // Shared class names alone also force version 2, and the code page is then windows-1252, as
    // the texts still fit it.
    const bool version1 = windows1252 && !sharesClassNames(recording);
    std::string out;
    ObjectWriter document(out, 0);
    document.text("format", "quarrow-snapshot");
    document.number("version", version1 ? 1 : 2);
    if (!version1) {
        document.text("codePage", windows1252 ? "windows-1252" : "utf-8");
    }
    document.key("modules");
    // The arrays hang on members of the root object, which are at depth 1. Each function gets the
    // same string back as its first argument.
    array(out, 1, recording.modules, [](std::string& o, int depth, const RecordedModule& module) {
        ObjectWriter object(o, depth);
        object.number("handle", module.handle);
        object.text("file", module.file);
        object.end();
    });
    document.key("icons");
    array(out, 1, recording.icons, [](std::string& o, int depth, const RecordedIcon& icon) {
        ObjectWriter object(o, depth);
        object.number("handle", icon.handle);
        object.text("png", base64(icon.png));
        object.end();
    });
    document.key("classes");
    array(out, 1, recording.classes, [](std::string& o, int depth, const RecordedClass& c) {
        ObjectWriter object(o, depth);
        object.text("name", c.name);
        object.number("module", c.module);
        object.number("icon", c.icon);
        object.number("style", c.style);
        object.number("clsExtra", c.clsExtra);
        object.number("wndExtra", c.wndExtra);
        if (!c.clsExtraBytes.empty()) {
            object.text("clsExtraBytes", hex(c.clsExtraBytes));
        }
        object.end();
    });
    document.key("windows");
    // window itself serves as the item function, so top-level windows and children are written
    // alike.
    array(out, 1, recording.windows, window);
    document.end();
    out += "\n";
    return out;
}

} // namespace agent
