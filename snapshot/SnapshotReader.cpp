/*
 * Checks a parsed snapshot and builds the flat desktop from it, in one call of readFlat() or in
 * steps: beginWindows(), window() for each record, then finish(). Both routes fill the same
 * members, and the order matters: the version and code page decide how texts are converted, the
 * classes must be there before a window looks one up, and the native facts are checked against the
 * handles the windows registered. The first thing refused ends the reading with a SnapshotError.
 * take() moves the result out of the members, so a reader serves one file.
 */
#include "snapshot/SnapshotReader.h"

#include "snapshot/PngCheck.h"
#include "snapshot/Snapshot.h"
#include "win16/CodePageBytes.h"
#include "win16/EscapedText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace win16 {

namespace {

using Json = nlohmann::json;

// At the root the path is empty and the key stands alone, "version" and not ".version".
std::string member(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

std::string element(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// How a value is named in a message: scalars as they are written, containers by kind.
std::string describe(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::string:
        return "a text";
    default:
        // Null, booleans and numbers land here and are written as JSON writes them, so a message
        // says "found -5" or "found null".
        return value.dump();
    }
}

// A value the message repeats: a text escaped and quoted, anything else as it is written,
// cut when it is long.
std::string shown(const Json& value) {
    return value.is_string() ? quotedMessageText(value.get_ref<const std::string&>())
                             : messageText(value.dump());
}

// A record's value as the JSON checks take it; a container comes back empty, as only its
// kind is ever named.
Json toJson(const RecordValue& value) {
    switch (value.kind) {
    // An absent value and a null become the same JSON null, so a caller that must tell a missing
    // key from a null one tests present() first.
    case RecordValue::Kind::Absent:
    case RecordValue::Kind::Null:
        return nullptr;
    case RecordValue::Kind::Boolean:
        return value.boolean;
    case RecordValue::Kind::Signed:
        return value.signedValue;
    case RecordValue::Kind::Unsigned:
        return value.unsignedValue;
    case RecordValue::Kind::Float:
        return value.floatValue;
    case RecordValue::Kind::Text:
        return std::string(value.text());
    case RecordValue::Kind::Array:
        return Json::array();
    case RecordValue::Kind::Object:
        return Json::object();
    }
    return nullptr;
}

// A text of ASCII characters other than NUL: its bytes are its Windows-1252 bytes.
bool isPlainAsciiText(std::string_view utf8) {
    return std::all_of(utf8.begin(), utf8.end(), [](char c) {
        // The subtraction is unsigned, so one comparison tests both ends: NUL wraps round to the
        // largest unsigned value and fails, 0x7F gives 0x7E and passes, 0x80 gives 0x7F and fails.
        return static_cast<unsigned char>(c) - 1U < 0x7FU; // 0x01..0x7F
    });
}

// Takes either letter case and returns -1 for anything else; callers must test for a negative
// result before they combine two digits into a byte.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string codePointName(char32_t c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    // Takes the lowest four bits first, hence the insertion at the front, and goes on until no
    // bits are left and there are at least four digits: 0x41 becomes "U+0041", 0x1F600 becomes
    // "U+1F600".
    for (auto rest = static_cast<std::uint32_t>(c); rest != 0 || digits.size() < 4; rest >>= 4) {
        digits.insert(digits.begin(), kDigits[rest & 0xF]);
    }
    return "U+" + digits;
}

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    // "=" has no value of its own and gives -1 like a foreign character; fromBase64() then decides
    // whether it stands where padding may.
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Strict base64: no character outside the alphabet; the padding, if any, one or two "=" at
// the very end of a text whose length is a multiple of four.
std::optional<std::string> fromBase64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int digit = base64Digit(text[i]);
        if (digit < 0) {
            // In "QQ==" the first "=" is second to last and followed by another, so decoding ends
            // there; in "Q===" the first "=" has two characters after it and the text is refused.
            const bool padding =
                text[i] == '=' && text.size() % 4 == 0 &&
                (i + 1 == text.size() || (i + 2 == text.size() && text[i + 1] == '='));
            if (!padding) {
                return std::nullopt;
            }
            break;
        }
        // Each character brings six bits, and a byte is taken off the top as soon as eight are
        // there. For "TW" the values are 19 and 22: bits is 19 * 64 + 22 = 1238 with count 12, the
        // byte is 1238 >> 4 = 77, "M", and the low four bits, 6, wait for the next character.
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>(bits >> count));
            // Clears the bits already written, so that bits holds just the count bits still
            // waiting and cannot overflow on a long text.
            bits &= (1u << count) - 1;
        }
    }
    return bytes;
}

bool isPlainAscii(const Json& value) {
    return value.is_string() && isPlainAsciiText(value.get_ref<const std::string&>());
}

bool isPng(std::string_view data) {
    // Only these eight bytes are compared; icon() hands data that passes to checkPng() for a
    // closer look.
    static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    return data.starts_with(kSignature);
}

} // namespace

void SnapshotReader::fail(const std::string& path, const std::string& what) const {
    // Leaves by exception every time, which the callers count on: they use a value right after the
    // check that would have refused it, without an else. What was read up to then stays in the
    // members, half filled.
    throw SnapshotError(file_, path, what);
}

