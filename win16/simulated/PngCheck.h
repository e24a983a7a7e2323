#pragma once

// A PNG image decoded once, quietly, before Qt reads it: Qt leaves libpng's errors to
// libpng, which prints them on standard error ahead of the reader's own message. Here
// libpng keeps its reason to itself and hands it back.

#include <QByteArray>

#include <optional>
#include <string>

namespace win16 {

// Why libpng cannot decode the image, or nothing when it can. `maxSide` bounds what is
// decoded: a larger image is left for the caller to refuse by its size.
std::optional<std::string> pngDecodeError(const QByteArray& png, int maxSide);

} // namespace win16
