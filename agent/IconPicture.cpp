/*
 * Turns an icon handle into PNG bytes by measuring it, drawing it twice into memory bitmaps and
 * converting the pixels to RGBA. iconSize supplies the dimensions for both draw calls, one for the
 * colours and one for the mask. iconPng then takes transparency from the colour pass if that holds
 * any alpha, otherwise from the mask, and passes the result to pngFromRgba. A failure at any of
 * these steps gives an empty string.
 */
#include "IconPicture.h"

#include "PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace agent {

namespace {

struct Size {
    int width = 0;
    int height = 0;
};

// GetIconInfo creates both bitmaps for the caller, so they are deleted here whichever of them gave
// the size. A 0 by 0 result means the size could not be read.
Size iconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return {};
    }
    BITMAP bitmap{};
    Size size;
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != 0) {
        size = {bitmap.bmWidth, bitmap.bmHeight};
    } else if (info.hbmMask != nullptr && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap) != 0) {
        // For example, a 32 by 64 mask belongs to a 32 by 32 icon.
        size = {bitmap.bmWidth, bitmap.bmHeight / 2}; // a monochrome icon: AND over XOR
    }
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    if (info.hbmMask != nullptr) {
        DeleteObject(info.hbmMask);
    }
    return size;
}

// Draws the icon (or its mask) into a fresh top-down 32-bit bitmap filled with `fill`.
bool draw(HICON icon, Size size, UINT how, std::uint32_t fill, std::vector<std::uint32_t>& pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool drawn = false;
    if (dc != nullptr && bitmap != nullptr && bits != nullptr) {
        const std::size_t count =
            static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
        auto* words = static_cast<std::uint32_t*>(bits);
        std::fill(words, words + count, fill);
        HGDIOBJ old = SelectObject(dc, bitmap);
        drawn = DrawIconEx(dc, 0, 0, icon, size.width, size.height, 0, nullptr, how) != 0;
        // GDI may batch its calls, so the drawing has to be flushed before the bitmap's memory is
        // read directly.
        GdiFlush();
        pixels.assign(words, words + count);
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(dc, old);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (dc != nullptr) {
        DeleteDC(dc);
    }
    return drawn;
}

} // namespace

std::string iconPng(HICON icon) {
    if (icon == nullptr) {
        return {};
    }
    const Size size = iconSize(icon);
    if (size.width <= 0 || size.height <= 0 || size.width > 256 || size.height > 256) {
        return {};
    }
    std::vector<std::uint32_t> colour;
    std::vector<std::uint32_t> mask;
    // The colour pass starts from zero, so untouched pixels have no alpha; the mask pass starts
    // from white, so untouched pixels count as transparent.
    if (!draw(icon, size, DI_NORMAL, 0, colour) || !draw(icon, size, DI_MASK, 0x00FFFFFF, mask)) {
        return {};
    }
    bool hasAlpha = false;
    for (const std::uint32_t pixel : colour) {
        hasAlpha = hasAlpha || (pixel >> 24) != 0;
    }
    std::vector<std::uint8_t> rgba;
    rgba.reserve(colour.size() * 4);
    for (std::size_t i = 0; i < colour.size(); ++i) {
        const std::uint32_t pixel = colour[i];
        // Without an alpha channel the mask says what shows: black where the icon is opaque.
        const std::uint32_t alpha = hasAlpha ? pixel >> 24 : ((mask[i] & 0xFFFFFF) == 0 ? 255 : 0);
        std::uint32_t red = (pixel >> 16) & 0xFF;
        std::uint32_t green = (pixel >> 8) & 0xFF;
        std::uint32_t blue = pixel & 0xFF;
        // With alpha 128, a stored red of 64 becomes 64 * 255 / 128 = 127. Alpha 0 would divide by
        // zero, and the cap at 255 covers a colour larger than its alpha.
        if (hasAlpha && alpha != 0 && alpha != 255) {
            // Drawn over black, the colours came out premultiplied.
            red = std::min<std::uint32_t>(255, red * 255 / alpha);
            green = std::min<std::uint32_t>(255, green * 255 / alpha);
            blue = std::min<std::uint32_t>(255, blue * 255 / alpha);
        }
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                     static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(alpha)});
    }
    return pngFromRgba(size.width, size.height, rgba);
}

} // namespace agent