FlatDesktop SnapshotReader::readFlat(const Json& document, const WindowRecords& windows) {
    // Sets the version and the code page, which the root's key table, the text conversion and the
    // class rules below depend on, so it has to come first.
    checkFormat(document);
    checkRootKeys(document);
    readModulesAndIcons(document);
    if (document.contains("classes")) {
        readClasses(document.at("classes"), "classes");
    }
    if (document.contains("windows")) {
        array(document.at("windows"), "windows");
        // recordPath() finds a window's place through this pointer and gives an empty path without
        // it, so it is set before the first window is checked. The records are not copied and must
        // stay alive while windows are read.
        records_ = &windows;
        // The parameter hides the method of the same name, hence the explicit "this".
        this->windows(windows);
    }
    return take(document, nullptr);
}

// The root's keys before its windows: what the windows need (the version, the code page and
// the classes). A file that gives them later is read carefully.
void SnapshotReader::beginWindows(const Json& documentSoFar) {
    checkFormat(documentSoFar);
    if (documentSoFar.contains("classes")) {
        readClasses(documentSoFar.at("classes"), "classes");
        // Tells finish() not to read the list again. A second reading would append every class
        // twice, and in version 1 it would refuse the first class as already defined.
        classesRead_ = true;
    }
}

std::uint16_t SnapshotReader::window(const WindowRecord& record, const RareValues& rare, int level,
                                     std::uint16_t parent) {
    // The reference holds through the call below because the checking overload adds no element to
    // desktop_.windows. The window's number is its index there, and the handle returned is what a
    // caller passes as parent for the children.
    FlatWindow& flat = desktop_.windows.emplace_back();
    flat.parent = parent;
    window({record, rare, static_cast<std::uint32_t>(desktop_.windows.size() - 1)}, level, flat);
    return flat.handle;
}

FlatDesktop SnapshotReader::finish(const Json& document, std::vector<RecordedFacts>* facts) {
    // Checks the whole root even after beginWindows(), which saw just the part before the windows.
    // If beginWindows() was not called, the version and the code page are set here.
    checkFormat(document);
    checkRootKeys(document);
    readModulesAndIcons(document);
    if (!classesRead_ && document.contains("classes")) {
        readClasses(document.at("classes"), "classes");
    }
    if (document.contains("windows")) {
        // Only the kind is checked: the windows themselves were added by window() before this.
        array(document.at("windows"), "windows");
    }
    return take(document, facts);
}

// Only sets memory aside and changes no content, so a poor estimate costs time or space but not
// correctness. For 6400 bytes it makes room for 101 windows and 2133 bytes of text.
void SnapshotReader::reserveFor(std::size_t fileBytes) {
    // A written window takes 60 to 100 bytes of its file, its texts a third of them; a file
    // that holds more grows the blocks.
    desktop_.windows.reserve(fileBytes / 64 + 1);
    desktop_.texts.reserve(fileBytes / 3);
}

// Needs the version from checkFormat(): "codePage" in a version 1 file or "nativeFacts" in a
// version 2 file is refused as an unknown key. A name listed twice does no harm, since one match
// makes a key known and each entry's required flag is tested by itself.
void SnapshotReader::checkRootKeys(const Json& document) const {
    checkObject(document, "",
                {{"format", true},
                 {"version", true},
                 // version 1 has no code page: the entry then names "version" again
                 {version2_ ? "codePage" : "version", version2_},
                 {"modules", false},
                 {"icons", false},
                 {"classes", false},
                 {"windows", false},
                 // only versions 3 and 4 have native facts: the entry then names "windows"
                 // again
                 {version_ >= 3 ? "nativeFacts" : "windows", false}});
}

void SnapshotReader::readModulesAndIcons(const Json& document) {
    if (document.contains("modules")) {
        desktop_.modules = modules(document.at("modules"), "modules");
    }
    if (document.contains("icons")) {
        desktop_.icons = icons(document.at("icons"), "icons");
    }
}

// The native facts name windows, so they come last; `facts`, where given, were made by the
// scanner and are checked here for the windows they name.
FlatDesktop SnapshotReader::take(const Json& document, std::vector<RecordedFacts>* facts) {
    if (version_ >= 3 && document.contains("nativeFacts")) {
        // Facts handed in are moved out of the caller's vector, and are taken only if the document
        // has a "nativeFacts" key. Either branch looks up window handles, so all windows must have
        // been read by now.
        if (facts != nullptr) {
            Seen seen;
            for (std::size_t i = 0; i < facts->size(); ++i) {
                checkFactsWindow((*facts)[i].window, element("nativeFacts", i), seen);
            }
            desktop_.nativeFacts = std::move(*facts);
        } else {
            desktop_.nativeFacts = nativeFacts(document.at("nativeFacts"), "nativeFacts");
        }
    }
    desktop_.codePage = codePage_;
    desktop_.classes = std::move(classes_);
    // A member is not moved implicitly on return; without std::move the whole desktop would be
    // copied.
    return std::move(desktop_);
}

