#include "snapshot/SnapshotParser.h"

#include "win16/EscapedText.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace win16 {

bool SnapshotParser::start_object(std::size_t) {
    return open(nlohmann::json::object());
}

bool SnapshotParser::start_array(std::size_t) {
    return open(nlohmann::json::array());
}

bool SnapshotParser::key(string_t& name) {
    Frame& frame = open_.back();
    if (frame.kind == Kind::Window) {
        return windowKey(frame, name);
    }
    frame.key = std::move(name);
    if (frame.container->contains(frame.key)) {
        return fail("key given twice");
    }
    return true;
}

bool SnapshotParser::windowKey(Frame& frame, std::string& name) {
    frame.key = std::move(name);
    const std::size_t known = windowKeyNumber(frame.key);
    if (known < kWindowKeys.size()) {
        const unsigned bit = 1U << known;
        if ((frame.knownKeys & bit) != 0) {
            return fail("key given twice");
        }
        frame.knownKeys |= bit;
        return true;
    }
    if (std::find(frame.otherKeys.begin(), frame.otherKeys.end(), frame.key) !=
        frame.otherKeys.end()) {
        return fail("key given twice");
    }
    frame.otherKeys.push_back(frame.key);
    RecordValue& first = windows_.rareFor(frame.record).unknownKey;
    if (!first.present() || frame.key < first.text()) {
        first.setText(texts_.emplace_back(frame.key)); // the order a JSON object keeps its keys in
    }
    return true;
}

// The parser's message without its "[json.exception.parse_error.101] " tag, the text it
// last read escaped and cut wherever it is quoted. A key the file broke off in is not yet part of
// the path: the path names the object it was begun in.
bool SnapshotParser::parse_error(std::size_t, const std::string& lastToken,
                                 const nlohmann::detail::exception& error) {
    std::string message = error.what();
    if (const auto tagEnd = message.find("] "); tagEnd != std::string::npos) {
        message.erase(0, tagEnd + 2);
    }
    // The text it last read is repeated wherever the message quotes it (after "last read",
    // and the whole of a number too long for any type): each time escaped and cut.
    const auto inQuotes = [](std::string_view text) {
        std::string out(1, '\'');
        out.append(text).push_back('\'');
        return out;
    };
    const std::string quoted = inQuotes(lastToken);
    const std::string shown = inQuotes(messageText(lastToken));
    for (auto at = message.find(quoted); at != std::string::npos;
         at = message.find(quoted, at + shown.size())) {
        message.replace(at, quoted.size(), shown);
    }
    inKey_ = message.find("while parsing object key") != std::string::npos;
    return fail("invalid JSON: " + message);
}

bool SnapshotParser::add(nlohmann::json value) {
    if (!open_.empty() && open_.back().kind == Kind::WindowList) {
        const std::uint32_t record = newRecord(open_.back());
        const RecordValue element = recordValue(std::move(value));
        windows_.rareFor(record).value = element; // a window that is no object
        return true;
    }
    if (!open_.empty() && open_.back().kind == Kind::Window) {
        windowField(open_.back()) = recordValue(std::move(value));
        return true;
    }
    place(std::move(value));
    return true;
}

RecordValue SnapshotParser::recordValue(nlohmann::json value) {
    using Json = nlohmann::json;
    RecordValue result;
    switch (value.type()) {
    case Json::value_t::null:
        result.kind = RecordValue::Kind::Null;
        break;
    case Json::value_t::boolean:
        result.kind = RecordValue::Kind::Boolean;
        result.boolean = value.get<bool>();
        break;
    case Json::value_t::number_integer:
        result.kind = RecordValue::Kind::Signed;
        result.signedValue = value.get<std::int64_t>();
        break;
    case Json::value_t::number_unsigned:
        result.kind = RecordValue::Kind::Unsigned;
        result.unsignedValue = value.get<std::uint64_t>();
        break;
    case Json::value_t::number_float:
        result.kind = RecordValue::Kind::Float;
        result.floatValue = value.get<double>();
        break;
    case Json::value_t::string:
        result.setText(texts_.emplace_back(std::move(value.get_ref<std::string&>())));
        break;
    case Json::value_t::array:
        result.kind = RecordValue::Kind::Array;
        break;
    default: // objects; binary values never come from a JSON text
        result.kind = RecordValue::Kind::Object;
        break;
    }
    return result;
}

