#pragma once

// A picture as the window systems hand out icons: width x height pixels, rows top to
// bottom, each 0xAARRGGBB, not premultiplied. It needs no graphics library, so that what
// opens no window (the listings, a recording, a comparison) loads none; the widgets turn it
// into their own picture where they show it.

#include <cstdint>
#include <vector>

namespace win16 {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width * height

    Picture() = default;
    // Transparent.
    Picture(int w, int h);

    bool isNull() const { return width <= 0 || height <= 0; }
    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    std::uint32_t& pixel(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    bool operator==(const Picture&) const = default;
};

// The picture made at most `side` pixels wide and high, its shape kept: each pixel of the
// result the average of the source pixels it covers, weighted by their alpha (no dark fringe
// at transparent edges); a picture already small enough is returned as it is.
Picture fittedInto(const Picture& picture, int side);

// The picture fitted into `side` x `side` (made larger too), centred on a transparent
// square of that side.
Picture squarePicture(const Picture& picture, int side);

} // namespace win16
