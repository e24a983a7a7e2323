#include "win16/x11/PixmapIcon.h"

#include "win16/x11/PropertyDecoders.h"
#include "win16/x11/Requests.h"

#include <cstring>
#include <string_view>

namespace win16::x11 {

namespace {

constexpr std::uint32_t kIconPixmapHint = 4;
constexpr std::uint32_t kIconMaskHint = 32;
constexpr int kLargestSide = 512;

using PendingImage =
    PendingReply<xcb_get_image_cookie_t, xcb_get_image_reply_t, xcb_get_image_reply>;

// How the server lays out the pixels of a depth in a Z-format image.
struct Layout {
    int bitsPerPixel = 0;
    int scanlinePad = 0;
};

std::optional<Layout> layoutOf(const xcb_setup_t* setup, std::uint8_t depth) {
    auto formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth && formats.data->scanline_pad % 8 == 0 &&
            formats.data->scanline_pad > 0) {
            return Layout{formats.data->bits_per_pixel, formats.data->scanline_pad};
        }
    }
    return std::nullopt;
}

// The root visual's colour masks are the common 8-8-8 ones.
bool rootVisualIsRgb888(const xcb_screen_t* screen) {
    auto depths = xcb_screen_allowed_depths_iterator(screen);
    for (; depths.rem > 0; xcb_depth_next(&depths)) {
        auto visuals = xcb_depth_visuals_iterator(depths.data);
        for (; visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                return visuals.data->red_mask == 0xFF0000 && visuals.data->green_mask == 0xFF00 &&
                       visuals.data->blue_mask == 0xFF;
            }
        }
    }
    return false;
}

// One Z-format image, its rows as the server pads them.
class Pixels {
public:
    Pixels(const xcb_setup_t* setup, const Layout& layout, std::string_view data, int width,
           int height)
        : setup_(setup), layout_(layout), data_(data),
          stride_(static_cast<std::size_t>((width * layout.bitsPerPixel + layout.scanlinePad - 1) /
                                           layout.scanlinePad * layout.scanlinePad / 8)),
          complete_(data.size() >= stride_ * static_cast<std::size_t>(height)) {}

    bool complete() const { return complete_; }

    bool bit(int x, int y) const {
        const auto byte = static_cast<unsigned char>(
            data_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x / 8)]);
        const int shift =
            setup_->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST ? x % 8 : 7 - x % 8;
        return ((byte >> shift) & 1) != 0;
    }

    std::uint32_t pixel32(int x, int y) const {
        const char* at =
            data_.data() + static_cast<std::size_t>(y) * stride_ + 4 * static_cast<std::size_t>(x);
        const auto b = [&](int i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(at[i]));
        };
        return setup_->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST
                   ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24
                   : b(3) | b(2) << 8 | b(1) << 16 | b(0) << 24;
    }

private:
    const xcb_setup_t* setup_;
    Layout layout_;
    std::string_view data_;
    std::size_t stride_;
    bool complete_;
};

std::string_view imageData(const xcb_get_image_reply_t& reply) {
    auto& mutableReply = const_cast<xcb_get_image_reply_t&>(reply);
    const int length = xcb_get_image_data_length(&mutableReply);
    return {reinterpret_cast<const char*>(xcb_get_image_data(&mutableReply)),
            static_cast<std::size_t>(length > 0 ? length : 0)};
}

} // namespace

std::optional<HintIcon> hintIcon(std::span<const std::uint32_t> hints) {
    if (hints.size() < 8 || (hints[0] & kIconPixmapHint) == 0 || hints[3] == XCB_PIXMAP_NONE) {
        return std::nullopt;
    }
    return HintIcon{hints[3], (hints[0] & kIconMaskHint) != 0 ? hints[7] : xcb_pixmap_t{0}};
}

std::optional<Picture> pixmapIcon(XcbConnection& connection, const HintIcon& icon) {
    return std::move(pixmapIcons(connection, std::span(&icon, 1)).front());
}

std::vector<std::optional<Picture>> pixmapIcons(XcbConnection& connection,
                                                std::span<const HintIcon> icons) {
    struct Asked {
        PendingGeometry size;
        PendingGeometry sizeOfMask;
        PendingImage image;
        PendingImage maskImage;
        int width = 0;
        int height = 0;
        std::uint8_t depth = 0;
    };
    std::vector<Asked> asked(icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        asked[i].size = askGeometry(connection, icons[i].pixmap);
        if (icons[i].mask != XCB_PIXMAP_NONE) {
            asked[i].sizeOfMask = askGeometry(connection, icons[i].mask);
        }
    }
    connection.flush();
    const xcb_setup_t* setup = xcb_get_setup(connection.raw());
    const auto maskLayout = layoutOf(setup, 1);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        Asked& icon = asked[i];
        const auto size = icon.size.take();
        const auto sizeOfMask = icon.sizeOfMask.take();
        if (!size.reply || size.reply->width == 0 || size.reply->height == 0 ||
            size.reply->width > kLargestSide || size.reply->height > kLargestSide) {
            continue;
        }
        icon.width = size.reply->width;
        icon.height = size.reply->height;
        icon.depth = size.reply->depth;
        const bool masked = sizeOfMask.reply && sizeOfMask.reply->depth == 1 &&
                            sizeOfMask.reply->width == icon.width &&
                            sizeOfMask.reply->height == icon.height;
        const auto layout = layoutOf(setup, icon.depth);
        const bool colour = icon.depth == connection.screen()->root_depth && layout &&
                            layout->bitsPerPixel == 32 && rootVisualIsRgb888(connection.screen());
        if (!layout || !maskLayout || (icon.depth != 1 && !colour)) {
            continue;
        }
        const auto w = static_cast<std::uint16_t>(icon.width);
        const auto h = static_cast<std::uint16_t>(icon.height);
        icon.image =
            PendingImage(connection, xcb_get_image(connection.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                   icons[i].pixmap, 0, 0, w, h, ~0U));
        if (masked) {
            icon.maskImage =
                PendingImage(connection, xcb_get_image(connection.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                       icons[i].mask, 0, 0, w, h, ~0U));
        }
    }
    connection.flush();
    std::vector<std::optional<Picture>> pictures(icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        Asked& icon = asked[i];
        if (!icon.image.asked()) {
            continue;
        }
        const auto pixels = icon.image.take();
        const auto maskPixels = icon.maskImage.take();
        if (!pixels.reply) {
            continue;
        }
        const int width = icon.width;
        const int height = icon.height;
        const Pixels source(setup, *layoutOf(setup, icon.depth), imageData(*pixels.reply), width,
                            height);
        std::optional<Pixels> shape;
        if (maskPixels.reply) {
            shape.emplace(setup, *maskLayout, imageData(*maskPixels.reply), width, height);
        }
        if (!source.complete() || (shape && !shape->complete())) {
            continue;
        }
        Picture picture(width, height);
        for (int y = 0; y < height; ++y) {
            std::uint32_t* line = &picture.pixel(0, y);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t rgb = icon.depth == 1
                                              ? (source.bit(x, y) ? 0x000000U : 0xFFFFFFU)
                                              : source.pixel32(x, y) & 0xFFFFFFU;
                const bool shown = !shape || shape->bit(x, y);
                line[x] = (shown ? 0xFF000000U : 0U) | (shown ? rgb : 0U);
            }
        }
        pictures[i] = squareIcon(picture);
    }
    return pictures;
}

} // namespace win16::x11
