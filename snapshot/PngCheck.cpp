/*
 * Measures a PNG from its header, then decodes it into a buffer that is thrown away, so that
 * faults in the pixel data show too.
 */
#include "snapshot/PngCheck.h"

#include <png.h>

#include <vector>

namespace win16 {

PngCheck checkPng(std::string_view png, int maxSide) {
    // libpng's simplified reader keeps its errors in `message` and prints nothing.
    PngCheck result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), static_cast<png_size_t>(png.size())) ==
        0) {
        result.error = std::string(image.message);
        return result;
    }
    result.width = image.width;
    result.height = image.height;
    // Too large leaves `error` unset, so the caller must compare the sizes itself. No finishing
    // read follows to release libpng's state, hence the explicit free.
    if (image.width > static_cast<png_uint_32>(maxSide) ||
        image.height > static_cast<png_uint_32>(maxSide)) {
        png_image_free(&image);
        return result;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        result.error = std::string(image.message);
    }
    return result;
}

} // namespace win16