// Before anything else, so that a file of another kind is named as such.
void SnapshotReader::checkFormat(const Json& document) {
    if (!document.is_object()) {
        fail("", "expected an object, found " + describe(document));
    }
    const auto format = document.find("format");
    if (format == document.end()) {
        fail("format", "required key is missing");
    }
    // A value that is no text compares unequal too, so {"format": 5} ends here with "found 5" and
    // needs no check of its own.
    if (*format != "quarrow-snapshot") {
        fail("format", "expected \"quarrow-snapshot\", found " + shown(*format));
    }
    const auto version = document.find("version");
    if (version == document.end()) {
        fail("version", "required key is missing");
    }
    if (!version->is_number_integer()) {
        fail("version", "expected an integer, found " + describe(*version));
    }
    // Compared as JSON numbers before the conversion to int below, which could cut a huge value
    // down to a supported one: 4294967297 would typically become 1.
    if (*version != 1 && *version != 2 && *version != 3 && *version != 4) {
        fail("version", "version " + version->dump() +
                            " is not supported (this program reads versions 1, 2, 3 and 4)");
    }
    version_ = version->get<int>();
    version2_ = version_ != 1; // what version 2 has, versions 3 and 4 have too
    if (version2_) {
        readCodePage(document);
    }
}

// Version 2 names the code page of its texts; version 1 has none and is Windows-1252.
void SnapshotReader::readCodePage(const Json& document) {
    const auto page = document.find("codePage");
    if (page == document.end()) {
        fail("codePage", "required key is missing");
    }
    // The kind is tested first because get<std::string>() throws the JSON library's own exception
    // for any other kind, and that would carry neither the file nor the path.
    const auto known = page->is_string() ? codePageNamed(page->get<std::string>()) : std::nullopt;
    if (!known) {
        fail("codePage", "expected \"" + std::string(kUtf8Name) + "\" or \"" +
                             std::string(kWindows1252Name) + "\", found " + shown(*page));
    }
    codePage_ = *known;
}

void SnapshotReader::checkObject(const Json& value, const std::string& path,
                                 std::initializer_list<Key> keys) const {
    if (!value.is_object()) {
        fail(path, "expected an object, found " + describe(value));
    }
    // Unknown keys are looked for before missing ones, so a misspelt "hande" is named itself
    // instead of being reported as a missing "handle". Once this method returns, callers may use
    // at() on each required key.
    for (const auto& item : value.items()) {
        const bool known = std::any_of(keys.begin(), keys.end(),
                                       [&](const Key& key) { return item.key() == key.name; });
        if (!known) {
            fail(member(path, messageText(item.key())), "unknown key");
        }
    }
    for (const Key& key : keys) {
        if (key.required && !value.contains(key.name)) {
            fail(member(path, key.name), "required key is missing");
        }
    }
}

const SnapshotReader::Json& SnapshotReader::array(const Json& value,
                                                  const std::string& path) const {
    // Returns the value it was given, so that callers can check and use it in one expression. The
    // list loops call it in their condition, which tests the kind before the first element is
    // touched, for an empty list as well; each repeat costs one comparison.
    if (!value.is_array()) {
        fail(path, "expected an array, found " + describe(value));
    }
    return value;
}

unsigned SnapshotReader::number(const Json& value, const std::string& path, unsigned min,
                                unsigned max) const {
    // The parser keeps -0 as a signed integer; it is 0 all the same.
    const bool negativeZero =
        value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() == 0;
    // A negative number leaves this at 0, which alone would look valid; the first half of inRange
    // refuses it, as -3 is neither unsigned nor a zero.
    const std::uint64_t integer =
        value.is_number_unsigned() ? value.get<std::uint64_t>() : std::uint64_t{0};
    // Negative zero still has to meet the minimum: it passes for a style, from 0, and fails for a
    // handle, from 1.
    const bool inRange =
        (value.is_number_unsigned() || negativeZero) && integer >= min && integer <= max;
    if (!inRange) {
        fail(path, "expected an integer from " + std::to_string(min) + " to " +
                       std::to_string(max) + ", found " + describe(value));
    }
    return static_cast<unsigned>(integer);
}

unsigned SnapshotReader::optionalNumber(const Json& object, const std::string& path,
                                        const char* key) const {
    const auto found = object.find(key);
    // A key that is left out means 0, but a key given as null counts as given and is refused.
    return found == object.end() ? 0u : number(*found, member(path, key), 0, 0xFFFF);
}

std::uint16_t SnapshotReader::handle(const Json& object, const std::string& path,
                                     Seen& seen) const {
    const std::string handlePath = member(path, "handle");
    const unsigned value = number(object.at("handle"), handlePath, 1, 0xFFFF);
    // The map keeps the path of the first owner, since emplace changes nothing when the handle is
    // already there, and the message can name it. Modules and icons each bring a map of their own,
    // so a module and an icon may share a number.
    const auto [first, fresh] = seen.emplace(value, path);
    if (!fresh) {
        fail(handlePath,
             "handle " + std::to_string(value) + " is already used by " + first->second);
    }
    return static_cast<std::uint16_t>(value);
}

