#pragma once

// Output gathered in one buffer and written to a file descriptor in large blocks, so that a
// listing of thousands of lines costs a few system calls. The first write error is kept, and
// nothing is written after it: the caller reports it once, at the end.

#include <cstddef>
#include <string>

namespace winlist {

class BlockOutput {
public:
    static constexpr std::size_t kBlockBytes = 1 << 16;

    explicit BlockOutput(int fd);
    BlockOutput(const BlockOutput&) = delete;
    BlockOutput& operator=(const BlockOutput&) = delete;

    // Where the caller appends; a full block is written by the next flushFullBlocks().
    std::string& buffer() { return buffer_; }
    void flushFullBlocks() {
        if (buffer_.size() >= kBlockBytes) {
            writeBuffer();
        }
    }

    // Writes what is left. False when anything could not be written; error() says why.
    bool finish();
    bool failed() const { return error_ != 0; }
    int error() const { return error_; } // errno of the first failed write, or 0

private:
    void writeBuffer();

    int fd_;
    int error_ = 0;
    std::string buffer_;
};

} // namespace winlist
