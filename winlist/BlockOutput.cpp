/*
 * Drains the gathered text to the descriptor, carrying on after short writes and interrupted calls
 * until all is out or a first real error ends all further writing.
 */
#include "winlist/BlockOutput.h"

#include <cerrno>
#include <unistd.h>

namespace winlist {

BlockOutput::BlockOutput(int fd) : fd_(fd) {
    buffer_.reserve(2 * kBlockBytes);
}

void BlockOutput::writeBuffer() {
    std::size_t written = 0;
    while (error_ == 0 && written < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            error_ = errno;
        }
    }
    // Emptied after an error too, so the unwritten rest is dropped.
    buffer_.clear();
}

bool BlockOutput::finish() {
    writeBuffer();
    return error_ == 0;
}

} // namespace winlist