std::string SnapshotReader::text(const Json& value, const std::string& path) const {
    // Returns the text in the snapshot's code page, not always in UTF-8. Plain ASCII, which
    // excludes NUL, needs neither the NUL search nor a conversion.
    if (isPlainAscii(value)) {
        return value.get<std::string>(); // the same bytes in either code page
    }
    if (!value.is_string()) {
        fail(path, "expected a text, found " + describe(value));
    }
    const auto& utf8 = value.get_ref<const std::string&>();
    if (utf8.find('\0') != std::string::npos) {
        fail(path, "U+0000 cannot be part of a text");
    }
    if (codePage_ == CodePage::Utf8) {
        return utf8; // the parser let only valid UTF-8 through
    }
    char32_t foreign = 0;
    auto bytes = utf8ToCp1252(utf8, &foreign);
    if (!bytes) {
        fail(path, codePointName(foreign) + " is not a Windows-1252 character");
    }
    return std::move(*bytes);
}

std::vector<std::uint8_t> SnapshotReader::hexBytes(const Json& object, const std::string& path,
                                                   const char* key, unsigned count,
                                                   const std::string& countName) const {
    const auto found = object.find(key);
    // Leaving the key out is allowed and gives no bytes; the limit is a maximum, not a required
    // length.
    if (found == object.end()) {
        return {};
    }
    return hexBytesOf(*found, member(path, key), count, countName);
}

std::vector<std::uint8_t> SnapshotReader::hexBytesOf(const Json& value, const std::string& hexPath,
                                                     unsigned count,
                                                     const std::string& countName) const {
    if (!value.is_string()) {
        fail(hexPath, "expected a text of hex digits, found " + describe(value));
    }
    return hexDigits(value.get_ref<const std::string&>(), hexPath, count, countName);
}

