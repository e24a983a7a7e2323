#pragma once

// The errors the program raises. Every one carries the message the user sees in the
// application's error box.

#include <stdexcept>
#include <string>

namespace vcl {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// A value outside the range of the type or table it is put into.
class RangeError : public Exception {
public:
    RangeError() : Exception("Range check error") {}
};

// 16-bit (or other checked) arithmetic whose result does not fit.
class OverflowError : public Exception {
public:
    OverflowError() : Exception("Integer overflow") {}
};

// An outline asked for an item it does not have (index 0, the root, or past the end).
class OutlineError : public Exception {
public:
    OutlineError() : Exception("Invalid outline index") {}
};

// An outline asked to hold more items or text than its indices and offsets can number.
class CapacityError : public Exception {
public:
    CapacityError() : Exception("Outline too large") {}
};

// A text that does not read as the number asked for.
class ConvertError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vcl
