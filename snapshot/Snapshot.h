#pragma once

// Snapshot files: a desktop for the simulated window manager as a JSON document
// (format "quarrow-snapshot", version 1, 2 or 3). The reader is strict: anything it does not
// know is an error naming the file and the JSON path of the offending value, and no
// desktop is returned half-built. The writer gives back the same document:
// parseSnapshot(writeSnapshot(d), name) == d for every desktop the reader accepts.
//
// The format, every key and every rule, is written out once: docs/snapshot-format.md.
// The writer writes version 1 for a Windows-1252 desktop whose class names are unique,
// version 3 for one with recorded native facts, and version 2 otherwise, with the desktop's
// code page.

#include "snapshot/Desktop.h"
#include "win16/WindowSystemError.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win16 {

// Bounds that keep any input from exhausting the memory or the stack.
inline constexpr std::size_t kMaxSnapshotBytes = 64u * 1024u * 1024u;
inline constexpr int kMaxChildLevels = 64;                    // below a top-level window
inline constexpr int kMaxJsonDepth = 2 * kMaxChildLevels + 8; // arrays and objects
inline constexpr int kMaxIconSide = 256;
// All icons together: a small file of many large one-colour images would otherwise
// decode into gigabytes.
inline constexpr std::size_t kMaxIconPixels = 16u * 1024u * 1024u;

// The names of the code pages in a version-2 file.
inline constexpr std::string_view kWindows1252Name = "windows-1252";
inline constexpr std::string_view kUtf8Name = "utf-8";
std::optional<CodePage> codePageNamed(std::string_view name);

// The group of native facts a version-3 file names by its key (kFactGroups: "general",
// "styles", "links", "class", "process", "properties").
std::optional<FactGroup> factGroupNamed(std::string_view name);

// What the reader found wrong: "FILE: JSON.PATH: what is wrong" (the path is left out
// for faults of the whole file). A window-system error: the desktop cannot be had.
class SnapshotError : public WindowSystemError {
public:
    SnapshotError(const std::string& file, const std::string& path, const std::string& what);

    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

private:
    std::string file_;
    std::string path_;
};

// How the file's JSON is read: fast (simdjson, handing the file to nlohmann-json at the
// first doubt) or carefully (nlohmann-json alone). Both give the same desktop or the same
// error, word for word; the fuzzer holds them to it.
enum class JsonReading { Fast, Careful };

// fileName only names the input in errors.
Desktop parseSnapshot(std::string_view bytes, const std::string& fileName,
                      JsonReading reading = JsonReading::Fast);

// Checks a document as parseSnapshot does, word for word, without keeping its native facts:
// raises the SnapshotError parseSnapshot would. A document with kDocumentPadding bytes of
// capacity behind it (as SnapshotWriter::finish leaves) is not copied.
inline constexpr std::size_t kDocumentPadding = 64;
void checkSnapshot(const std::string& document, const std::string& fileName);

// Reads a file; the path names it in errors.
Desktop readSnapshotFile(const std::string& path);

// Texts become UTF-8; keys that hold their defaults (empty extra bytes, no children) are
// left out. A desktop the reader would refuse for its depth raises SnapshotError.
std::string writeSnapshot(const Desktop& desktop);

// The same document written as a recording reads the desktop: the native facts of each
// window added as they come (none of them kept), then the rest of the desktop, whose own
// `nativeFacts` are left out. writeSnapshot(d) is the facts of d added in their order, then
// finish(d).
class SnapshotWriter {
public:
    void addFacts(SnapshotHandle window, std::string_view nativeId, const std::vector<Fact>& facts);
    std::string finish(const Desktop& desktop);

private:
    std::string facts_;       // the facts' entries written so far
    std::size_t windows_ = 0; // of the entries
    // The label each key had last, as views of the texts kept for it.
    std::unordered_map<std::string_view, std::string_view> labels_;
    std::deque<std::string> texts_;
};

} // namespace win16
