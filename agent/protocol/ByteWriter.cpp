#include "agent/protocol/ByteWriter.h"

#include "agent/protocol/ProtocolError.h"

namespace agent {

void ByteWriter::little(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        // Low byte first: 258 in two bytes is 02 01.
        bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void ByteWriter::u8(std::uint8_t value) {
    little(value, 1);
}

void ByteWriter::u16(std::uint16_t value) {
    little(value, 2);
}

void ByteWriter::u32(std::uint32_t value) {
    little(value, 4);
}

void ByteWriter::u64(std::uint64_t value) {
    little(value, 8);
}

void ByteWriter::text(std::string_view bytes, std::size_t bound, std::string_view field) {
    // The second test keeps the size within the 16-bit prefix: 65536 would be written as a length
    // of 0. Both come before any output, so a refused string leaves the message as it was.
    if (bytes.size() > bound || bytes.size() > 0xFFFF) {
        throw ProtocolError(std::string(field) + ": " + std::to_string(bytes.size()) +
                            " bytes, more than " + std::to_string(bound));
    }
    u16(static_cast<std::uint16_t>(bytes.size()));
    bytes_.append(bytes);
}

void ByteWriter::blob(std::string_view bytes, std::size_t bound, std::string_view field) {
    // The same guard for a 32-bit prefix.
    if (bytes.size() > bound || bytes.size() > 0xFFFFFFFFu) {
        throw ProtocolError(std::string(field) + ": " + std::to_string(bytes.size()) +
                            " bytes, more than " + std::to_string(bound));
    }
    u32(static_cast<std::uint32_t>(bytes.size()));
    bytes_.append(bytes);
}

} // namespace agent
