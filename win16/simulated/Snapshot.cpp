#include "win16/simulated/Snapshot.h"

#include "win16/simulated/SimulatedDesktop.h"
#include "win16/simulated/SnapshotParser.h"
#include "win16/simulated/SnapshotReader.h"
#include "win16/simulated/SnapshotScanner.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace win16 {

namespace {

std::string joinMessage(const std::string& file, const std::string& path, const std::string& what) {
    std::string message;
    for (const std::string* part : {&file, &path}) {
        if (!part->empty()) {
            message += *part + ": ";
        }
    }
    return message + what;
}

// Read in pieces into one buffer, sized from the file's own size where it has one, and stop
// one byte past the bound, so that neither a huge file nor an endless device is taken in
// whole. The buffer keeps room for the scanner's padding past the bytes.
using FileBytes = std::vector<char, LargeBlockAllocator<char>>;

FileBytes readBounded(QFile& file) {
    constexpr std::size_t kLimit = kMaxSnapshotBytes + 1;
    constexpr std::size_t kFirstPiece = 1 << 16;
    const auto expected = static_cast<std::size_t>(std::max<qint64>(file.size(), 0));
    std::size_t room = std::clamp(expected + 1, kFirstPiece, kLimit);
    FileBytes bytes(room + SnapshotScanner::kPadding);
    std::size_t size = 0;
    while (size < kLimit) {
        if (size == room) {
            room = std::min(2 * room, kLimit);
            bytes.resize(room + SnapshotScanner::kPadding);
        }
        const qint64 read = file.read(bytes.data() + size, static_cast<qint64>(room - size));
        if (read <= 0) {
            break;
        }
        size += static_cast<std::size_t>(read);
    }
    bytes.resize(size); // the capacity, and so the padding, stays
    return bytes;
}

// The checks of both readings, over bytes that may have the scanner's padding behind them.
Desktop parseBytes(std::string_view bytes, bool padded, const std::string& fileName,
                   JsonReading reading) {
    if (bytes.size() > kMaxSnapshotBytes) {
        throw SnapshotError(fileName, "",
                            "the file is larger than " + std::to_string(kMaxSnapshotBytes >> 20) +
                                " MiB");
    }
    if (reading == JsonReading::Fast) {
        SnapshotScanner scanner(kMaxJsonDepth);
        if (scanner.scan(bytes, padded)) {
            return SnapshotReader(fileName).read(scanner.document(), scanner.windows());
        }
    }
    SnapshotParser parser(kMaxJsonDepth);
    if (!nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &parser)) {
        throw SnapshotError(fileName, parser.errorPath(), parser.errorText());
    }
    return SnapshotReader(fileName).read(parser.document(), parser.windows());
}

} // namespace

SnapshotError::SnapshotError(const std::string& file, const std::string& path,
                             const std::string& what)
    : WindowSystemError(joinMessage(file, path, what)), file_(file), path_(path) {}

Desktop parseSnapshot(std::string_view bytes, const std::string& fileName, JsonReading reading) {
    return parseBytes(bytes, false, fileName, reading);
}

Desktop readSnapshotFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (QFileInfo(file).isDir()) {
        throw SnapshotError(path, "", "cannot be read (it is a directory)");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw SnapshotError(path, "", "cannot be read (" + file.errorString().toStdString() + ")");
    }
    const FileBytes bytes = readBounded(file);
    if (file.error() != QFileDevice::NoError) {
        throw SnapshotError(path, "", "cannot be read (" + file.errorString().toStdString() + ")");
    }
    return parseBytes(std::string_view(bytes.data(), bytes.size()),
                      bytes.capacity() >= bytes.size() + SnapshotScanner::kPadding, path,
                      JsonReading::Fast);
}

std::optional<CodePage> codePageNamed(std::string_view name) {
    if (name == kWindows1252Name) {
        return CodePage::Windows1252;
    }
    if (name == kUtf8Name) {
        return CodePage::Utf8;
    }
    return std::nullopt;
}

std::shared_ptr<SimulatedDesktop> loadSimulatedDesktop(const std::string& snapshotFile) {
    auto desktop = std::make_shared<SimulatedDesktop>(
        snapshotFile.empty() ? builtinDesktop() : readSnapshotFile(snapshotFile));
#ifdef __GLIBC__
    // The freed texts of the desktop as read lie among what is kept; whole free pages of
    // them go back (some MiB at 65,535 windows).
    ::malloc_trim(0);
#endif
    return desktop;
}

Desktop builtinDesktop() {
    return readSnapshotFile(":/win16/desktop.json");
}

} // namespace win16
