#include "win16/simulated/Snapshot.h"

#include "win16/simulated/SnapshotParser.h"
#include "win16/simulated/SnapshotReader.h"

#include <QFile>
#include <QFileInfo>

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

// Read in pieces and stop one byte past the bound, so that neither a huge file nor an
// endless device is taken in whole.
QByteArray readBounded(QFile& file) {
    constexpr qint64 kPiece = 1 << 20;
    QByteArray bytes;
    while (static_cast<std::size_t>(bytes.size()) <= kMaxSnapshotBytes) {
        const QByteArray piece = file.read(kPiece);
        if (piece.isEmpty()) {
            break;
        }
        bytes += piece;
    }
    return bytes;
}

} // namespace

SnapshotError::SnapshotError(const std::string& file, const std::string& path,
                             const std::string& what)
    : std::runtime_error(joinMessage(file, path, what)), file_(file), path_(path) {}

Desktop parseSnapshot(std::string_view bytes, const std::string& fileName) {
    if (bytes.size() > kMaxSnapshotBytes) {
        throw SnapshotError(fileName, "",
                            "the file is larger than " + std::to_string(kMaxSnapshotBytes >> 20) +
                                " MiB");
    }
    SnapshotParser parser(kMaxJsonDepth);
    if (!nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &parser)) {
        throw SnapshotError(fileName, parser.errorPath(), parser.errorText());
    }
    return SnapshotReader(fileName).read(parser.document(), parser.windows());
}

Desktop readSnapshotFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (QFileInfo(file).isDir()) {
        throw SnapshotError(path, "", "cannot be read (it is a directory)");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw SnapshotError(path, "", "cannot be read (" + file.errorString().toStdString() + ")");
    }
    const QByteArray bytes = readBounded(file);
    if (file.error() != QFileDevice::NoError) {
        throw SnapshotError(path, "", "cannot be read (" + file.errorString().toStdString() + ")");
    }
    return parseSnapshot(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), path);
}

Desktop builtinDesktop() {
    return readSnapshotFile(":/win16/desktop.json");
}

} // namespace win16
