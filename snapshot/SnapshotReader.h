#pragma once

// Turns what the parser made of a snapshot file (a JSON tree and the window records) into
// a desktop, checking every key and value (the format: docs/snapshot-format.md).
// One reader reads one document; the desktop is handed out only when all of it is sound.
// It also reads while the fast scanner reads the file, as the scanner's WindowSink: each
// window is checked as it comes, and whatever it finds wrong is left to the careful reading
// to say (it throws the same SnapshotError, with no path worked out for it).

#include "snapshot/Desktop.h"
#include "snapshot/FlatDesktop.h"
#include "snapshot/SnapshotScanner.h"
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

class SnapshotReader final : public WindowSink {
public:
    explicit SnapshotReader(std::string fileName) : file_(std::move(fileName)) {}

    // The careful reading: `windows` stands for the document's "windows" when that is an
    // array.
    FlatDesktop readFlat(const nlohmann::json& document, const WindowRecords& windows);

    // The fast reading: the scanner hands the windows on as it reads them, then the whole
    // document is read for the rest; `facts`, where given, stands for its "nativeFacts",
    // made and checked already but for the windows they name.
    void beginWindows(const nlohmann::json& documentSoFar) override;
    std::uint16_t window(const WindowRecord& record, const RareValues& rare, int level,
                         std::uint16_t parent) override;
    FlatDesktop finish(const nlohmann::json& document, std::vector<RecordedFacts>* facts);
    // Room for the windows of a file of so many bytes, taken only as they come.
    void reserveFor(std::size_t fileBytes);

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
    void checkRootKeys(const Json& document) const;
    void readModulesAndIcons(const Json& document);
    FlatDesktop take(const Json& document, std::vector<RecordedFacts>* facts);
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
    // A window is checked from its record and rare values; `number` counts the windows in
    // file order, and with the records (the careful reading) names its place in messages.
    struct Checked {
        const WindowRecord& read;
        const RareValues& rare;
        std::uint32_t number;
    };
    void windows(const WindowRecords& records);
    void window(const Checked& window, int level, FlatWindow& flat);
    std::uint16_t windowHandle(const Checked& window);
    void appendWindowText(const Checked& window, const RecordValue& value, const char* key,
                          TextBlock& out) const;
    std::string recordPath(std::uint32_t record) const;
    std::size_t classNamed(const Checked& window, std::string_view name);
    std::size_t classAt(const Checked& window, std::string_view name) const;
    void appendExtraBytes(const Checked& window, unsigned count,
                          std::vector<std::uint8_t>& out) const;

    std::vector<RecordedFacts> nativeFacts(const Json& list, const std::string& path) const;
    void checkFactsWindow(unsigned window, const std::string& at, Seen& seen) const;
    // Version 4: the label each key had last.
    using FactLabels = std::unordered_map<std::string, std::string>;
    Fact fact(const Json& object, const std::string& path, const Fact* before,
              FactLabels& labels) const;
    std::string factText(const Json& value, const std::string& path) const;

    std::string file_;
    FlatDesktop desktop_;                    // as far as it is read
    const WindowRecords* records_ = nullptr; // the careful reading's
    bool classesRead_ = false;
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
