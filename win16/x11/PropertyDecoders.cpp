#include "win16/x11/PropertyDecoders.h"

#include "win16/CodePageBytes.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace win16::x11 {

namespace {

constexpr char kEscape = 0x1B;
constexpr unsigned char kControlSequence = 0x9B;
constexpr char32_t kReplacement = 0xFFFD;
// Sides beyond this are no icon anyone draws, and would not fit a picture.
constexpr std::uint32_t kLargestSide = 32768;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A character set of ISO 2022 as compound text designates it: the iconv name of an encoding
// that holds the set in its right half (0xA1..0xFE), and the bytes a character takes.
struct CharacterSet {
    const char* encoding = nullptr; // null: a set we cannot decode; its characters become U+FFFD
    unsigned width = 1;
    friend bool operator==(const CharacterSet&, const CharacterSet&) = default;
};

constexpr CharacterSet kAscii{"ASCII", 1};
constexpr CharacterSet kLatin1{"ISO-8859-1", 1};

// The right halves of the ISO 8859 parts, by the final byte of ESC - F.
CharacterSet ninetySixSet(char final) {
    switch (final) {
    case 'A':
        return kLatin1;
    case 'B':
        return {"ISO-8859-2", 1};
    case 'C':
        return {"ISO-8859-3", 1};
    case 'D':
        return {"ISO-8859-4", 1};
    case 'F':
        return {"ISO-8859-7", 1}; // Greek
    case 'G':
        return {"ISO-8859-6", 1}; // Arabic
    case 'H':
        return {"ISO-8859-8", 1}; // Hebrew
    case 'L':
        return {"ISO-8859-5", 1}; // Cyrillic
    case 'M':
        return {"ISO-8859-9", 1};
    case 'T':
        return {"TIS-620", 1}; // Thai
    case 'b':
        return {"ISO-8859-15", 1};
    default:
        return {nullptr, 1};
    }
}

// The double-byte sets by the final byte of ESC $ ( F, ESC $ ) F and ESC $ F; each sits in
// the right half of an EUC encoding.
CharacterSet doubleByteSet(char final) {
    switch (final) {
    case 'A':
        return {"EUC-CN", 2}; // GB 2312
    case 'B':
    case '@':
        return {"EUC-JP", 2}; // JIS X 0208
    case 'C':
        return {"EUC-KR", 2}; // KS C 5601
    default:
        return {nullptr, 2};
    }
}

// One iconv descriptor per encoding for the life of a reader.
class Decoders {
public:
    Decoders() = default;
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;
    ~Decoders() {
        for (const auto& [name, descriptor] : open_) {
            if (descriptor != invalid()) {
                iconv_close(descriptor);
            }
        }
    }

    // The character the bytes (with their high bits set) stand for in the encoding, as
    // UTF-8; U+FFFD when the encoding does not hold it.
    void append(std::string& out, const char* encoding, std::string_view bytes) {
        const iconv_t descriptor = descriptorFor(encoding);
        if (descriptor == invalid()) {
            appendUtf8(out, kReplacement);
            return;
        }
        std::array<char, 4> in{};
        std::copy(bytes.begin(), bytes.end(), in.begin());
        std::array<char, 16> converted{};
        char* inPointer = in.data();
        std::size_t inLeft = bytes.size();
        char* outPointer = converted.data();
        std::size_t outLeft = converted.size();
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr); // a fresh state for each
        if (iconv(descriptor, &inPointer, &inLeft, &outPointer, &outLeft) ==
                static_cast<std::size_t>(-1) ||
            inLeft != 0 || outPointer == converted.data()) {
            appendUtf8(out, kReplacement);
            return;
        }
        out.append(converted.data(), static_cast<std::size_t>(outPointer - converted.data()));
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    iconv_t descriptorFor(const char* encoding) {
        for (const auto& [name, descriptor] : open_) {
            if (name == encoding) {
                return descriptor;
            }
        }
        open_.emplace_back(encoding, iconv_open("UTF-8", encoding));
        return open_.back().second;
    }