bool SnapshotParser::open(nlohmann::json container) {
    if (open_.size() >= maxDepth_) {
        return fail("nested deeper than " + std::to_string(maxDepth_) + " levels");
    }
    const bool isArray = container.is_array();
    if (open_.empty() || open_.back().kind == Kind::Tree) {
        // Only the root's "windows" is a list of windows; the tree keeps an empty array.
        const bool windows = recordWindows_ && isArray && open_.size() == 1 &&
                             open_.back().container->is_object() && open_.back().key == "windows";
        nlohmann::json* placed = place(std::move(container));
        open_.push_back(windows ? Frame(Kind::WindowList) : Frame(Kind::Tree, placed));
        return true;
    }
    Frame& top = open_.back();
    if (top.kind == Kind::WindowList) {
        const std::uint32_t record = newRecord(top);
        if (isArray) {
            windows_.rareFor(record).value.kind = RecordValue::Kind::Array;
            scratch_ = std::move(container);
            open_.push_back(Frame(Kind::Tree, &scratch_));
        } else {
            windows_[record].isObject = true;
            open_.push_back(Frame(Kind::Window, nullptr, record));
        }
        return true;
    }
    // A window's value: a list of children, or a value the reader will refuse.
    if (isArray && windowKeyNumber(top.key) == kChildrenKey) {
        windows_[top.record].hasChildList = true;
        open_.push_back(Frame(Kind::WindowList, nullptr, top.record));
        return true;
    }
    windowField(top).kind = isArray ? RecordValue::Kind::Array : RecordValue::Kind::Object;
    scratch_ = std::move(container);
    open_.push_back(Frame(Kind::Tree, &scratch_)); // no window is added while it is open
    return true;
}

bool SnapshotParser::close() {
    const Frame& frame = open_.back();
    if (frame.kind == Kind::Window) {
        windows_[frame.record].span = static_cast<std::uint32_t>(windows_.size() - frame.record);
    }
    open_.pop_back();
    return true;
}

bool SnapshotParser::fail(std::string text) {
    errorPath_ = path();
    errorText_ = std::move(text);
    return false;
}

std::uint32_t SnapshotParser::newRecord(Frame& list) {
    WindowRecord record;
    record.parent = list.record;
    ++list.elements;
    windows_.windows.push_back(record);
    return static_cast<std::uint32_t>(windows_.size() - 1);
}

RecordValue& SnapshotParser::windowField(const Frame& window) {
    const std::size_t key = windowKeyNumber(window.key);
    return key < kWindowKeys.size() ? windows_.field(window.record, key) : unknownValue_;
}

// Only the innermost open container grows, so the pointers to the outer ones stay valid.
nlohmann::json* SnapshotParser::place(nlohmann::json value) {
    if (open_.empty()) {
        document_ = std::move(value);
        return &document_;
    }
    Frame& frame = open_.back();
    if (frame.container->is_array()) {
        frame.container->push_back(std::move(value));
        return &frame.container->back();
    }
    nlohmann::json& slot = (*frame.container)[frame.key];
    slot = std::move(value);
    return &slot;
}

// The place of the value being read: in an array the element after the last one
// begun, in an object the current key (the object itself while a key is read), each key
// escaped and cut as a message repeats it.
std::string SnapshotParser::path() const {
    std::string text;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        const Frame& frame = open_[i];
        const bool innermost = i + 1 == open_.size();
        const bool list = frame.kind == Kind::WindowList ||
                          (frame.kind == Kind::Tree && frame.container->is_array());
        if (list) {
            const std::size_t begun =
                frame.kind == Kind::WindowList ? frame.elements : frame.container->size();
            text.append("[").append(std::to_string(begun - (innermost ? 0 : 1))).append("]");
        } else if ((!frame.key.empty() && !(innermost && inKey_)) || !innermost) {
            text.append(text.empty() ? "" : ".").append(messageText(frame.key));
        }
    }
    return text;
}

} // namespace win16
