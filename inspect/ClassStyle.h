#pragma once

// The class style bits the class-data window shows, one check box each, in the order the
// boxes are set. The bits 0x0004, 0x0010, 0x0100, 0x0400 and 0x8000 have no box.

#include "win16/win16.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace inspect {

struct StyleBox {
    win16::WORD bit;
    std::string_view box;     // object name of the check box
    std::string_view caption; // its text
};

inline constexpr std::array<StyleBox, 11> kStyleTable{{
    {0x1000, "cbBAClient", "CS_BYTEALIGNCLIENT"},
    {0x2000, "cbBAWindow", "CS_BYTEALIGNWINDOW"},
    {0x0040, "cbClassDC", "CS_CLASSDC"},
    {0x0008, "cbDblclks", "CS_DBLCLKS"},
    {0x0002, "cbHredraw", "CS_HREDRAW"},
    {0x0200, "cbNoclose", "CS_NOCLOSE"},
    {0x0020, "cbOwndc", "CS_OWNDC"},
    {0x0080, "cbParentdc", "CS_PARENTDC"},
    {0x4000, "cbGlobalClass", "CS_GLOBALCLASS"},
    {0x0800, "cbSavebits", "CS_SAVEBITS"},
    {0x0001, "cbVredraw", "CS_VREDRAW"},
}};

// One flag per row of kStyleTable, true exactly when the row's bit is set.
using StyleFlags = std::array<bool, kStyleTable.size()>;

StyleFlags styleFlags(win16::WORD style);

} // namespace inspect
