/*
 * Converts between PNG bytes and pictures whose pixels are 32-bit words with alpha in the top
 * byte, then red, green and blue. Both directions pass through a packed buffer of four bytes a
 * pixel in libpng's RGBA order. Failure is a return value: nullopt when reading, an empty string
 * when writing.
 */
#include "snapshot/PngPicture.h"

#include <png.h>

namespace win16 {

std::optional<Picture> pictureOfPng(std::string_view png, int maxSide) {
    // libpng's simplified reader keeps its errors in the image and prints nothing.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), static_cast<png_size_t>(png.size())) ==
        0) {
        return std::nullopt;
    }
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(maxSide) ||
        image.height > static_cast<png_uint_32>(maxSide)) {
        // The header was read but the pixels will not be, so libpng's state has to be released
        // here.
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    Picture picture(static_cast<int>(image.width), static_cast<int>(image.height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const png_byte* p = &rgba[i * 4];
        // The bytes 11 22 33 44 (hex; red, green, blue, alpha) become 0x44112233; pngOfPicture
        // undoes exactly this.
        picture.pixels[i] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 |
                            std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]};
    }
    return picture;
}

std::string pngOfPicture(const Picture& picture) {
    if (picture.isNull()) {
        return {};
    }
    std::vector<png_byte> rgba(picture.pixels.size() * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t p = picture.pixels[i];
        rgba[i * 4] = static_cast<png_byte>(p >> 16);
        rgba[i * 4 + 1] = static_cast<png_byte>(p >> 8);
        rgba[i * 4 + 2] = static_cast<png_byte>(p);
        rgba[i * 4 + 3] = static_cast<png_byte>(p >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, this call only works out the size in bytes; the second one writes into
    // a string of that size.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
        return {};
    }
    std::string png(size, '\0');
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        return {};
    }
    // The second call sets `size` to the bytes it wrote, and the string is cut to match.
    png.resize(size);
    return png;
}

} // namespace win16
