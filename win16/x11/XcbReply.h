#pragma once

// Every reply and error that libxcb hands out is a block the caller must free(); these own
// them, so that no path through the backend leaks one or frees one twice.

#include <cstdlib>
#include <memory>

namespace win16::x11 {

struct XcbFree {
    void operator()(void* block) const noexcept { std::free(block); }
};

template <typename Reply> using XcbReply = std::unique_ptr<Reply, XcbFree>;

} // namespace win16::x11