std::vector<std::uint8_t> SnapshotReader::hexDigits(std::string_view digits,
                                                    const std::string& hexPath, unsigned count,
                                                    const std::string& countName) const {
    // Must come before the loop, which reads digits in pairs: with "4A6" the second step would
    // read past the end.
    if (digits.size() % 2 != 0) {
        fail(hexPath, "odd number of hex digits");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) {
            // The high digit is judged first, so the leftmost bad character is the one named,
            // counting from 1. In "4G" the high digit is 4 and the low one -1, so bad is 1 and the
            // message says character 2.
            const std::size_t bad = high < 0 ? i : i + 1;
            fail(hexPath, "character " + std::to_string(bad + 1) + " is not a hex digit");
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    if (bytes.size() > count) {
        const char* unit = bytes.size() == 1 ? " byte" : " bytes";
        fail(hexPath, std::to_string(bytes.size()) + unit + ", more than " + countName + " (" +
                          std::to_string(count) + ")");
    }
    return bytes;
}

std::vector<Module> SnapshotReader::modules(const Json& list, const std::string& path) const {
    Seen seen;
    std::vector<Module> result;
    for (std::size_t i = 0; i < array(list, path).size(); ++i) {
        const std::string itemPath = element(path, i);
        const Json& item = list[i];
        checkObject(item, itemPath, {{"handle", true}, {"file", true}});
        Module module;
        module.handle = handle(item, itemPath, seen);
        module.file = text(item.at("file"), member(itemPath, "file"));
        result.push_back(std::move(module));
    }
    return result;
}

std::vector<Icon> SnapshotReader::icons(const Json& list, const std::string& path) {
    Seen seen;
    std::vector<Icon> result;
    for (std::size_t i = 0; i < array(list, path).size(); ++i) {
        result.push_back(icon(list[i], element(path, i), seen));
    }
    return result;
}

Icon SnapshotReader::icon(const Json& object, const std::string& path, Seen& seen) {
    checkObject(object, path, {{"handle", true}, {"png", true}});
    Icon result;
    // The handle is registered before the image is looked at, so a repeated handle is reported
    // ahead of any fault in the picture.
    result.handle = handle(object, path, seen);
    const std::string pngPath = member(path, "png");
    const Json& png = object.at("png");
    if (!png.is_string()) {
        fail(pngPath, "expected a text in base64, found " + describe(png));
    }
    auto decoded = fromBase64(png.get_ref<const std::string&>());
    if (!decoded) {
        fail(pngPath, "not base64");
    }
    result.png = std::move(*decoded);
    // From here the checks go from cheap to costly and from one icon to all: the signature,
    // checkPng(), the sides, then the running total of pixels.
    if (!isPng(result.png)) {
        fail(pngPath, "not a PNG image");
    }
    const PngCheck check = checkPng(result.png, kMaxIconSide);
    if (check.error) {
        fail(pngPath, "the PNG image cannot be decoded (" + messageText(*check.error) + ")");
    }
    const auto side = static_cast<std::uint32_t>(kMaxIconSide);
    // Both sides are bounded before they are multiplied, which keeps the product small enough for
    // iconPixels_.
    if (check.width > side || check.height > side) {
        fail(pngPath, "an image of " + std::to_string(check.width) + " x " +
                          std::to_string(check.height) + " pixels, larger than " +
                          std::to_string(kMaxIconSide) + " x " + std::to_string(kMaxIconSide));
    }
    // counted from the header, before anything is decoded
    iconPixels_ += std::size_t{check.width} * std::size_t{check.height};
    // The total runs over every icon read so far, so the icon named is the one that crosses the
    // limit, though it may be small itself. A total exactly at the limit passes.
    if (iconPixels_ > kMaxIconPixels) {
        fail(pngPath, "the icons up to this one have more than " + std::to_string(kMaxIconPixels) +
                          " pixels in all");
    }
    return result;
}

void SnapshotReader::readClasses(const Json& list, const std::string& path) {
    for (std::size_t i = 0; i < array(list, path).size(); ++i) {
        const std::string itemPath = element(path, i);
        WindowClass parsed = windowClass(list[i], itemPath);
        // The key is the name in upper case, so "Button" and "BUTTON" are one name. When the name
        // is already there, emplace keeps the first index and first points at that entry.
        const auto [first, fresh] = classIndex_.emplace(upperCase(parsed.name, codePage_), i);
        // Version 2 holds a live desktop, where programs may register classes of one name.
        if (!fresh && version2_) {
            // The later class is still stored, but a window can no longer choose by this name
            // alone: classNamed() refuses it and asks for a classIndex.
            sharedNames_.insert(first->first);
        } else if (!fresh) {
            fail(member(itemPath, "name"), "class " + shown(list[i].at("name")) +
                                               " is already defined by " +
                                               element(path, first->second));
        }
        // Every class is appended, duplicates of a name included, so that an index in classes_
        // equals the index in the file. The numbers in classIndex_ and a window's classIndex rely
        // on that.
        classes_.push_back(std::move(parsed));
    }
}

WindowClass SnapshotReader::windowClass(const Json& object, const std::string& path) const {
    checkObject(object, path,
                {{"name", true},
                 {"module", false},
                 {"icon", false},
                 {"style", false},
                 {"clsExtra", false},
                 {"wndExtra", false},
                 {"clsExtraBytes", false}});
    WindowClass result;
    result.name = text(object.at("name"), member(path, "name"));
    if (result.name.empty()) {
        fail(member(path, "name"), "a class name cannot be empty");
    }
    result.module = static_cast<SnapshotHandle>(optionalNumber(object, path, "module"));
    result.icon = static_cast<SnapshotHandle>(optionalNumber(object, path, "icon"));
    result.style = static_cast<std::uint16_t>(optionalNumber(object, path, "style"));
    result.clsExtra = static_cast<std::uint16_t>(optionalNumber(object, path, "clsExtra"));
    result.wndExtra = static_cast<std::uint16_t>(optionalNumber(object, path, "wndExtra"));
    // Must follow the reading of clsExtra, which is the limit here. Without a "clsExtra" the limit
    // is 0, and even one byte is refused.
    result.clsExtraBytes = hexBytes(object, path, "clsExtraBytes", result.clsExtra, "clsExtra");
    return result;
}

// The records are in file order, each window before its children: the desktop's order.
void SnapshotReader::windows(const WindowRecords& records) {
    desktop_.windows.reserve(records.size());
    // The windows whose children are being read: where each one's records end, its handle.
    std::vector<std::pair<std::size_t, SnapshotHandle>> open;
    // A span counts the window and all its descendants. If record 0 has span 3, it is pushed with
    // end 3 and is the parent of records 1 and 2, unless record 1 has children of its own; record
    // 3 pops it and is at the top again.
    for (std::size_t record = 0; record < records.size(); ++record) {
        // A loop and not a single test, because one record can end several levels at once: the
        // last grandchild closes its parent and its grandparent together.
        while (!open.empty() && record >= open.back().first) {
            open.pop_back();
        }
        FlatWindow& flat = desktop_.windows.emplace_back();
        // A top-level window gets parent 0, which no window can have as its handle, and level 0;
        // the level is the number of windows still open around it.
        flat.parent = open.empty() ? SnapshotHandle{0} : open.back().second;
        window({records[record], records.rareOf(record), static_cast<std::uint32_t>(record)},
               static_cast<int>(open.size()), flat);
        if (records[record].hasChildList) {
            // An empty list of children is pushed as well; its end is the next record, which pops
            // it at once.
            open.emplace_back(record + records[record].span, flat.handle);
        }
    }
}

// Checked in the order the keys are described in: the nesting, the keys, then each value.
// A message's path is written out only when there is something to say.
void SnapshotReader::window(const Checked& window, int level, FlatWindow& flat) {
    const WindowRecord& read = window.read;
    const RareValues& rare = window.rare;
    const auto path = [&] { return recordPath(window.number); };
    // Level kMaxChildLevels itself is still accepted; the first level beyond it is refused.
    if (level > kMaxChildLevels) {
        fail(path(), "windows nested deeper than " + std::to_string(kMaxChildLevels) + " levels");
    }
    if (!read.isObject) {
        fail(path(), "expected an object, found " + describe(toJson(rare.value)));
    }
    if (rare.unknownKey.present()) {
        fail(member(path(), messageText(rare.unknownKey.text())), "unknown key");
    }
    for (const auto& [value, key] :
         {std::pair{&read.handle, "handle"}, {&read.className, "class"}}) {
        if (!value->present()) {
            fail(member(path(), key), "required key is missing");
        }
    }
    flat.handle = windowHandle(window);
    TextBlock& texts = desktop_.texts;
    // The name is first appended to the shared text block, where it is converted to the snapshot's
    // code page, and is taken off again below if the class spells it the same way.
    const std::size_t nameStart = texts.size();
    appendWindowText(window, read.className, "class", texts);
    // This is a view into the block, valid only until the block changes. Its last use is the
    // comparison with the class's name, before the resize and before the title is appended.
    const std::string_view name = std::string_view(texts).substr(nameStart);
    // An index settles which class is meant even where several share the name; without it the name
    // must belong to a single class.
    if (rare.classIndex.present()) {
        flat.classIndex = static_cast<std::uint32_t>(classAt(window, name));
        flat.flags |= FlatWindow::kClassIndexGiven;
    } else {
        flat.classIndex = static_cast<std::uint32_t>(classNamed(window, name));
    }
    const WindowClass& ofClass = classes_[flat.classIndex];
    // An exact comparison, although the lookup ignores case: a window that says "BUTTON" for the
    // class "Button" keeps its own spelling and gets the flag, one that says "Button" stores
    // nothing.
    if (name == ofClass.name) {
        texts.resize(nameStart); // the class's own spelling: nothing to keep
    } else {
        flat.flags |= FlatWindow::kOwnClassName;
        flat.nameOffset = static_cast<std::uint32_t>(nameStart);
        flat.nameLength = static_cast<std::uint32_t>(texts.size() - nameStart);
    }
    // Taken after the name was kept or dropped, so the title starts at the true end of the block.
    // A window without a title gets length 0.
    flat.titleOffset = static_cast<std::uint32_t>(texts.size());
    if (read.title.present()) {
        appendWindowText(window, read.title, "title", texts);
    }
    flat.titleLength = static_cast<std::uint32_t>(texts.size() - flat.titleOffset);
    if (rare.wndExtraBytes.present()) {
        flat.extraOffset = static_cast<std::uint32_t>(desktop_.extraBytes.size());
        // Refuses more than wndExtra bytes, and since wndExtra is a 16-bit number the length below
        // fits its 16-bit field.
        appendExtraBytes(window, ofClass.wndExtra, desktop_.extraBytes);
        flat.extraLength =
            static_cast<std::uint16_t>(desktop_.extraBytes.size() - flat.extraOffset);
    }
    // The parser turns an array of children into records and sets hasChildList, leaving no value
    // here. A value here is of another kind, so array() is called for the refusal it throws.
    if (rare.children.present()) {
        array(toJson(rare.children), member(path(), "children"));
    }
}

// At most the class's wndExtra bytes, from a text of hex digits.
void SnapshotReader::appendExtraBytes(const Checked& window, unsigned count,
                                      std::vector<std::uint8_t>& out) const {
    const RecordValue& value = window.rare.wndExtraBytes;
    if (value.kind == RecordValue::Kind::Text) {
        const std::string_view digits = value.text();
        // Everything is checked before the first byte is written, so a bad text leaves out
        // untouched. A text that fails goes to hexDigits(), which makes the same checks again and
        // words the first that fails.
        const bool sound =
            digits.size() % 2 == 0 && digits.size() / 2 <= count &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; });
        if (sound) {
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                out.push_back(
                    static_cast<std::uint8_t>(hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1])));
            }
            return;
        }
    }
    const std::string hexPath = member(recordPath(window.number), "wndExtraBytes");
    const std::vector<std::uint8_t> bytes =
        value.kind == RecordValue::Kind::Text
            ? hexDigits(value.text(), hexPath, count, "the class's wndExtra")
            : hexBytesOf(toJson(value), hexPath, count, "the class's wndExtra");
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::uint16_t SnapshotReader::windowHandle(const Checked& window) {
    // Takes the common case without building a path or a JSON value; number() refuses the rest,
    // such as 0, 65536 or a text.
    const RecordValue& value = window.read.handle;
    const bool plain = value.kind == RecordValue::Kind::Unsigned && value.unsignedValue >= 1 &&
                       value.unsignedValue <= 0xFFFF;
    // Anything else is number()'s to judge, with the path written out.
    const auto handle = static_cast<std::uint16_t>(
        plain ? value.unsignedValue
              : number(toJson(value), member(recordPath(window.number), "handle"), 1, 0xFFFF));
    // Indexed by handle and holding the record's number plus one, so that 0 can mean "not used":
    // record 0 is stored as 1, and the message subtracts one again. checkFactsWindow() reads the
    // same table to see whether a window exists.
    std::uint32_t& first = windowHandles_[handle];
    if (first != 0) {
        fail(member(recordPath(window.number), "handle"),
             "handle " + std::to_string(handle) + " is already used by " + recordPath(first - 1));
    }
    first = window.number + 1;
    return handle;
}

