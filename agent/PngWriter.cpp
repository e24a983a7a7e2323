/*
 * Builds a PNG in one string by laying out the rows, wrapping them in a zlib stream and framing
 * each part as a chunk. pngFromRgba drives the work, and chunk adds the length and checksum around
 * what it is given. The two checksums differ: each chunk ends in a CRC-32, the zlib stream in an
 * Adler-32.
 */
#include "PngWriter.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace agent {

namespace {

// Each entry is the result of eight shift steps on one byte value, so crc32 can take a whole byte
// per lookup.
std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

std::uint32_t crc32(const std::string& bytes, std::size_t from) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

void bigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The type must have four characters. The checksum covers type and data but not the length, hence
// typeStart.
void chunk(std::string& png, const char* type, const std::string& data) {
    bigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = png.size();
    png.append(type, 4);
    png.append(data);
    bigEndian(png, crc32(png, typeStart));
}

// A zlib stream of stored blocks, each at most 65,535 bytes.
std::string storedZlib(const std::string& raw) {
    std::string out("\x78\x01", 2);
    std::size_t pos = 0;
    // The body runs at least once, so empty input still gets its one final block. 70,000 bytes
    // give a block of 65,535 marked 0 and one of 4,465 marked 1.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - pos, 0xFFFF);
        const bool last = pos + length == raw.size();
        out.push_back(static_cast<char>(last ? 1 : 0));
        // Block lengths go low byte first, followed by their complement, unlike the big-endian
        // checksum at the end.
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xFF));
        out.push_back(static_cast<char>((~length >> 8) & 0xFF));
        out.append(raw, pos, length);
        pos += length;
    } while (pos < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : raw) {
        // Reducing at each byte keeps both sums below 65,521, so they fit the two 16-bit halves.
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    bigEndian(out, (b << 16) | a);
    return out;
}

} // namespace

std::string pngFromRgba(int width, int height, const std::vector<std::uint8_t>& rgba) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::string raw;
    raw.reserve(h * (1 + 4 * w));
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back('\0'); // no filter
        raw.append(reinterpret_cast<const char*>(rgba.data() + y * 4 * w), 4 * w);
    }
    std::string header;
    bigEndian(header, static_cast<std::uint32_t>(width));
    bigEndian(header, static_cast<std::uint32_t>(height));
    // The explicit count is needed because the text holds zero bytes, at which a plain append
    // would stop.
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", storedZlib(raw));
    chunk(png, "IEND", {});
    return png;
}

} // namespace agent
