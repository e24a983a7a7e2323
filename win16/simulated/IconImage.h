#pragma once

// The pictures of a snapshot's icons: a snapshot holds each as the PNG file it is stored
// as, decoded here by whoever shows it.

#include "snapshot/Desktop.h"
#include "win16/Picture.h"
#include "win16/win16.h"

namespace win16 {

// The icon's picture, decoded quietly; a null picture when it cannot be.
Picture decodedIcon(const Icon& icon);

// An icon of the given picture, stored as PNG (a recording, a desktop made in code); a null
// picture gives an icon without a picture, which the writer refuses.
Icon iconOfImage(HICON handle, const Picture& picture);

} // namespace win16
