#pragma once

// Pictures of icons as Qt's pictures and back, where they are shown (the widgets) or drawn
// (the tests).

#include "win16/Picture.h"

#include <QImage>

namespace win16 {

// Null for a null picture; else ARGB32, not premultiplied.
QImage imageOfPicture(const Picture& picture);

// Any image, converted to ARGB32; a null picture for a null image.
Picture pictureOfImage(const QImage& image);

} // namespace win16