// Counting a window's place costs a walk of its siblings: it is done for a message only.
void SnapshotReader::appendWindowText(const Checked& window, const RecordValue& value,
                                      const char* key, TextBlock& out) const {
    if (value.kind == RecordValue::Kind::Text) {
        const std::string_view utf8 = value.text();
        if (isPlainAsciiText(utf8)) {
            out += utf8;
            return;
        }
        if (utf8.find('\0') == std::string_view::npos) {
            if (codePage_ == CodePage::Utf8) {
                out += utf8; // the parser let only valid UTF-8 through
                return;
            }
            // No place is given for the offending character, as nothing is reported here; text()
            // converts once more to learn which one it was.
            if (const auto bytes = utf8ToCp1252(utf8, nullptr)) {
                out += *bytes;
                return;
            }
        }
    }
    // Reached by values that are no text, hold a NUL or do not fit Windows-1252. text() throws for
    // these, and only now is the path worked out.
    out += text(toJson(value), member(recordPath(window.number), key));
}

// The fast reading keeps no records and words no message: the careful one will.
std::string SnapshotReader::recordPath(std::uint32_t record) const {
    if (records_ == nullptr) {
        return {};
    }
    // Builds the path from the outside in by calling itself for the parent: the second child of
    // the first window gives "windows[0].children[1]". The calls end at a record whose parent is
    // kTopLevel.
    const WindowRecord& read = (*records_)[record];
    const std::string list = read.parent == WindowRecord::kTopLevel
                                 ? std::string("windows")
                                 : member(recordPath(read.parent), "children");
    return element(list, records_->position(record));
}

