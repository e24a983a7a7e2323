#pragma once

// Writes an RGBA picture as a PNG file in memory, with stored (uncompressed) deflate blocks:
// icons are small, and the agent needs no library for it.

#include <cstdint>
#include <string>
#include <vector>

namespace agent {

// `rgba` holds width * height pixels, rows top to bottom, four bytes each (red, green,
// blue, alpha, not premultiplied).
std::string pngFromRgba(int width, int height, const std::vector<std::uint8_t>& rgba);

} // namespace agent
