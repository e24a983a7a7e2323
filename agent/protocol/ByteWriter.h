#pragma once

// Builds one message of the agent's protocol: little-endian integers and length-prefixed
// byte strings, each string checked against the bound of its field.

#include <cstdint>
#include <string>
#include <string_view>

namespace agent {

class ByteWriter {
public:
    void u8(std::uint8_t value);
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    // A 16-bit length and the bytes; a longer string than `bound` raises ProtocolError.
    void text(std::string_view bytes, std::size_t bound, std::string_view field);
    // A 32-bit length and the bytes, as above.
    void blob(std::string_view bytes, std::size_t bound, std::string_view field);

    const std::string& bytes() const { return bytes_; }

private:
    void little(std::uint64_t value, int size);

    std::string bytes_;
};

} // namespace agent
