#include "agent/protocol/ByteReader.h"

#include "agent/protocol/ProtocolError.h"

namespace agent {

namespace {

std::string named(std::string_view field) {
    return std::string(field) + ": ";
}

} // namespace

std::uint64_t ByteReader::little(int size, std::string_view field) {
    // Checked before the loop, so a short message throws without moving the position.
    if (remaining() < static_cast<std::size_t>(size)) {
        throw ProtocolError(named(field) + "the message ends before it");
    }
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        // The bytes 02 01 give 0x02 | 0x01 << 8 = 258. The cast to unsigned char keeps a byte such
        // as FF from being sign-extended over the higher bits, and the 64-bit operand allows
        // shifts up to 56.
        value |= std::uint64_t{static_cast<unsigned char>(bytes_[position_++])} << (8 * i);
    }
    return value;
}

std::uint8_t ByteReader::u8(std::string_view field) {
    return static_cast<std::uint8_t>(little(1, field));
}

std::uint16_t ByteReader::u16(std::string_view field) {
    return static_cast<std::uint16_t>(little(2, field));
}

std::uint32_t ByteReader::u32(std::string_view field) {
    return static_cast<std::uint32_t>(little(4, field));
}

std::uint64_t ByteReader::u64(std::string_view field) {
    return little(8, field);
}

// Compares the length as 64 bits, before it is narrowed to size_t. The field's bound comes first,
// so an oversized announcement is reported as such even when the message is also too short.
std::string ByteReader::take(std::uint64_t length, std::size_t bound, std::string_view field) {
    if (length > bound) {
        throw ProtocolError(named(field) + std::to_string(length) + " bytes, more than " +
                            std::to_string(bound));
    }
    if (length > remaining()) {
        throw ProtocolError(named(field) + std::to_string(length) +
                            " bytes announced, the message ends after " +
                            std::to_string(remaining()));
    }
    // Copies the bytes, so the result outlives the buffer the reader looks at.
    std::string value(bytes_.substr(position_, static_cast<std::size_t>(length)));
    position_ += static_cast<std::size_t>(length);
    return value;
}

std::string ByteReader::text(std::size_t bound, std::string_view field) {
    const std::uint64_t length = little(2, field);
    return take(length, bound, field);
}

std::string ByteReader::blob(std::size_t bound, std::string_view field) {
    const std::uint64_t length = little(4, field);
    return take(length, bound, field);
}

void ByteReader::expectEnd(std::string_view message) const {
    if (remaining() != 0) {
        throw ProtocolError(std::string(message) + ": " + std::to_string(remaining()) +
                            " bytes after its last field");
    }
}

} // namespace agent
