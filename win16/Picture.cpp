#include "win16/Picture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace win16 {

Picture::Picture(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0U) {}

namespace {

// The picture resampled to exactly w x h: each target pixel covers a rectangle of the source
// (scaled down: an area average; scaled up: the source pixel under its centre, blended with
// its neighbours by their share of the area).
Picture resampled(const Picture& source, int w, int h) {
    Picture result(w, h);
    const double sx = static_cast<double>(source.width) / w;
    const double sy = static_cast<double>(source.height) / h;
    for (int y = 0; y < h; ++y) {
        const double top = y * sy;
        const double bottom = std::min((y + 1) * sy, static_cast<double>(source.height));
        for (int x = 0; x < w; ++x) {
            const double left = x * sx;
            const double right = std::min((x + 1) * sx, static_cast<double>(source.width));
            // Premultiplied sums, so that the colour of a transparent pixel counts for nothing.
            std::array<double, 4> sum{}; // alpha, red, green, blue
            double area = 0;
            for (int j = static_cast<int>(top); j < static_cast<int>(std::ceil(bottom)); ++j) {
                const double dy = std::min<double>(j + 1, bottom) - std::max<double>(j, top);
                for (int i = static_cast<int>(left); i < static_cast<int>(std::ceil(right)); ++i) {
                    const double dx = std::min<double>(i + 1, right) - std::max<double>(i, left);
                    const double weight = dx * dy;
                    const std::uint32_t p = source.pixel(i, j);
                    const double alpha = (p >> 24) / 255.0;
                    sum[0] += weight * (p >> 24);
                    sum[1] += weight * alpha * ((p >> 16) & 0xFF);
                    sum[2] += weight * alpha * ((p >> 8) & 0xFF);
                    sum[3] += weight * alpha * (p & 0xFF);
                    area += weight;
                }
            }
            if (area <= 0) {
                continue;
            }
            const double alpha = sum[0] / area; // 0..255
            const auto channel = [&](double premultiplied) {
                const double value = alpha > 0 ? premultiplied / area * 255.0 / alpha : 0;
                return static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L));
            };
            result.pixel(x, y) = static_cast<std::uint32_t>(std::lround(alpha)) << 24 |
                                 channel(sum[1]) << 16 | channel(sum[2]) << 8 | channel(sum[3]);
        }
    }
    return result;
}

// w x h fitted into side x side, the shape kept, never 0.
std::pair<int, int> fittedSize(int w, int h, int side) {
    if (w >= h) {
        return {side,
                std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * side / w)))};
    }
    return {std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * side / h))), side};
}

} // namespace

Picture fittedInto(const Picture& picture, int side) {
    if (picture.isNull() || (picture.width <= side && picture.height <= side)) {
        return picture;
    }
    const auto [w, h] = fittedSize(picture.width, picture.height, side);
    return resampled(picture, w, h);
}

Picture squarePicture(const Picture& picture, int side) {
    if (picture.isNull() || (picture.width == side && picture.height == side)) {
        return picture;
    }
    const auto [w, h] = fittedSize(picture.width, picture.height, side);
    const Picture scaled = resampled(picture, w, h);
    Picture square(side, side);
    const int left = (side - w) / 2;
    const int top = (side - h) / 2;
    for (int y = 0; y < h; ++y) {
        std::copy_n(scaled.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                    square.pixels.begin() + static_cast<std::ptrdiff_t>(top + y) * side + left);
    }
    return square;
}

} // namespace win16
