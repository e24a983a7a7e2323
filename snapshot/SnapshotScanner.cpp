#include "snapshot/SnapshotScanner.h"

#include "win16/CodePageBytes.h"

#include <simdjson.h>

#include "snapshot/Snapshot.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace win16 {

namespace ondemand = simdjson::ondemand;
using Json = nlohmann::json;

struct SnapshotScanner::Buffers {
    ondemand::parser parser;
    simdjson::padded_string copy; // of a file without padding
    ondemand::document document;
};

static_assert(SnapshotScanner::kPadding >= simdjson::SIMDJSON_PADDING);

namespace {

// A text with a character that nlohmann-json would not have made of the file (a surrogate
// half from an escape) is left to it.
bool isValidUtf8(std::string_view text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return true;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80 ? 1 : utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// A string as the file writes it (`quoted` starts at its opening quote), when it holds no
// escape: then its bytes are its text, already known to be UTF-8 without control bytes,
// and it needs no copy. Stage one of the parse found its closing quote.
bool plainString(const char* quoted, std::string_view& text) {
    const char* const start = quoted + 1;
    const char* end = start;
    while (*end != '"' && *end != '\\') {
        ++end;
    }
    if (*end == '\\') {
        return false;
    }
    text = std::string_view(start, static_cast<std::size_t>(end - start));
    return true;
}

bool fieldOf(simdjson::simdjson_result<ondemand::field>& member, ondemand::field& field,
             std::string_view& key) {
    if (std::move(member).get(field)) {
        return false;
    }
    if (plainString(field.key().raw() - 1, key)) {
        return true;
    }
    return !field.unescaped_key().get(key) && isValidUtf8(key);
}

} // namespace

// Every function returns false to give up; nothing it made is used then.
struct SnapshotScanner::Walk {
    std::size_t maxDepth;
    bool keepFacts; // false: the facts are checked, and only their windows kept
    WindowSink& sink;

    bool text(ondemand::value& value, RecordValue& out) {
        std::string_view utf8;
        if (plainString(value.raw_json_token().data(), utf8)) {
            ondemand::raw_json_string skipped;
            if (value.get_raw_json_string().get(skipped)) {
                return false;
            }
        } else if (value.get_string().get(utf8) || !isValidUtf8(utf8)) {
            return false;
        }
        out.setText(utf8);
        return true;
    }

    // Read as nlohmann-json reads numbers: an integer without sign is unsigned, one with a
    // sign (-0 too) signed, anything with a fraction or an exponent a double. What does not
    // fit those is left to nlohmann-json.
    bool number(ondemand::value& value, RecordValue& out) {
        const std::string_view raw = value.raw_json_token();
        const bool isFloat = raw.find_first_of(".eE") != std::string_view::npos;
        if (isFloat) {
            out.kind = RecordValue::Kind::Float;
            return !value.get_double().get(out.floatValue);
        }
        if (!raw.empty() && raw.front() == '-') {
            out.kind = RecordValue::Kind::Signed;
            return !value.get_int64().get(out.signedValue);
        }
        out.kind = RecordValue::Kind::Unsigned;
        return !value.get_uint64().get(out.unsignedValue);
    }

    bool scalar(ondemand::value& value, ondemand::json_type type, RecordValue& out) {
        switch (type) {
        case ondemand::json_type::string:
            return text(value, out);
        case ondemand::json_type::number:
            return number(value, out);
        case ondemand::json_type::boolean:
            out.kind = RecordValue::Kind::Boolean;
            return !value.get_bool().get(out.boolean);
        case ondemand::json_type::null: {
            out.kind = RecordValue::Kind::Null;
            bool isNull = false;
            return !value.is_null().get(isNull) && isNull;
        }
        default:
            return false;
        }
    }

    // A value of the JSON tree; `depth` is the depth it has if it is an array or an object.
    bool tree(ondemand::value& value, Json& out, std::size_t depth) {
        ondemand::json_type type;
        if (value.type().get(type)) {
            return false;
        }
        switch (type) {
        case ondemand::json_type::object:
            return treeObject(value, out, depth);
        case ondemand::json_type::array:
            return treeArray(value, out, depth);
        default:
            return treeScalar(value, type, out);
        }
    }

