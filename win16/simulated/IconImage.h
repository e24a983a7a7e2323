#pragma once

// The pictures of a snapshot's icons as Qt shows them: a snapshot holds each as the PNG file
// it is stored as, decoded here by whoever shows it.

#include "snapshot/Desktop.h"
#include "win16/win16.h"

#include <QImage>

namespace win16 {

// The icon's picture, decoded quietly; a null image when it cannot be.
QImage decodedIcon(const Icon& icon);

// An icon of the given picture, stored as PNG (a recording, a desktop made in code); a null
// image gives an icon without a picture, which the writer refuses.
Icon iconOfImage(HICON handle, const QImage& image);

} // namespace win16
