/*
 * Converts between an icon's stored PNG bytes and a picture; bytes that fail to decode give an
 * empty Picture.
 */
#include "win16/simulated/IconImage.h"

#include "snapshot/PngPicture.h"

namespace win16 {

Picture decodedIcon(const Icon& icon) {
    return pictureOfPng(icon.png).value_or(Picture());
}

Icon iconOfImage(HICON handle, const Picture& picture) {
    Icon icon;
    icon.handle = handle;
    icon.png = pngOfPicture(picture);
    return icon;
}

} // namespace win16