    // Its keys in file order, none given twice.
    bool treeObject(ondemand::value& value, Json& out, std::size_t depth) {
        ondemand::object object;
        if (depth > maxDepth || value.get_object().get(object)) {
            return false;
        }
        out = Json::object();
        for (auto member : object) {
            ondemand::field field;
            std::string_view key;
            if (!fieldOf(member, field, key)) {
                return false;
            }
            const std::string name(key);
            if (out.contains(name)) {
                return false;
            }
            ondemand::value& inner = field.value();
            if (!tree(inner, out[name], depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool treeArray(ondemand::value& value, Json& out, std::size_t depth) {
        ondemand::array array;
        if (depth > maxDepth || value.get_array().get(array)) {
            return false;
        }
        out = Json::array();
        for (auto element : array) {
            ondemand::value inner;
            if (element.get(inner)) {
                return false;
            }
            out.push_back(nullptr);
            if (!tree(inner, out.back(), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool treeScalar(ondemand::value& value, ondemand::json_type type, Json& out) {
        RecordValue read;
        if (!scalar(value, type, read)) {
            return false;
        }
        switch (read.kind) {
        case RecordValue::Kind::Text:
            out = std::string(read.text());
            break;
        case RecordValue::Kind::Boolean:
            out = read.boolean;
            break;
        case RecordValue::Kind::Signed:
            out = read.signedValue;
            break;
        case RecordValue::Kind::Unsigned:
            out = read.unsignedValue;
            break;
        case RecordValue::Kind::Float:
            out = read.floatValue;
            break;
        default:
            out = nullptr;
            break;
        }
        return true;
    }

    // A value in a window's place: scalars kept, containers checked and named by kind.
    bool recordValue(ondemand::value& value, RecordValue& out, std::size_t depth) {
        ondemand::json_type type;
        if (value.type().get(type)) {
            return false;
        }
        if (type == ondemand::json_type::object || type == ondemand::json_type::array) {
            out.kind = type == ondemand::json_type::object ? RecordValue::Kind::Object
                                                           : RecordValue::Kind::Array;
            Json dropped;
            return tree(value, dropped, depth);
        }
        return scalar(value, type, out);
    }

    // The root's "windows" or a window's "children", at `depth`: each element a window.
    bool windowList(ondemand::array& list, std::uint16_t parent, int level, std::size_t depth) {
        for (auto element : list) {
            ondemand::value value;
            ondemand::json_type type;
            ondemand::object object;
            if (element.get(value) || value.type().get(type) ||
                type != ondemand::json_type::object || depth + 1 > maxDepth ||
                value.get_object().get(object) || !window(object, parent, level, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // Its own keys, then its children: it is handed on when its "children" begin, or at its
    // end where it has none.
    bool window(ondemand::object& object, std::uint16_t parent, int level, std::size_t depth) {
        WindowRecord record;
        RareValues rare;
        record.isObject = true;
        unsigned knownKeys = 0;
        bool handedOn = false;
        for (auto member : object) {
            ondemand::field field;
            std::string_view key;
            if (handedOn || !fieldOf(member, field, key)) {
                return false; // nothing may follow the children
            }
            ondemand::value& value = field.value();
            const std::size_t known = windowKeyNumber(key);
            if (known == kWindowKeys.size() || (knownKeys & (1U << known)) != 0) {
                return false;
            }
            knownKeys |= 1U << known;
            if (known == kChildrenKey) {
                ondemand::array children;
                if (depth + 1 > maxDepth || value.get_array().get(children)) {
                    return false;
                }
                record.hasChildList = true;
                const std::uint16_t handle = sink.window(record, rare, level, parent);
                handedOn = true;
                if (!windowList(children, handle, level + 1, depth + 1)) {
                    return false;
                }
                continue;
            }
            if (!recordValue(value, fieldFor(record, rare, known), depth + 1)) {
                return false;
            }
        }
        if (!handedOn) {
            sink.window(record, rare, level, parent);
        }
        return true;
    }

    // A text of the native facts: a string without U+0000.
    bool factText(ondemand::value& value, std::string_view& out) {
        ondemand::json_type type;
        RecordValue read;
        if (value.type().get(type) || type != ondemand::json_type::string || !text(value, read)) {
            return false;
        }
        out = read.text();
        return out.find('\0') == std::string_view::npos;
    }

    // The root's "nativeFacts", each fact made as the reader makes it of the JSON tree, and
    // checked as it checks it, but for the windows the facts name (the reader checks those
    // against the windows). `compact` is set where a fact leaves out what version 4 lets it.
    bool factsList(ondemand::array& list, std::vector<RecordedFacts>& out, bool& compact) {
        std::unordered_map<std::string_view, std::string_view> labels; // by key, the last given
        for (auto element : list) {
            ondemand::object object;
            if (element.get_object().get(object)) {
                return false;
            }
            RecordedFacts& recorded = out.emplace_back();
            unsigned given = 0;
            for (auto member : object) {
                ondemand::field field;
                std::string_view key;
                if (!fieldOf(member, field, key)) {
                    return false;
                }
                ondemand::value& value = field.value();
                const unsigned bit = key == "window" ? 1 : key == "id" ? 2 : key == "facts" ? 4 : 0;
                if (bit == 0 || (given & bit) != 0) {
                    return false;
                }
                given |= bit;
                if (bit == 1) {
                    RecordValue number;
                    ondemand::json_type type;
                    if (value.type().get(type) || type != ondemand::json_type::number ||
                        !this->number(value, number) ||
                        number.kind != RecordValue::Kind::Unsigned || number.unsignedValue < 1 ||
                        number.unsignedValue > 0xFFFF) {
                        return false;
                    }
                    recorded.window = static_cast<SnapshotHandle>(number.unsignedValue);
                } else if (bit == 2) {
                    std::string_view id;
                    if (!factText(value, id) || id.empty()) {
                        return false;
                    }
                    if (keepFacts) {
                        recorded.nativeId = id;
                    }
                } else {
                    ondemand::array facts;
                    if (value.get_array().get(facts) ||
                        !factList(facts, recorded.facts, labels, compact)) {
                        return false;
                    }
                }
            }
            if (given != 7) {
                return false;
            }
        }
        return true;
    }

    bool factList(ondemand::array& list, std::vector<Fact>& out,
                  std::unordered_map<std::string_view, std::string_view>& labels, bool& compact) {
        std::optional<FactGroup> lastGroup;
        for (auto element : list) {
            ondemand::object object;
            if (element.get_object().get(object)) {
                return false;
            }
            enum : unsigned {
                Group = 1,
                Key = 2,
                Label = 4,
                Value = 8,
                Missing = 16,
                Number = 32,
                Link = 64
            };
            unsigned given = 0;
            std::string_view group, key, label, value, missing, link;
            RecordValue number;
            for (auto member : object) {
                ondemand::field field;
                std::string_view name;
                if (!fieldOf(member, field, name)) {
                    return false;
                }
                ondemand::value& inner = field.value();
                const unsigned bit = name == "group"     ? Group
                                     : name == "key"     ? Key
                                     : name == "label"   ? Label
                                     : name == "value"   ? Value
                                     : name == "missing" ? Missing
                                     : name == "number"  ? Number
                                     : name == "link"    ? Link
                                                         : 0U;
                if (bit == 0 || (given & bit) != 0) {
                    return false;
                }
                given |= bit;
                if (bit == Number) {
                    ondemand::json_type type;
                    if (inner.type().get(type) || type != ondemand::json_type::number ||
                        !this->number(inner, number) ||
                        (number.kind == RecordValue::Kind::Unsigned &&
                         number.unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) ||
                        number.kind == RecordValue::Kind::Float) {
                        return false;
                    }
                    continue;
                }
                std::string_view* const into = bit == Group     ? &group
                                               : bit == Key     ? &key
                                               : bit == Label   ? &label
                                               : bit == Value   ? &value
                                               : bit == Missing ? &missing
                                                                : &link;
                if (!factText(inner, *into)) {
                    return false;
                }
            }
            if ((given & Group) != 0) {
                const auto known = factGroupNamed(group);
                if (!known) {
                    return false;
                }
                lastGroup = *known;
            } else if (!lastGroup) {
                return false;
            } else {
                compact = true;
            }
            if ((given & Key) == 0 || key.empty()) {
                return false;
            }
            if ((given & Label) != 0) {
                labels[key] = label;
            } else if (const auto last = labels.find(key); last != labels.end()) {
                label = last->second;
                compact = true;
            } else {
                return false;
            }
            const bool hasNumber = (given & Number) != 0;
            if (((given & Value) != 0 && (given & Missing) != 0) ||
                ((given & Missing) != 0 && missing.empty())) {
                return false;
            }
            if ((given & (Value | Missing)) == 0) {
                if (!hasNumber) {
                    return false;
                }
                compact = true;
            }
            if (!keepFacts) {
                continue;
            }
            Fact& fact = out.emplace_back();
            fact.group = *lastGroup;
            fact.key = key;
            fact.label = label;
            if (hasNumber) {
                fact.number = number.kind == RecordValue::Kind::Unsigned
                                  ? static_cast<std::int64_t>(number.unsignedValue)
                                  : number.signedValue;
            }
            if ((given & Value) != 0) {
                fact.value = value;
            } else if ((given & Missing) != 0) {
                fact.missing = missing;
            } else {
                fact.value = std::to_string(*fact.number);
            }
            fact.link = link;
        }
        return true;
    }

    static RecordValue& fieldFor(WindowRecord& record, RareValues& rare, std::size_t key) {
        switch (key) {
        case windowKeyNumber("handle"):
            return record.handle;
        case windowKeyNumber("class"):
            return record.className;
        case windowKeyNumber("title"):
            return record.title;
        case windowKeyNumber("wndExtraBytes"):
            return rare.wndExtraBytes;
        default:
            return rare.classIndex;
        }
    }
};

SnapshotScanner::SnapshotScanner(std::size_t maxDepth, bool keepFacts)
    : maxDepth_(maxDepth), keepFacts_(keepFacts), buffers_(std::make_unique<Buffers>()) {}

SnapshotScanner::~SnapshotScanner() = default;

bool SnapshotScanner::scan(std::string_view bytes, WindowSink& windows, bool padded) {
    Buffers& buffers = *buffers_;
    document_ = nullptr;
    simdjson::padded_string_view text;
    if (padded) {
        text = simdjson::padded_string_view(bytes.data(), bytes.size(), bytes.size() + kPadding);
    } else {
        buffers.copy = simdjson::padded_string(bytes);
        text = buffers.copy;
    }
    if (buffers.parser.iterate(text).get(buffers.document)) {
        return false;
    }
    ondemand::object root;
    if (maxDepth_ < 1 || buffers.document.get_object().get(root)) {
        return false;
    }
    Walk walk{maxDepth_, keepFacts_, windows};
    document_ = Json::object();
    facts_.reset();
    bool compactFacts = false;
    for (auto member : root) {
        ondemand::field field;
        std::string_view key;
        if (!fieldOf(member, field, key)) {
            return false;
        }
        const std::string name(key);
        if (document_.contains(name)) {
            return false;
        }
        ondemand::value& value = field.value();
        ondemand::json_type type;
        if (value.type().get(type)) {
            return false;
        }
        if (name == "windows" && type == ondemand::json_type::array) {
            // The tree keeps an empty array; its windows go to the sink.
            ondemand::array list;
            if (maxDepth_ < 2 || value.get_array().get(list)) {
                return false;
            }
            windows.beginWindows(document_);
            document_[name] = Json::array();
            if (!walk.windowList(list, 0, 0, 2)) {
                return false;
            }
            continue;
        }
        if (name == "nativeFacts" && type == ondemand::json_type::array) {
            // The tree keeps an empty array; its facts are made here.
            document_[name] = Json::array();
            ondemand::array list;
            if (maxDepth_ < 6 || value.get_array().get(list) ||
                !walk.factsList(list, facts_.emplace(), compactFacts)) {
                return false;
            }
            continue;
        }
        if (!walk.tree(value, document_[name], 2)) {
            return false;
        }
    }
    // Only version 4 leaves anything out of a fact.
    if (compactFacts && document_.value("version", Json()) != 4) {
        return false;
    }
    // Past the end, there is no location: anything else is content after the object.
    const char* after = nullptr;
    return buffers.document.current_location().get(after) != simdjson::SUCCESS;
}

} // namespace win16
