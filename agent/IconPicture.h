#pragma once

// The picture of an icon as a PNG, drawn into the agent's own memory: the icon itself is
// only read.

#include <windows.h>

#include <string>

namespace agent {

// Empty for no icon, or one whose bitmaps cannot be read.
std::string iconPng(HICON icon);

} // namespace agent
