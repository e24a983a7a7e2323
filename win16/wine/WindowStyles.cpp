/*
 * Turns style values into lists of names joined by " | ". The tables pair bits with names, and
 * addNames() walks one of them from the top, striking out the bits it has named and writing what
 * is left as hex. Extended and class styles go straight through namesOf(); window styles need more
 * care in windowStyleNames(), because two of their bits change meaning with WS_CHILD and the low
 * 16 belong to the class.
 */
#include "win16/wine/WindowStyles.h"

#include <array>
#include <cstdio>
#include <span>
#include <utility>

namespace win16 {

namespace {

using Name = std::pair<std::uint32_t, const char*>;

constexpr std::uint32_t kChild = 0x40000000;
constexpr std::uint32_t kPopup = 0x80000000;

// The order matters as well as the bits. WS_CAPTION covers the bits of WS_BORDER and WS_DLGFRAME
// and must stand before them: 0x00C00000 then gives WS_CAPTION alone, and 0x00800000 fails that
// test and gives WS_BORDER.
constexpr std::array kWindowStyles{
    Name{kPopup, "WS_POPUP"},
    Name{kChild, "WS_CHILD"},
    Name{0x20000000, "WS_MINIMIZE"},
    Name{0x10000000, "WS_VISIBLE"},
    Name{0x08000000, "WS_DISABLED"},
    Name{0x04000000, "WS_CLIPSIBLINGS"},
    Name{0x02000000, "WS_CLIPCHILDREN"},
    Name{0x01000000, "WS_MAXIMIZE"},
    Name{0x00C00000, "WS_CAPTION"},
    Name{0x00800000, "WS_BORDER"},
    Name{0x00400000, "WS_DLGFRAME"},
    Name{0x00200000, "WS_VSCROLL"},
    Name{0x00100000, "WS_HSCROLL"},
    Name{0x00080000, "WS_SYSMENU"},
    Name{0x00040000, "WS_THICKFRAME"},
};

constexpr std::array kExtendedStyles{
    Name{0x08000000, "WS_EX_NOACTIVATE"},      Name{0x02000000, "WS_EX_COMPOSITED"},
    Name{0x00400000, "WS_EX_LAYOUTRTL"},       Name{0x00200000, "WS_EX_NOREDIRECTIONBITMAP"},
    Name{0x00100000, "WS_EX_NOINHERITLAYOUT"}, Name{0x00080000, "WS_EX_LAYERED"},
    Name{0x00040000, "WS_EX_APPWINDOW"},       Name{0x00020000, "WS_EX_STATICEDGE"},
    Name{0x00010000, "WS_EX_CONTROLPARENT"},   Name{0x00004000, "WS_EX_LEFTSCROLLBAR"},
    Name{0x00002000, "WS_EX_RTLREADING"},      Name{0x00001000, "WS_EX_RIGHT"},
    Name{0x00000400, "WS_EX_CONTEXTHELP"},     Name{0x00000200, "WS_EX_CLIENTEDGE"},
    Name{0x00000100, "WS_EX_WINDOWEDGE"},      Name{0x00000080, "WS_EX_TOOLWINDOW"},
    Name{0x00000040, "WS_EX_MDICHILD"},        Name{0x00000020, "WS_EX_TRANSPARENT"},
    Name{0x00000010, "WS_EX_ACCEPTFILES"},     Name{0x00000008, "WS_EX_TOPMOST"},
    Name{0x00000004, "WS_EX_NOPARENTNOTIFY"},  Name{0x00000001, "WS_EX_DLGMODALFRAME"},
};

constexpr std::array kClassStyles{
    Name{0x00020000, "CS_DROPSHADOW"},  Name{0x00010000, "CS_IME"},
    Name{0x4000, "CS_GLOBALCLASS"},     Name{0x2000, "CS_BYTEALIGNWINDOW"},
    Name{0x1000, "CS_BYTEALIGNCLIENT"}, Name{0x0800, "CS_SAVEBITS"},
    Name{0x0200, "CS_NOCLOSE"},         Name{0x0100, "CS_NOKEYCVT"},
    Name{0x0080, "CS_PARENTDC"},        Name{0x0040, "CS_CLASSDC"},
    Name{0x0020, "CS_OWNDC"},           Name{0x0008, "CS_DBLCLKS"},
    Name{0x0004, "CS_KEYCVTWINDOW"},    Name{0x0002, "CS_HREDRAW"},
    Name{0x0001, "CS_VREDRAW"},
};

void add(std::string& names, const std::string& name) {
    names += names.empty() ? name : " | " + name;
}

// Every name whose bits are all set, each bit named once; then what is left, in hex.
void addNames(std::string& names, std::uint32_t value, std::span<const Name> table) {
    std::uint32_t left = value;
    for (const auto& [bits, name] : table) {
        if ((left & bits) == bits) {
            add(names, name);
            left &= ~bits;
        }
    }
    if (left != 0) {
        // An extended style of 0x00000102 comes out as "WS_EX_WINDOWEDGE | 0x00000002", since no
        // entry there has the low bit pattern 2.
        add(names, hex32(left));
    }
}

std::string namesOf(std::uint32_t value, std::span<const Name> table) {
    std::string names;
    addNames(names, value, table);
    return names.empty() ? std::string("none") : names;
}

} // namespace

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string windowStyleNames(std::uint32_t style) {
    // WS_OVERLAPPED has no bit of its own; it is the lack of both others. 0x14CF0000 becomes
    // WS_OVERLAPPED, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CAPTION, WS_SYSMENU, WS_THICKFRAME,
    // WS_MINIMIZEBOX and WS_MAXIMIZEBOX; with WS_CHILD added, the first name would be WS_CHILD and
    // the last two WS_GROUP and WS_TABSTOP.
    std::string names = (style & (kChild | kPopup)) == 0 ? "WS_OVERLAPPED" : "";
    // The mask holds back the low 18 bits. Without it the two bits of double meaning and the
    // class's bits would be written as one hex remainder here and then again below.
    addNames(names, style & 0xFFFC0000u, kWindowStyles);
    const bool child = (style & kChild) != 0;
    if ((style & 0x00020000) != 0) {
        add(names, child ? "WS_GROUP" : "WS_MINIMIZEBOX");
    }
    if ((style & 0x00010000) != 0) {
        add(names, child ? "WS_TABSTOP" : "WS_MAXIMIZEBOX");
    }
    if ((style & 0xFFFF) != 0) {
        add(names, hex32(style & 0xFFFF)); // the class's own bits
    }
    return names.empty() ? std::string("none") : names;
}

std::string extendedStyleNames(std::uint32_t exStyle) {
    return namesOf(exStyle, kExtendedStyles);
}

std::string classStyleNames(std::uint32_t classStyle) {
    return namesOf(classStyle, kClassStyles);
}

} // namespace win16