std::size_t SnapshotReader::classNamed(const Checked& window, std::string_view name) {
    // A file spells few names: each spelling is looked up once.
    const RecordValue& spelling = window.read.className;
    // The cache is keyed by the spelling in the file, before any conversion, so "Button" and
    // "BUTTON" have an entry each with the same index. It holds because classes_ no longer changes
    // once windows are being read.
    if (spelling.kind == RecordValue::Kind::Text) {
        if (const auto known = classBySpelling_.find(spelling.text());
            known != classBySpelling_.end()) {
            return known->second;
        }
    }
    const std::string upper = upperCase(name, codePage_);
    const auto found = classIndex_.find(upper);
    if (found == classIndex_.end()) {
        fail(member(recordPath(window.number), "class"),
             "no class named " + shown(toJson(spelling)));
    }
    if (sharedNames_.contains(upper)) {
        fail(member(recordPath(window.number), "class"), "several classes are named " +
                                                             shown(toJson(spelling)) +
                                                             ": classIndex must say which");
    }
    if (spelling.kind == RecordValue::Kind::Text) {
        // Stored only after both checks above, so an unknown or shared name never enters the cache
        // and cannot skip its refusal.
        classBySpelling_.emplace(spelling.text(), found->second);
    }
    return found->second;
}

// Version 3: the native facts of windows of the tree, each window's at most once. Their
// texts are UTF-8 whatever the code page.
std::vector<RecordedFacts> SnapshotReader::nativeFacts(const Json& list,
                                                       const std::string& path) const {
    std::vector<RecordedFacts> all;
    Seen seen;
    // One table serves the whole list, so a fact can take its label from a fact of an earlier
    // window. A left-out group is different: it comes only from the same window's list.
    FactLabels labels;
    for (std::size_t i = 0; i < array(list, path).size(); ++i) {
        const std::string at = element(path, i);
        const Json& object = list[i];
        checkObject(object, at, {{"window", true}, {"id", true}, {"facts", true}});
        RecordedFacts recorded;
        const unsigned window = number(object.at("window"), member(at, "window"), 1, 0xFFFF);
        checkFactsWindow(window, at, seen);
        recorded.window = static_cast<SnapshotHandle>(window);
        recorded.nativeId = factText(object.at("id"), member(at, "id"));
        if (recorded.nativeId.empty()) {
            fail(member(at, "id"), "the native id is empty");
        }
        const std::string factsPath = member(at, "facts");
        const Json& facts = array(object.at("facts"), factsPath);
        recorded.facts.reserve(facts.size());
        for (std::size_t k = 0; k < facts.size(); ++k) {
            // The pointer goes into the vector being filled. fact() is done with it before
            // push_back can move the elements, so it must not be kept any longer. For a window's
            // first fact it is null, which makes the group required.
            const Fact* before = k == 0 ? nullptr : &recorded.facts.back();
            recorded.facts.push_back(fact(facts[k], element(factsPath, k), before, labels));
        }
        all.push_back(std::move(recorded));
    }
    return all;
}

// The window of the facts at `at`: one of the desktop's, given facts once.
void SnapshotReader::checkFactsWindow(unsigned window, const std::string& at, Seen& seen) const {
    const std::string windowPath = member(at, "window");
    // Relies on number() or the maker of the facts having kept the handle within the table; 0
    // means that no window registered it.
    if (windowHandles_[window] == 0) {
        fail(windowPath, "no window has handle " + std::to_string(window));
    }
    if (const auto [first, fresh] = seen.emplace(window, at); !fresh) {
        fail(windowPath, "the facts of window " + std::to_string(window) +
                             " are already given by " + first->second);
    }
}

