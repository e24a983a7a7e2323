#pragma once

// PNG files as pictures and back, through libpng, quietly: what --record writes and
// --diff and a snapshot's desktop compare and show.

#include "win16/Picture.h"

#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// The picture a PNG file holds, or nullopt when libpng cannot decode it or it is wider or
// higher than `maxSide` pixels.
std::optional<Picture> pictureOfPng(std::string_view png, int maxSide = 4096);

// The picture as a PNG file (8-bit RGBA); empty for a null picture.
std::string pngOfPicture(const Picture& picture);

} // namespace win16