    std::vector<std::pair<const char*, iconv_t>> open_;
};

class CompoundTextReader {
public:
    explicit CompoundTextReader(std::string_view bytes) : in_(bytes) {}

    std::string read() {
        while (pos_ < in_.size()) {
            const auto byte = static_cast<unsigned char>(in_[pos_]);
            if (byte == kEscape) {
                escape();
            } else if (byte == kControlSequence) {
                controlSequence();
            } else if (byte >= 0x21 && byte <= 0x7E) {
                graphic(gl_);
            } else if (byte >= 0xA1 && byte <= 0xFE) {
                graphic(gr_);
            } else {
                // Space, controls and the two corners of each half stand for themselves.
                appendUtf8(out_, byte);
                ++pos_;
            }
        }
        return std::move(out_);
    }

private:
    bool more(std::size_t n) const { return in_.size() - pos_ >= n; }
    unsigned char at(std::size_t offset) const {
        return static_cast<unsigned char>(in_[pos_ + offset]);
    }

    // One character of the set at pos_; a set in the left half is read as its right half.
    void graphic(const CharacterSet& set) {
        if (set == kAscii || set == kLatin1) {
            appendUtf8(out_, at(0));
            ++pos_;
            return;
        }
        if (!more(set.width)) {
            appendUtf8(out_, kReplacement); // cut inside a character
            pos_ = in_.size();
            return;
        }
        std::string character;
        for (unsigned i = 0; i < set.width; ++i) {
            character.push_back(static_cast<char>(at(i) | 0x80));
        }
        pos_ += set.width;
        if (set.encoding == nullptr) {
            appendUtf8(out_, kReplacement);
        } else {
            decoders_.append(out_, set.encoding, character);
        }
    }

    // ESC, intermediate bytes 0x20..0x2F, a final byte 0x30..0x7E.
    void escape() {
        std::size_t end = pos_ + 1;
        while (end < in_.size() && static_cast<unsigned char>(in_[end]) >= 0x20 &&
               static_cast<unsigned char>(in_[end]) <= 0x2F) {
            ++end;
        }
        if (end >= in_.size()) {
            appendUtf8(out_, kReplacement); // cut inside the sequence
            pos_ = in_.size();
            return;
        }
        const auto final = static_cast<unsigned char>(in_[end]);
        if (final < 0x30 || final > 0x7E) {
            // No final byte (another ESC, a control): the sequence is broken there, and the
            // text goes on from that byte, so that a next ESC begins a sequence of its own.
            appendUtf8(out_, kReplacement);
            pos_ = end;
            return;
        }
        const std::string_view sequence = in_.substr(pos_ + 1, end - pos_); // intermediates, final
        pos_ = end + 1;
        const char last = sequence.back();
        if (sequence == "(B") {
            gl_ = kAscii;
        } else if (sequence.size() == 2 && sequence[0] == '-') {
            gr_ = ninetySixSet(last);
        } else if (sequence.size() == 2 && sequence[0] == '(') {
            gl_ = {last == 'J' ? "ASCII" : nullptr, 1}; // JIS X 0201 Roman is ASCII to us
        } else if (sequence.size() == 2 && sequence[0] == ')') {
            gr_ = {nullptr, 1};
        } else if ((sequence.size() == 3 && sequence.starts_with("$(")) ||
                   (sequence.size() == 2 && sequence[0] == '$')) {
            gl_ = doubleByteSet(last);
        } else if (sequence.size() == 3 && sequence.starts_with("$)")) {
            gr_ = doubleByteSet(last);
        } else if (sequence == "%G") {
            utf8Segment();
        } else if (sequence == "%/0" || sequence == "%/1" || sequence == "%/2" ||
                   sequence == "%/3" || sequence == "%/4") {
            extendedSegment();
        }
        // Any other sequence (a direction, a version) changes nothing we show.
    }