// Version 4 leaves out what the facts before say: the group of the fact before it in the
// window's list, the label of the last fact of the same key, a value that is the number in
// decimal.
Fact SnapshotReader::fact(const Json& object, const std::string& path, const Fact* before,
                          FactLabels& labels) const {
    const bool compact = version_ >= 4;
    // Version 3 requires every group and label. In version 4 a group may be left out after the
    // first fact, and a label is not demanded here but looked up below.
    checkObject(object, path,
                {{"group", !compact || before == nullptr},
                 {"key", true},
                 {"label", !compact},
                 {"value", false},
                 {"missing", false},
                 {"number", false},
                 {"link", false}});
    Fact fact;
    if (const auto group = object.find("group"); group != object.end()) {
        const auto known =
            group->is_string() ? factGroupNamed(group->get<std::string>()) : std::nullopt;
        if (!known) {
            fail(member(path, "group"), "expected \"general\", \"styles\", \"links\", \"class\", "
                                        "\"process\" or \"properties\", found " +
                                            shown(*group));
        }
        fact.group = *known;
    } else {
        // Here before cannot be null: checkObject() has refused a missing group in version 3 and
        // in a window's first fact.
        fact.group = before->group;
    }
    fact.key = factText(object.at("key"), member(path, "key"));
    if (fact.key.empty()) {
        fail(member(path, "key"), "the key is empty");
    }
    if (const auto label = object.find("label"); label != object.end()) {
        fact.label = factText(*label, member(path, "label"));
        if (compact) {
            // The newest label wins: if a key is labelled "A" and later "B", facts after that
            // without a label get "B".
            labels[fact.key] = fact.label;
        }
    } else if (const auto last = labels.find(fact.key); last != labels.end()) {
        fact.label = last->second;
    } else {
        fail(member(path, "label"), "required key is missing (no fact before it has the key " +
                                        quotedMessageText(fact.key) + ")");
    }
    const bool hasValue = object.contains("value");
    const bool hasNumber = object.contains("number");
    // The two flags are equal when a fact has both or neither. Having both is refused in every
    // version; having neither passes only in version 4 with a number, as in {"key": "k", "number":
    // 42}.
    if (hasValue == object.contains("missing") && !(compact && hasNumber && !hasValue)) {
        fail(hasValue ? member(path, "missing") : path,
             compact ? "a fact has either a \"value\" or a \"missing\" (or only a \"number\"), "
                       "not both"
                     : "a fact has either a \"value\" or a \"missing\", not both or neither");
    }
    if (hasValue) {
        fact.value = factText(object.at("value"), member(path, "value"));
    } else if (object.contains("missing")) {
        fact.missing = factText(object.at("missing"), member(path, "missing"));
        // An empty reason must not pass, because further down an empty missing together with no
        // value is taken to mean that only a number was given.
        if (fact.missing.empty()) {
            fail(member(path, "missing"), "says nothing of why there is no value");
        }
    }
    if (const auto number = object.find("number"); number != object.end()) {
        // The parser keeps numbers from 0 up as unsigned, so they are compared with the signed
        // maximum first: 9223372036854775808 would otherwise turn negative in the conversion.
        // Negative numbers are already signed.
        if (!number->is_number_integer() ||
            (number->is_number_unsigned() &&
             number->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
            fail(member(path, "number"),
                 "expected a 64-bit signed integer, found " + describe(*number));
        }
        fact.number = number->get<std::int64_t>();
        // Only a number was given, so its decimal form becomes the value: 42 gives "42". A fact
        // with a reason for its missing value keeps the value empty even if it has a number.
        if (!hasValue && fact.missing.empty()) {
            fact.value = std::to_string(*fact.number);
        }
    }
    if (const auto link = object.find("link"); link != object.end()) {
        fact.link = factText(*link, member(path, "link"));
    }
    return fact;
}

std::string SnapshotReader::factText(const Json& value, const std::string& path) const {
    // Unlike text(), there is no conversion to the code page. An empty text passes here; the
    // callers refuse it for an id, a key and a missing reason.
    if (!value.is_string()) {
        fail(path, "expected a text, found " + describe(value));
    }
    const auto& utf8 = value.get_ref<const std::string&>();
    if (utf8.find('\0') != std::string::npos) {
        fail(path, "U+0000 cannot be part of a text");
    }
    return utf8; // the parser let only valid UTF-8 through
}

// Version 2: the class at an index of `classes`, which must have the name the window gives.
std::size_t SnapshotReader::classAt(const Checked& window, std::string_view name) const {
    const auto path = [&] { return member(recordPath(window.number), "classIndex"); };
    // The parser accepts "classIndex" in any version, so version 1 is refused here, in the words
    // checkObject() uses for a key it does not know.
    if (!version2_) {
        fail(path(), "unknown key");
    }
    // Must come before the next step, where size() - 1 would wrap round for an empty list.
    if (classes_.empty()) {
        fail(path(), "there are no classes");
    }
    const RecordValue& given = window.rare.classIndex;
    // The cap at UINT_MAX keeps the cast for number() from cutting the limit down when size_t is
    // wider than unsigned.
    const std::size_t last = std::min<std::size_t>(classes_.size() - 1, UINT_MAX);
    const std::size_t index =
        given.kind == RecordValue::Kind::Unsigned && given.unsignedValue <= last
            ? static_cast<std::size_t>(given.unsignedValue)
            : number(toJson(given), path(), 0, static_cast<unsigned>(last));
    const WindowClass& found = classes_[index];
    // Both names are in the snapshot's code page and compared in upper case, as readClasses()
    // indexes them. For the message the class's name goes back to UTF-8, while the window's
    // spelling is already in it.
    if (upperCase(found.name, codePage_) != upperCase(name, codePage_)) {
        fail(path(), "classes[" + std::to_string(index) + "] is named " +
                         quotedMessageText(utf8Text(found.name, codePage_)) + ", not " +
                         shown(toJson(window.read.className)));
    }
    return index;
}

} // namespace win16
