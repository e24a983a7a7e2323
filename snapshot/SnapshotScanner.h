#pragma once

// The fast reading of a snapshot file: simdjson's on-demand parser walks the file once and
// makes what SnapshotParser makes of it (a JSON tree of everything but the windows, and one
// WindowRecord per window), with no tree of the windows in between. It words no messages:
// at anything that is not plainly sound JSON within the bounds (a syntax error, a key given
// twice, nesting too deep, a number it does not read as nlohmann-json does) it gives up, and
// the file is read again by SnapshotParser, which says what is wrong.

#include "snapshot/Desktop.h"
#include "snapshot/WindowRecord.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace win16 {

class SnapshotScanner {
public:
    // Without `keepFacts`, the native facts are checked as well, but only the window each
    // record names is kept (for a check of a document that is not read).
    explicit SnapshotScanner(std::size_t maxDepth, bool keepFacts = true);
    ~SnapshotScanner();
    SnapshotScanner(const SnapshotScanner&) = delete;
    SnapshotScanner& operator=(const SnapshotScanner&) = delete;

    // The bytes simdjson may read past the end of a buffer (it reads in blocks).
    static constexpr std::size_t kPadding = 64;

    // True when the whole file was read; false when the careful parser must read it. With
    // `padded`, kPadding readable bytes follow `bytes` and the file is not copied.
    bool scan(std::string_view bytes, bool padded = false);

    // After a scan that returned true. The records' texts live as long as the scanner and
    // the bytes scanned.
    nlohmann::json& document() { return document_; }
    const WindowRecords& windows() const { return windows_; }
    // The root's "nativeFacts", when it is an array (the document keeps an empty one): made
    // and checked but for the windows they name, which only the reader knows.
    std::optional<std::vector<RecordedFacts>>& nativeFacts() { return facts_; }

private:
    struct Walk;
    struct Buffers; // simdjson's parser and the padded copy of the file

    std::size_t maxDepth_;
    bool keepFacts_;
    std::unique_ptr<Buffers> buffers_;
    nlohmann::json document_;
    WindowRecords windows_;
    std::optional<std::vector<RecordedFacts>> facts_;
};

} // namespace win16
