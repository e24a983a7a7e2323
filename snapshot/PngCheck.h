#pragma once

// A PNG image decoded once, quietly, to check it: libpng keeps its reason to itself and
// hands it back, where a reader built on it would print it on standard error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win16 {

struct PngCheck {
    std::optional<std::string> error; // why libpng cannot decode the image
    std::uint32_t width = 0;          // from its header, when it has one
    std::uint32_t height = 0;
};

// `maxSide` bounds what is decoded: a larger image is only measured, for the caller to
// refuse by its size.
PngCheck checkPng(std::string_view png, int maxSide);

} // namespace win16
