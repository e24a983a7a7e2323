#include "JsonMutator.h"

#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace fuzzing {

namespace {

using Json = nlohmann::json;
using Random = std::minstd_rand;

// Numbers at the edges of the format's ranges and of the counts of extra bytes.
constexpr std::int64_t kNumbers[] = {0,   1,   2,   3,     4,     5,     6,     7,  8,         127,
                                     128, 255, 256, 32768, 65534, 65535, 65536, -1, 4294967296};
// Characters that test the code page and the case-blind class names.
constexpr const char* kSuffixes[] = {"x",      "X",      "\u00e9", "\u00c9", "\u00ff", "\u0178",
                                     "\u0161", "\u0160", "\u20ac", "\u0081", "\u00df"};
constexpr const char* kKeys[] = {
    "format",   "version",       "modules",       "icons",  "classes", "windows", "handle",
    "file",     "png",           "name",          "module", "icon",    "style",   "clsExtra",
    "wndExtra", "clsExtraBytes", "wndExtraBytes", "class",  "title",   "children"};

std::size_t pick(Random& random, std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

std::vector<Json*> allValues(Json& document) {
    std::vector<Json*> values{&document};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i]->is_structured()) {
            for (Json& inner : *values[i]) {
                values.push_back(&inner);
            }
        }
    }
    return values;
}

bool isHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

void mutateNumber(Json& number, const Json& donor, Random& random) {
    switch (pick(random, 3)) {
    case 0:
        number = kNumbers[pick(random, std::size(kNumbers))];
        break;
    case 1:
        number = donor.is_number() ? donor : Json(number.is_number_unsigned() ? 0 : 1);
        break;
    default:
        // one up or down, away from the ends of 64 bits where that would overflow
        if (number.is_number_integer() && number.get<std::int64_t>() > INT32_MIN &&
            number.get<std::int64_t>() < INT32_MAX) {
            number = number.get<std::int64_t>() + (pick(random, 2) == 0 ? 1 : -1);
        }
    }
}

// Hex texts grow and shrink by whole bytes, or by a digit; other texts take another
// text of the document (a class name for a window's class) or change case or a character.
void mutateText(Json& value, const Json& donor, Random& random) {
    std::string text = value.get<std::string>();
    const bool hex = !text.empty() && isHex(text);
    switch (pick(random, 4)) {
    case 0:
        if (hex) {
            text.erase(pick(random, text.size()), pick(random, 2) == 0 ? 2 : 1);
        } else {
            text += kSuffixes[pick(random, std::size(kSuffixes))];
        }
        break;
    case 1:
        text.insert(hex ? pick(random, text.size() + 1) : text.size(), hex ? "00" : "ff");
        break;
    case 2:
        if (donor.is_string()) {
            text = donor.get<std::string>();
        }
        break;
    default:
        for (char& c : text) {
            if (std::isalpha(static_cast<unsigned char>(c)) != 0 && pick(random, 2) == 0) {
                c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) != 0
                                          ? std::tolower(static_cast<unsigned char>(c))
                                          : std::toupper(static_cast<unsigned char>(c)));
            }
        }
    }
    value = std::move(text);
}

// A copy of an element goes elsewhere in the same list, or the element is dropped (moving
// it into another list is done by mutateOnce, which knows them all).
void mutateArray(Json& array, const Json& donor, Random& random) {
    if (array.empty()) {
        array.push_back(donor);
        return;
    }
    const std::size_t index = pick(random, array.size());
    if (pick(random, 2) == 0) {
        Json element = array[index];
        const auto at = static_cast<std::ptrdiff_t>(pick(random, array.size() + 1));
        array.insert(array.begin() + at, std::move(element));
    } else {
        array.erase(array.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// An element leaves its list for another one: a window becomes another window's child.
void moveElement(Json& document, Json& from, Random& random) {
    if (from.empty()) {
        return;
    }
    const auto index = static_cast<std::ptrdiff_t>(pick(random, from.size()));
    Json element = from[static_cast<std::size_t>(index)];
    from.erase(from.begin() + index);
    std::vector<Json*> lists = allValues(document);
    std::erase_if(lists, [](const Json* value) { return !value->is_array(); });
    if (!lists.empty()) {
        lists[pick(random, lists.size())]->push_back(std::move(element));
    }
}

void mutateObject(Json& object, const Json& donor, Random& random) {
    if (!object.empty() && pick(random, 2) == 0) {
        auto key = object.begin();
        std::advance(key, static_cast<std::ptrdiff_t>(pick(random, object.size())));
        object.erase(key);
    } else {
        object[kKeys[pick(random, std::size(kKeys))]] = donor;
    }
}

void mutateOnce(Json& document, Random& random) {
    const std::vector<Json*> values = allValues(document);
    Json& target = *values[pick(random, values.size())];
    // a copy: the donor may hold the target or lie inside it
    const Json donor = *values[pick(random, values.size())];
    if (pick(random, 8) == 0 && &target != &document) {
        target = donor;
    } else if (target.is_number()) {
        mutateNumber(target, donor, random);
    } else if (target.is_string()) {
        mutateText(target, donor, random);
    } else if (target.is_array() && pick(random, 3) == 0) {
        moveElement(document, target, random);
    } else if (target.is_array()) {
        mutateArray(target, donor, random);
    } else if (target.is_object()) {
        mutateObject(target, donor, random);
    }
}

} // namespace

std::optional<std::string> mutateJson(std::string_view bytes, std::uint32_t seed) {
    win16::SnapshotParser builder(win16::kMaxJsonDepth, win16::SnapshotParser::Windows::InTree);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder)) {
        return std::nullopt;
    }
    Json& document = builder.document();
    Random random(seed);
    for (std::size_t round = 0, rounds = 1 + pick(random, 3); round < rounds; ++round) {
        mutateOnce(document, random);
    }
    try {
        return document.dump(pick(random, 2) == 0 ? -1 : 1);
    } catch (const Json::exception&) {
        return std::nullopt; // a text cut inside a character
    }
}

} // namespace fuzzing
