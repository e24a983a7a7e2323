/*
 * Maps the names a snapshot uses for code pages and fact groups to their enum values, an
 * unrecognised name giving an empty optional that the caller must refuse, and builds the text of a
 * SnapshotError.
 */
#include "snapshot/Snapshot.h"

// What the reader and the writer share.

namespace win16 {

namespace {

std::string joinMessage(const std::string& file, const std::string& path, const std::string& what) {
    std::string message;
    for (const std::string* part : {&file, &path}) {
        // An empty part drops out with its colon: file "a.json", an empty path and "bad" give
        // "a.json: bad".
        if (!part->empty()) {
            message += *part + ": ";
        }
    }
    return message + what;
}

} // namespace

SnapshotError::SnapshotError(const std::string& file, const std::string& path,
                             const std::string& what)
    : WindowSystemError(joinMessage(file, path, what)), file_(file), path_(path) {}

std::optional<CodePage> codePageNamed(std::string_view name) {
    if (name == kWindows1252Name) {
        return CodePage::Windows1252;
    }
    if (name == kUtf8Name) {
        return CodePage::Utf8;
    }
    return std::nullopt;
}

std::optional<FactGroup> factGroupNamed(std::string_view name) {
    for (const FactGroupName& group : kFactGroups) {
        if (group.key == name) {
            return group.group;
        }
    }
    return std::nullopt;
}

} // namespace win16
