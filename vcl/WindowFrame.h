#pragma once

// The frame the program's own windows share: a caption without a system menu, so without
// a close button either; each window adds the border icons it has.

#include <Qt>

namespace vcl {

inline constexpr Qt::WindowFlags kCaptionWithoutSystemMenu =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

} // namespace vcl
