#pragma once

// The names of the Windows window styles (WS_*), extended styles (WS_EX_*) and class
// styles (CS_*) that a style value holds, as window spies list them: one name a bit (WS_CAPTION
// for its two bits together), in the order of the bits from the highest, and what no name
// covers as a hex remainder. The low 16 bits of a window style belong to its class (ES_*,
// BS_*, ...) and are given as that remainder.

#include <cstdint>
#include <string>

namespace win16 {

// "WS_OVERLAPPED | WS_VISIBLE | ..."; a child window's 0x00020000 and 0x00010000 are
// WS_GROUP and WS_TABSTOP, a top-level window's WS_MINIMIZEBOX and WS_MAXIMIZEBOX.
std::string windowStyleNames(std::uint32_t style);
// "WS_EX_CLIENTEDGE | ..."; "none" for 0.
std::string extendedStyleNames(std::uint32_t exStyle);
// "CS_DBLCLKS | CS_DROPSHADOW"; "none" for 0. All 32 bits: CS_IME and CS_DROPSHADOW too.
std::string classStyleNames(std::uint32_t classStyle);

// A 32-bit value as window spies write it: "0x14CF0000".
std::string hex32(std::uint32_t value);

} // namespace win16
