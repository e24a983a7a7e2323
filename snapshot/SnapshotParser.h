#pragma once

// Turns a snapshot file's parser events into what the reader checks, with what a strict
// reader needs on top of a plain JSON parser: a bound on the nesting depth, checked before
// each array or object is opened (so that no input can exhaust the memory or the stack),
// refusal of a key given twice in one object, and the JSON path of the place where reading
// stopped.
//
// Everything but the windows becomes a JSON tree; the windows, most of any large file,
// become one WindowRecord each. Values are kept as they stand; the reader checks them once
// the whole file is known to be JSON, in its own order. The fast reading of a file
// (SnapshotScanner) makes the same tree and records; this parser reads every file the other
// gives up on, and so words every message about the JSON itself.

#include "snapshot/WindowRecord.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace win16 {

class SnapshotParser : public nlohmann::json_sax<nlohmann::json> {
public:
    // Whether the root's "windows" become records (for the reader) or stay in the tree
    // (for whoever wants the whole document, as the fuzzer's mutator does).
    enum class Windows { AsRecords, InTree };

    explicit SnapshotParser(std::size_t maxDepth, Windows windows = Windows::AsRecords)
        : maxDepth_(maxDepth), recordWindows_(windows == Windows::AsRecords) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(std::move(value)); }
    bool start_object(std::size_t) override;
    bool key(string_t& name) override;
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override;
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& error) override;

    // After a failed parse: where and why. The path is empty at the top of the document.
    const std::string& errorPath() const { return errorPath_; }
    const std::string& errorText() const { return errorText_; }

    // The document; when its "windows" is an array, that array is left empty and its
    // windows are the records.
    nlohmann::json& document() { return document_; }
    const WindowRecords& windows() const { return windows_; }

private:
    enum class Kind {
        Tree,       // an array or object of the JSON tree
        WindowList, // "windows" at the root, or a window's "children"
        Window,     // a window object
    };
    struct Frame {
        explicit Frame(Kind frameKind, nlohmann::json* into = nullptr,
                       std::uint32_t recordIndex = WindowRecord::kTopLevel)
            : kind(frameKind), container(into), record(recordIndex) {}
        Kind kind;
        nlohmann::json* container;          // Tree: the array or object being filled
        std::string key;                    // Tree object, Window: the key being read
        std::uint32_t record;               // WindowList: the window it belongs to; Window: its own
        std::uint32_t elements = 0;         // WindowList: values begun so far
        unsigned knownKeys = 0;             // Window: the keys given, a bit each
        std::vector<std::string> otherKeys; // Window: the unknown keys given
    };

    bool add(nlohmann::json value);
    RecordValue recordValue(nlohmann::json value);
    RecordValue& windowField(const Frame& window);
    bool open(nlohmann::json container);
    bool close();
    bool fail(std::string text);
    nlohmann::json* place(nlohmann::json value);
    std::uint32_t newRecord(Frame& list);
    bool windowKey(Frame& frame, std::string& name);
    std::string path() const;

    std::size_t maxDepth_;
    bool recordWindows_;
    nlohmann::json document_;
    WindowRecords windows_;
    std::deque<std::string> texts_; // the records' texts; a deque never moves them
    RecordValue unknownValue_;      // where the value of an unknown window key goes
    nlohmann::json scratch_;        // a container in a window's place: checked, then dropped
    std::vector<Frame> open_;
    bool inKey_ = false; // the parse stopped inside an object's key
    std::string errorPath_;
    std::string errorText_;
};

} // namespace win16
