#pragma once

// The error of a window system, without Qt, so that the snapshot format's errors can be
// window-system errors too.

#include <stdexcept>

namespace win16 {

// Raised by a backend for a request it must refuse loudly (an icon that cannot be copied).
class WindowSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace win16
