#pragma once

// The fast reading of a snapshot file: simdjson's on-demand parser walks the file once and
// makes a JSON tree of everything but the windows, and hands each window, its own keys read,
// to a WindowSink before its children: no record of the windows is kept. It words no
// messages: at anything that is not plainly sound JSON within the bounds (a syntax error, a
// key given twice, nesting too deep, a number it does not read as nlohmann-json does), and at
// a window it cannot hand on whole before its children (a key it cannot have, keys after its
// "children", a value in a window's place that is no object), it gives up, and the file is
// read again by SnapshotParser, which says what is wrong.

#include "snapshot/Desktop.h"
#include "snapshot/WindowRecord.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace win16 {

// Where the windows go while the scanner reads them. Whatever it throws ends the scan.
class WindowSink {
public:
    // The root's keys read before its "windows" array, once that array begins.
    virtual void beginWindows(const nlohmann::json& documentSoFar) = 0;
    // A window whose own keys are read (its record holds them, and only them), below a
    // window of handle `parent` (0 at the top) at `level` below the top; its handle.
    virtual std::uint16_t window(const WindowRecord& record, const RareValues& rare, int level,
                                 std::uint16_t parent) = 0;

protected:
    ~WindowSink() = default;
};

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
    // `padded`, kPadding readable bytes follow `bytes` and the file is not copied. The
    // windows' texts live as long as the scanner and the bytes scanned.
    bool scan(std::string_view bytes, WindowSink& windows, bool padded = false);

    // After a scan that returned true: the tree, with "windows" an empty array when the file
    // has one.
    nlohmann::json& document() { return document_; }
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
    std::optional<std::vector<RecordedFacts>> facts_;
};

} // namespace win16