    // Bytes as they are up to ESC % @ or the end.
    void utf8Segment() {
        const std::size_t end = in_.find("\x1B%@", pos_);
        const std::size_t stop = end == std::string_view::npos ? in_.size() : end;
        // A segment that says UTF-8 need not hold it: a byte of no valid sequence is U+FFFD.
        const std::string_view segment = in_.substr(pos_, stop - pos_);
        for (std::size_t i = 0; i < segment.size();) {
            const std::size_t length = win16::utf8SequenceLength(segment, i);
            if (length == 0) {
                appendUtf8(out_, kReplacement);
                ++i;
            } else {
                out_.append(segment.substr(i, length));
                i += length;
            }
        }
        pos_ = end == std::string_view::npos ? in_.size() : end + 3;
    }

    // Two length bytes M L, then (M - 128) * 128 + (L - 128) bytes of another encoding.
    void extendedSegment() {
        appendUtf8(out_, kReplacement);
        if (!more(2) || at(0) < 0x80 || at(1) < 0x80) {
            pos_ = in_.size();
            return;
        }
        const std::size_t length = (at(0) - 0x80u) * 128u + (at(1) - 0x80u);
        pos_ += 2;
        pos_ = more(length) ? pos_ + length : in_.size();
    }

    // CSI, parameters 0x30..0x3F, intermediates 0x20..0x2F, a final 0x40..0x7E: directions.
    void controlSequence() {
        ++pos_;
        while (pos_ < in_.size()) {
            const auto byte = static_cast<unsigned char>(in_[pos_++]);
            if (byte >= 0x40 && byte <= 0x7E) {
                return;
            }
            if (byte < 0x20 || byte > 0x3F) {
                return; // not a sequence after all: drop the stray byte
            }
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    CharacterSet gl_ = kAscii;
    CharacterSet gr_ = kLatin1;
    Decoders decoders_;
};

struct IconSize {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t pixels; // offset of the first pixel in the value
};

// Every size the value offers; empty when any part of it is malformed.
std::vector<IconSize> iconSizes(std::span<const std::uint32_t> value) {
    std::vector<IconSize> sizes;
    std::size_t pos = 0;
    while (pos < value.size()) {
        if (value.size() - pos < 2) {
            return {};
        }
        const std::uint32_t width = value[pos];
        const std::uint32_t height = value[pos + 1];
        const std::uint64_t count = std::uint64_t{width} * height;
        if (count == 0 || count > value.size() - pos - 2) {
            return {};
        }
        sizes.push_back({width, height, pos + 2});
        pos += 2 + static_cast<std::size_t>(count);
    }
    return sizes;
}

std::uint64_t distanceFrom32(const IconSize& size) {
    const auto side = [](std::uint32_t length) {
        return length > 32 ? length - std::uint64_t{32} : 32 - std::uint64_t{length};
    };
    return side(size.width) + side(size.height);
}

} // namespace

std::string_view untilNul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        appendUtf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string compoundTextToUtf8(std::string_view bytes) {
    return CompoundTextReader(bytes).read();
}

std::optional<std::string_view> wmClassPart(std::string_view value) {
    const std::size_t split = value.find('\0');
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = untilNul(value.substr(split + 1));
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<Picture> netWmIconImage(std::span<const std::uint32_t> value) {
    const std::vector<IconSize> sizes = iconSizes(value);
    if (sizes.empty()) {
        return std::nullopt;
    }
    const IconSize* best = &sizes.front();
    for (const IconSize& size : sizes) {
        const auto distance = distanceFrom32(size);
        const auto bestDistance = distanceFrom32(*best);
        // Between two sizes as near, the larger one scales down more cleanly.
        if (distance < bestDistance ||
            (distance == bestDistance &&
             std::uint64_t{size.width} * size.height > std::uint64_t{best->width} * best->height)) {
            best = &size;
        }
    }
    if (best->width > kLargestSide || best->height > kLargestSide) {
        return std::nullopt;
    }
    // The pixels are 32-bit ARGB, not premultiplied, in the machine's byte order: a Picture's.
    Picture source(static_cast<int>(best->width), static_cast<int>(best->height));
    const auto first = value.begin() + static_cast<std::ptrdiff_t>(best->pixels);
    std::copy_n(first, source.pixels.size(), source.pixels.begin());
    return squareIcon(source);
}

Picture squareIcon(const Picture& source) {
    return squarePicture(source, 32);
}

} // namespace win16::x11
