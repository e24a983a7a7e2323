/*
 * Runs libpng over the whole image in memory and throws the pixels away, keeping only the error
 * text.
 */
#include "win16/simulated/PngCheck.h"

#include <png.h>

#include <vector>

namespace win16 {

std::optional<std::string> pngDecodeError(const QByteArray& png, int maxSide) {
    // libpng's simplified reader keeps its errors in `message` and prints nothing.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.constData(),
                                         static_cast<png_size_t>(png.size())) == 0) {
        return std::string(image.message);
    }
    if (image.width > static_cast<png_uint_32>(maxSide) ||
        image.height > static_cast<png_uint_32>(maxSide)) {
        // A finished read releases libpng's state by itself; leaving between the two calls must do
        // it here.
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    // Four bytes a pixel: 256 x 256 takes 262,144 bytes.
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        return std::string(image.message);
    }
    return std::nullopt;
}

} // namespace win16
