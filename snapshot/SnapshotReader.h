#pragma once

// Turns what the parser made of a snapshot file (a JSON tree and the window records) into
// a Desktop, checking every key and value (the format: docs/snapshot-format.md).
// One reader reads one document; the desktop is handed out only when all of it is sound.

#include "snapshot/Desktop.h"
#include "snapshot/FlatDesktop.h"
#include "snapshot/WindowRecord.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win16 {

class SnapshotReader {
public:
    explicit SnapshotReader(std::string fileName) : file_(std::move(fileName)) {}

    // `windows` stands for the document's "windows" when that is an array; `facts`, where
    // given, for its "nativeFacts", already made and checked but for the windows they name.
    FlatDesktop readFlat(const nlohmann::json& document, const WindowRecords& windows,
                         std::vector<RecordedFacts>* facts = nullptr);
    Desktop read(const nlohmann::json& document, const WindowRecords& windows) {
        return treeDesktop(readFlat(document, windows));
    }

private:
    using Json = nlohmann::json;
    struct Key {
        const char* name;
        bool required;
    };
    // Where each handle of one kind was first seen, to name it when it comes again.
    using Seen = std::unordered_map<unsigned, std::string>;

    [[noreturn]] void fail(const std::string& path, const std::string& what) const;
    void checkFormat(const Json& document);
    void readCodePage(const Json& document);
    void checkObject(const Json& value, const std::string& path,
                     std::initializer_list<Key> keys) const;
    const Json& array(const Json& value, const std::string& path) const;
    unsigned number(const Json& value, const std::string& path, unsigned min, unsigned max) const;
    unsigned optionalNumber(const Json& object, const std::string& path, const char* key) const;
    std::uint16_t handle(const Json& object, const std::string& path, Seen& seen) const;
    std::string text(const Json& value, const std::string& path) const;
    std::vector<std::uint8_t> hexBytes(const Json& object, const std::string& path, const char* key,
                                       unsigned count, const std::string& countName) const;
    std::vector<std::uint8_t> hexBytesOf(const Json& value, const std::string& hexPath,
                                         unsigned count, const std::string& countName) const;
    std::vector<std::uint8_t> hexDigits(std::string_view digits, const std::string& hexPath,
                                        unsigned count, const std::string& countName) const;

    std::vector<Module> modules(const Json& list, const std::string& path) const;
    std::vector<Icon> icons(const Json& list, const std::string& path);
    Icon icon(const Json& object, const std::string& path, Seen& seen);
    void readClasses(const Json& list, const std::string& path);
    WindowClass windowClass(const Json& object, const std::string& path) const;
    using Records = WindowRecords;
    void windows(const Records& records, FlatDesktop& desktop);
    void window(const Records& records, std::uint32_t record, int level, FlatWindow& flat,
                FlatDesktop& desktop);
    std::uint16_t windowHandle(const Records& records, std::uint32_t record);
    void appendWindowText(const Records& records, std::uint32_t record, const RecordValue& value,
                          const char* key, std::string& out) const;
    std::string recordPath(const Records& records, std::uint32_t record) const;
    std::size_t classNamed(const Records& records, std::uint32_t record, std::string_view name);
    std::size_t classAt(const Records& records, std::uint32_t record, std::string_view name) const;
    void appendExtraBytes(const Records& records, std::uint32_t record, unsigned count,
                          std::vector<std::uint8_t>& out) const;

    std::vector<RecordedFacts> nativeFacts(const Json& list, const std::string& path) const;
    void checkFactsWindow(unsigned window, const std::string& at, Seen& seen) const;
    // Version 4: the label each key had last.
    using FactLabels = std::unordered_map<std::string, std::string>;
    Fact fact(const Json& object, const std::string& path, const Fact* before,
              FactLabels& labels) const;
    std::string factText(const Json& value, const std::string& path) const;

    std::string file_;
    int version_ = 1;
    bool version2_ = false;                       // versions 2, 3 and 4
    CodePage codePage_ = CodePage::Windows1252;   // of the document's texts
    std::unordered_set<std::string> sharedNames_; // upper-case names of several classes
    std::vector<WindowClass> classes_;
    std::unordered_map<std::string, std::size_t> classIndex_; // by upper-case name
    // By handle: 1 + the record of the window that has it, 0 for none.
    std::vector<std::uint32_t> windowHandles_ = std::vector<std::uint32_t>(0x10000, 0);
    std::size_t iconPixels_ = 0; // of the icons read so far
    // The class of each spelling of a name that classNamed() found (views of the records'
    // texts, which live as long as the reading).
    std::unordered_map<std::string_view, std::size_t> classBySpelling_;
    std::string scratch_; // a window's class name, converted
};

} // namespace win16
