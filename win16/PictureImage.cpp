/*
 * Copies icon pictures between the program's Picture and Qt's QImage, row by row, with a null
 * input giving a null result in both directions.
 */
#include "win16/PictureImage.h"

#include <algorithm>

namespace win16 {

QImage imageOfPicture(const Picture& picture) {
    if (picture.isNull()) {
        return {};
    }
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y) {
        // Row y starts at y * width in the flat pixel vector: with width 32, row 2 starts at 64.
        // The cast widens y before the multiplication.
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width,
                    picture.width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    }
    return image;
}

Picture pictureOfImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // Once converted, each pixel is 32 bits wide, which the cast below relies on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Picture picture(argb.width(), argb.height());
    for (int y = 0; y < picture.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
        std::copy_n(line, picture.width,
                    picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width);
    }
    return picture;
}

} // namespace win16
