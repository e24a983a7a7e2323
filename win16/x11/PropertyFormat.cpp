#include "win16/x11/PropertyFormat.h"

#include "win16/x11/PropertyDecoders.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace win16::x11 {

namespace {

std::string hex(std::uint32_t value) {
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "0x%x", value);
    return digits.data();
}

// The 32-bit values of a format-32 property, in the client's byte order as libxcb gives them.
std::vector<std::uint32_t> words(const RawProperty& property) {
    std::vector<std::uint32_t> out(property.bytes.size() / 4);
    if (!out.empty()) {
        std::memcpy(out.data(), property.bytes.data(), out.size() * 4);
    }
    return out;
}

std::uint32_t item(const RawProperty& property, std::size_t index) {
    switch (property.format) {
    case 8:
        return static_cast<unsigned char>(property.bytes[index]);
    case 16: {
        std::uint16_t value = 0;
        std::memcpy(&value, property.bytes.data() + 2 * index, 2);
        return value;
    }
    default: {
        std::uint32_t value = 0;
        std::memcpy(&value, property.bytes.data() + 4 * index, 4);
        return value;
    }
    }
}

std::size_t itemCount(const RawProperty& property) {
    return property.format == 8 || property.format == 16 || property.format == 32
               ? property.bytes.size() / (property.format / 8)
               : 0;
}

std::int32_t asSigned(std::uint32_t value, std::uint8_t format) {
    switch (format) {
    case 8:
        return static_cast<std::int8_t>(value);
    case 16:
        return static_cast<std::int16_t>(value);
    default:
        return static_cast<std::int32_t>(value);
    }
}

std::uint64_t totalBytes(const RawProperty& property) {
    return std::uint64_t{property.bytes.size()} + property.bytesAfter;
}

// The mark of a value shown in part, with the length of the whole.
std::string cutMark(const RawProperty& property) {
    return " [...] (" + std::to_string(totalBytes(property)) + " bytes in all)";
}

PropertyShown malformed(std::string why) {
    return {{}, "malformed: " + std::move(why)};
}

std::string plural(std::uint64_t count, const char* one) {
    return std::to_string(count) + ' ' + one + (count == 1 ? "" : "s");
}

// A text cut after a byte limit loses the character the cut went through.
void dropIncompleteTail(std::string& text) {
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: the lead is further back
        }
        const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (length > back) {
            text.resize(text.size() - back);
        }
        return;
    }
}

bool isTextType(std::string_view type) {
    return type == "STRING" || type == "C_STRING" || type == "UTF8_STRING" ||
           type == "COMPOUND_TEXT";
}

std::string decodedText(std::string_view type, std::string_view bytes) {
    if (type == "UTF8_STRING") {
        return std::string(bytes);
    }
    if (type == "COMPOUND_TEXT") {
        return compoundTextToUtf8(bytes);
    }
    return latin1ToUtf8(bytes);
}

// Texts separated by NULs, each in double quotes, as xprop lists them: "xterm", "XTerm".
PropertyShown texts(const RawProperty& property) {
    if (property.format != 8) {
        return malformed("format " + std::to_string(property.format) + " where " +
                         std::string(property.type) + " needs 8");
    }
    std::string_view bytes = property.bytes.substr(0, kShownTextBytes);
    bool cut = bytes.size() < totalBytes(property);
    if (!cut && !bytes.empty() && bytes.back() == '\0') {
        bytes.remove_suffix(1); // the last text's terminator
    }
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        std::string text = decodedText(property.type, bytes.substr(start, end - start));
        const bool last = end >= bytes.size();
        if (last && cut) {
            dropIncompleteTail(text);
        }
        out += (start == 0 ? "\"" : ", \"");
        out += text;
        out += '"';
        if (last) {
            break;
        }
        start = end + 1;
    }
    if (cut) {
        out += cutMark(property);
    }
    return {out, {}};
}

// A list of items joined by ", ", shown up to the bound.
template <typename Show>
PropertyShown list(const RawProperty& property, std::size_t count, Show show) {
    if (count == 0 && totalBytes(property) == 0) {
        return {{}, "empty"};
    }
    std::string out;
    const std::size_t shown = std::min(count, kShownItems);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += show(i);
    }
    const std::uint64_t itemBytes = property.format / 8;
    if (shown < count || property.bytesAfter > 0 ||
        (itemBytes > 0 && property.bytes.size() % itemBytes != 0)) {
        out += cutMark(property);
    }
    return {out, {}};
}

std::optional<std::string> needsFormat32(const RawProperty& property) {
    if (property.format == 32) {
        return std::nullopt;
    }
    return "format " + std::to_string(property.format) + " where " + std::string(property.type) +
           " needs 32";
}

