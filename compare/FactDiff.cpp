/*
 * Turns each window's record into an ordered list of keys and texts, then reports the keys whose
 * texts differ. Facts are filtered while the lists are built, so the comparing passes never meet
 * one that was left out. Absence becomes text as well, with one wording for a key missing from a
 * record and another for a missing record.
 */
#include "compare/FactDiff.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace compare {

namespace {

// The X11 and Wine facts of ids, geometry and state, and the properties that hold them.
constexpr std::array<std::string_view, 36> kRunToRunKeys{
    "native_id",
    "absolute_x",
    "absolute_y",
    "x",
    "y",
    "width",
    "height",
    "border_width",
    "window_rect",
    "client_rect",
    "map_state",
    "override_redirect",
    "wm_state",
    "visible",
    "enabled",
    "iconic",
    "zoomed",
    "pid",
    "thread_id",
    "instance_handle",
    "window_procedure",
    "x_window",
    "parent",
    "owner",
    "transient_for",
    "child",
    "children",
    "_NET_WM_PID",
    "_NET_WM_USER_TIME",
    "WM_STATE",
    "_NET_WM_STATE",
    "WM_CLIENT_LEADER",
    "_NET_WM_USER_TIME_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_DESKTOP",
    "WM_TRANSIENT_FOR",
};

using Keys = std::vector<std::pair<std::string, std::string>>; // key, values

auto findKey(const Keys& keys, const std::string& key) {
    return std::ranges::find(keys, key, &Keys::value_type::first);
}

std::string valueText(const win16::Fact& fact) {
    // A fact without a value still gets a text, so going from a value to none shows up as a
    // change.
    return fact.hasValue() ? fact.value : "(" + fact.missing + ")";
}

// The facts of one window by key, in the order of each key's first fact; facts of one key
// (the children of a window) joined in their order.
Keys byKey(const win16::RecordedFacts& recorded, bool all) {
    Keys keys;
    for (const win16::Fact& fact : recorded.facts) {
        if (!all && changesFromRunToRun(fact)) {
            continue;
        }
        // Not findKey, which takes a const list and so cannot return an entry to append to.
        const auto found = std::ranges::find(keys, fact.key, &Keys::value_type::first);
        if (found == keys.end()) {
            keys.emplace_back(fact.key, valueText(fact));
        } else {
            // Values "1" and "2" under one key become "1; 2"; the same values in another order
            // count as a difference.
            found->second += "; " + valueText(fact);
        }
    }
    return keys;
}

} // namespace

bool changesFromRunToRun(const win16::Fact& fact) {
    // A fact with a link counts whatever its key is.
    return !fact.link.empty() || std::ranges::find(kRunToRunKeys, fact.key) != kRunToRunKeys.end();
}

void addFactChanges(std::vector<FieldChange>& fields, const win16::RecordedFacts* before,
                    const win16::RecordedFacts* after, bool all) {
    if (before == nullptr && after == nullptr) {
        return;
    }
    static const std::string kNotRecorded = "(not recorded)";
    const Keys olds = before != nullptr ? byKey(*before, all) : Keys{};
    const Keys news = after != nullptr ? byKey(*after, all) : Keys{};
    const auto valueIn = [](const Keys& keys, const std::string& key, bool recorded) {
        const auto found = findKey(keys, key);
        return found != keys.end() ? found->second : recorded ? "(none)" : kNotRecorded;
    };
    // This pass finds changed and added keys, the next one only keys gone from the newer record,
    // so no key is reported twice.
    for (const auto& [key, value] : news) {
        if (std::string old = valueIn(olds, key, before != nullptr); old != value) {
            fields.push_back({"fact." + key, std::move(old), value});
        }
    }
    for (const auto& [key, value] : olds) {
        if (findKey(news, key) == news.end()) {
            // The key is known to be absent from news, so valueIn gives "(none)", or "(not
            // recorded)" when there is no newer record.
            fields.push_back({"fact." + key, value, valueIn(news, key, after != nullptr)});
        }
    }
}

} // namespace compare
