#pragma once

// Reads one message of the agent's protocol from a buffer that it never reads past. Every
// read names its field, so that a message that breaks the rules raises a ProtocolError
// saying which field and how.

#include <cstdint>
#include <string>
#include <string_view>

namespace agent {

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint8_t u8(std::string_view field);
    std::uint16_t u16(std::string_view field);
    std::uint32_t u32(std::string_view field);
    std::uint64_t u64(std::string_view field);
    // A 16-bit length and that many bytes, at most `bound`.
    std::string text(std::size_t bound, std::string_view field);
    // A 32-bit length and that many bytes, at most `bound`.
    std::string blob(std::size_t bound, std::string_view field);

    // Raises ProtocolError when bytes are left over after the last field.
    void expectEnd(std::string_view message) const;

    std::size_t remaining() const { return bytes_.size() - position_; }

private:
    std::uint64_t little(int size, std::string_view field);
    std::string take(std::uint64_t length, std::size_t bound, std::string_view field);

    std::string_view bytes_;
    std::size_t position_ = 0;
};

} // namespace agent