// WM_HINTS, WM_SIZE_HINTS and WM_STATE are structures of 32-bit fields; older clients
// leave the last fields out.
std::optional<std::vector<std::uint32_t>> structure(const RawProperty& property, std::size_t fields,
                                                    std::size_t fewest, std::string& problem) {
    if (auto wrong = needsFormat32(property)) {
        problem = *wrong;
        return std::nullopt;
    }
    const std::vector<std::uint32_t> values = words(property);
    if (values.size() < fewest || property.bytes.size() % 4 != 0) {
        problem = std::to_string(totalBytes(property)) + " bytes where " +
                  std::string(property.type) + " needs " + std::to_string(fields * 4);
        return std::nullopt;
    }
    std::vector<std::uint32_t> all(fields, 0);
    std::copy_n(values.begin(), std::min(values.size(), fields), all.begin());
    return all;
}

void add(std::string& out, const std::string& part) {
    if (!out.empty()) {
        out += "; ";
    }
    out += part;
}

std::string pair(std::uint32_t a, std::uint32_t b, const char* between) {
    return std::to_string(static_cast<std::int32_t>(a)) + between +
           std::to_string(static_cast<std::int32_t>(b));
}

PropertyShown wmHints(const RawProperty& property) {
    std::string problem;
    const auto hints = structure(property, 9, 8, problem);
    if (!hints) {
        return malformed(problem);
    }
    const auto& h = *hints;
    const std::uint32_t flags = h[0];
    std::string out;
    if ((flags & 1) != 0) {
        add(out,
            std::string("Client accepts input or input focus: ") + (h[1] != 0 ? "True" : "False"));
    }
    if ((flags & 2) != 0) {
        static constexpr std::array<const char*, 5> kStates{
            "Don't Care State", "Normal State", "Zoomed State", "Iconic State", "Inactive State"};
        add(out, "Initial state is " +
                     std::string(h[2] < kStates.size() ? kStates[h[2]] : "an unknown state (") +
                     (h[2] < kStates.size() ? "" : std::to_string(h[2]) + ")"));
    }
    if ((flags & 4) != 0) {
        add(out, "bitmap id # to use for icon: " + hex(h[3]));
    }
    if ((flags & 8) != 0) {
        add(out, "window id # to use for icon: " + hex(h[4]));
    }
    if ((flags & 16) != 0) {
        add(out, "starting position for icon: " + pair(h[5], h[6], ", "));
    }
    if ((flags & 32) != 0) {
        add(out, "bitmap id # of mask for icon: " + hex(h[7]));
    }
    if ((flags & 64) != 0) {
        add(out, "window id # of group leader: " + hex(h[8]));
    }
    if ((flags & 256) != 0) {
        add(out, "The urgency hint bit is set");
    }
    return {out.empty() ? std::string("no hints") : out, {}};
}

const char* gravityName(std::uint32_t gravity) {
    static constexpr std::array<const char*, 11> kNames{"Forget", "NorthWest", "North", "NorthEast",
                                                        "West",   "Center",    "East",  "SouthWest",
                                                        "South",  "SouthEast", "Static"};
    return gravity < kNames.size() ? kNames[gravity] : nullptr;
}

PropertyShown sizeHints(const RawProperty& property) {
    std::string problem;
    const auto hints = structure(property, 18, 15, problem);
    if (!hints) {
        return malformed(problem);
    }
    const auto& h = *hints;
    const std::uint32_t flags = h[0];
    std::string out;
    if ((flags & 1) != 0) {
        add(out, "user specified location: " + pair(h[1], h[2], ", "));
    }
    if ((flags & 2) != 0) {
        add(out, "user specified size: " + pair(h[3], h[4], " by "));
    }
    if ((flags & 4) != 0) {
        add(out, "program specified location: " + pair(h[1], h[2], ", "));
    }
    if ((flags & 8) != 0) {
        add(out, "program specified size: " + pair(h[3], h[4], " by "));
    }
    if ((flags & 16) != 0) {
        add(out, "program specified minimum size: " + pair(h[5], h[6], " by "));
    }
    if ((flags & 32) != 0) {
        add(out, "program specified maximum size: " + pair(h[7], h[8], " by "));
    }
    if ((flags & 64) != 0) {
        add(out, "program specified resize increment: " + pair(h[9], h[10], " by "));
    }
    if ((flags & 128) != 0) {
        add(out, "program specified minimum aspect ratio: " + pair(h[11], h[12], "/"));
        add(out, "program specified maximum aspect ratio: " + pair(h[13], h[14], "/"));
    }
    if ((flags & 256) != 0) {
        add(out, "program specified base size: " + pair(h[15], h[16], " by "));
    }
    if ((flags & 512) != 0) {
        const char* name = gravityName(h[17]);
        add(out,
            "window gravity: " +
                (name != nullptr ? std::string(name) : "unknown (" + std::to_string(h[17]) + ")"));
    }
    return {out.empty() ? std::string("no hints") : out, {}};
}

