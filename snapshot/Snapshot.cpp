#include "snapshot/Snapshot.h"

#include "snapshot/SnapshotParser.h"
#include "snapshot/SnapshotReader.h"
#include "snapshot/SnapshotScanner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win16 {

namespace {

// Read in pieces into one buffer, sized from the file's own size where it has one, and stop
// one byte past the bound, so that neither a huge file nor an endless device is taken in
// whole. The buffer keeps room for the scanner's padding past the bytes. Its bytes are not
// set before they are read: a large file's pages are then touched once, by the read.
template <class T> struct UnsetBytes : LargeBlockAllocator<T> {
    UnsetBytes() = default;
    template <class U> UnsetBytes(const UnsetBytes<U>&) noexcept {}
    template <class U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
};
using FileBytes = std::vector<char, UnsetBytes<char>>;

// An open file, closed however the reading ends.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void failToRead(const std::string& path, int error) {
    throw SnapshotError(path, "", std::string("cannot be read (") + std::strerror(error) + ")");
}

FileBytes readBounded(int fd, std::size_t expected, const std::string& path) {
    constexpr std::size_t kLimit = kMaxSnapshotBytes + 1;
    constexpr std::size_t kFirstPiece = 1 << 16;
    std::size_t room = std::clamp(expected + 1, kFirstPiece, kLimit);
    FileBytes bytes(room + SnapshotScanner::kPadding);
    std::size_t size = 0;
    while (size < kLimit) {
        if (size == room) {
            room = std::min(2 * room, kLimit);
            bytes.resize(room + SnapshotScanner::kPadding);
        }
        const ssize_t read = ::read(fd, bytes.data() + size, room - size);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            failToRead(path, errno);
        }
        if (read == 0) {
            break;
        }
        size += static_cast<std::size_t>(read);
    }
    std::fill_n(bytes.data() + size, SnapshotScanner::kPadding, '\0');
    bytes.resize(size); // the capacity, and so the padding, stays
    return bytes;
}

// The checks of both readings, over bytes that may have the scanner's padding behind them.
FlatDesktop parseBytes(std::string_view bytes, bool padded, const std::string& fileName,
                       JsonReading reading, bool keepFacts = true) {
    if (bytes.size() > kMaxSnapshotBytes) {
        throw SnapshotError(fileName, "",
                            "the file is larger than " + std::to_string(kMaxSnapshotBytes >> 20) +
                                " MiB");
    }
    if (reading == JsonReading::Fast) {
        // Anything the fast reading finds wrong, the careful one finds again and words.
        try {
            SnapshotReader reader(fileName);
            reader.reserveFor(bytes.size());
            SnapshotScanner scanner(kMaxJsonDepth, keepFacts);
            if (scanner.scan(bytes, reader, padded)) {
                auto& facts = scanner.nativeFacts();
                return reader.finish(scanner.document(), facts ? &*facts : nullptr);
            }
        } catch (const SnapshotError&) {
        }
    }
    SnapshotParser parser(kMaxJsonDepth);
    if (!nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &parser)) {
        throw SnapshotError(fileName, parser.errorPath(), parser.errorText());
    }
    return SnapshotReader(fileName).readFlat(parser.document(), parser.windows());
}

} // namespace

FlatDesktop parseFlatSnapshot(std::string_view bytes, const std::string& fileName,
                              JsonReading reading) {
    return parseBytes(bytes, false, fileName, reading);
}

Desktop parseSnapshot(std::string_view bytes, const std::string& fileName, JsonReading reading) {
    return treeDesktop(parseFlatSnapshot(bytes, fileName, reading));
}

static_assert(kDocumentPadding >= SnapshotScanner::kPadding);

void checkSnapshot(const std::string& document, const std::string& fileName) {
    parseBytes(document, document.capacity() >= document.size() + kDocumentPadding, fileName,
               JsonReading::Fast, false);
}

FlatDesktop readFlatSnapshotFile(const std::string& path) {
    const OpenFile file(path);
    if (file.fd() < 0) {
        failToRead(path, errno);
    }
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        failToRead(path, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw SnapshotError(path, "", "cannot be read (it is a directory)");
    }
    const std::size_t expected =
        S_ISREG(status.st_mode) ? static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) : 0;
    const FileBytes bytes = readBounded(file.fd(), expected, path);
    return parseBytes(std::string_view(bytes.data(), bytes.size()),
                      bytes.capacity() >= bytes.size() + SnapshotScanner::kPadding, path,
                      JsonReading::Fast);
}

Desktop readSnapshotFile(const std::string& path) {
    return treeDesktop(readFlatSnapshotFile(path));
}

} // namespace win16