PropertyShown wmState(const RawProperty& property) {
    std::string problem;
    const auto state = structure(property, 2, 1, problem);
    if (!state) {
        return malformed(problem);
    }
    const std::uint32_t value = (*state)[0];
    const std::string name = value == 0   ? "Withdrawn"
                             : value == 1 ? "Normal"
                             : value == 3 ? "Iconic"
                                          : "unknown (" + std::to_string(value) + ")";
    return {"window state: " + name + "; icon window: " + hex((*state)[1]), {}};
}

// The sizes a _NET_WM_ICON offers, without its pixels.
PropertyShown iconSizes(const RawProperty& property) {
    if (auto wrong = needsFormat32(property)) {
        return malformed(*wrong);
    }
    const std::vector<std::uint32_t> values = words(property);
    std::string out;
    std::size_t at = 0;
    std::size_t sizes = 0;
    bool partial = property.bytesAfter > 0;
    while (at < values.size()) {
        if (values.size() - at < 2) {
            return malformed("a size cut short after " + plural(sizes, "icon"));
        }
        const std::uint64_t pixels = std::uint64_t{values[at]} * values[at + 1];
        const std::uint64_t left = values.size() - at - 2;
        if (pixels > left && !partial) {
            return malformed("the " + std::to_string(values[at]) + "x" +
                             std::to_string(values[at + 1]) + " icon needs " +
                             plural(pixels, "value") + " where " + std::to_string(left) +
                             " are left");
        }
        if (sizes < kShownItems) {
            out += (sizes == 0 ? "" : ", ") + std::to_string(values[at]) + "x" +
                   std::to_string(values[at + 1]);
        }
        ++sizes;
        if (pixels > left) {
            break; // the rest was not read
        }
        at += 2 + pixels;
    }
    if (sizes == 0) {
        return {{}, "empty"};
    }
    std::string shown = plural(sizes, "icon") + ": " + out;
    if (partial) {
        shown += cutMark(property);
    }
    return {shown, {}};
}

const char* idKind(std::string_view type) {
    if (type == "WINDOW") {
        return "window id # ";
    }
    if (type == "PIXMAP") {
        return "pixmap id # ";
    }
    if (type == "BITMAP") {
        return "bitmap id # ";
    }
    if (type == "DRAWABLE") {
        return "drawable id # ";
    }
    if (type == "COLORMAP") {
        return "colormap id # ";
    }
    if (type == "CURSOR") {
        return "cursor id # ";
    }
    if (type == "FONT") {
        return "font id # ";
    }
    if (type == "VISUALID") {
        return "visual id # ";
    }
    return nullptr;
}

} // namespace

std::string boundedText(std::string text) {
    if (text.size() <= kShownTextBytes) {
        return text;
    }
    text.resize(kShownTextBytes);
    dropIncompleteTail(text);
    return text + "[...]";
}

std::vector<xcb_atom_t> atomsInValue(const RawProperty& property) {
    if (property.type != "ATOM" || property.format != 32) {
        return {};
    }
    std::vector<xcb_atom_t> atoms = words(property);
    if (atoms.size() > kShownItems) {
        atoms.resize(kShownItems);
    }
    return atoms;
}

PropertyShown showProperty(std::string_view name, const RawProperty& property,
                           const std::function<std::string(xcb_atom_t)>& atomName) {
    const std::string_view type = property.type;
    if (type == "WM_HINTS") {
        return wmHints(property);
    }
    if (type == "WM_SIZE_HINTS") {
        return sizeHints(property);
    }
    if (type == "WM_STATE") {
        return wmState(property);
    }
    if (isTextType(type)) {
        return texts(property);
    }
    if (name == "_NET_WM_ICON" && type == "CARDINAL") {
        return iconSizes(property);
    }
    const std::size_t count = itemCount(property);
    if (type == "ATOM" || type == "CARDINAL" || type == "INTEGER" || idKind(type) != nullptr) {
        if (auto wrong = needsFormat32(property);
            wrong && type != "CARDINAL" && type != "INTEGER") {
            return malformed(*wrong);
        }
    }
    if (type == "ATOM") {
        return list(property, count, [&](std::size_t i) {
            const xcb_atom_t atom = item(property, i);
            std::string known = atom == XCB_ATOM_NONE ? std::string("None") : atomName(atom);
            return known.empty() ? "unnamed atom " + hex(atom) : known;
        });
    }
    if (type == "CARDINAL") {
        return list(property, count,
                    [&](std::size_t i) { return std::to_string(item(property, i)); });
    }
    if (type == "INTEGER") {
        return list(property, count, [&](std::size_t i) {
            return std::to_string(asSigned(item(property, i), property.format));
        });
    }
    if (const char* kind = idKind(type)) {
        return list(property, count,
                    [&](std::size_t i) { return std::string(kind) + hex(item(property, i)); });
    }
    // A type nobody here knows: the values as the format cuts them, in hex.
    if (count == 0 && property.format != 8 && property.format != 16 && property.format != 32) {
        return malformed("format " + std::to_string(property.format));
    }
    return list(property, count, [&](std::size_t i) { return hex(item(property, i)); });
}

} // namespace win16::x11
