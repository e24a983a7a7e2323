#pragma once

// A window's native facts (win16/NativeFacts.h) as text for scripts and readers: one
// "Label: value" line a fact, as xwininfo prints its facts, or a JSON object.

#include "win16/NativeFacts.h"

#include <string>
#include <string_view>

namespace winlist {

// Every fact in the record's order, as "Label: value"; a fact without a value gives its
// reason in parentheses ("Transient for: (not set)"). Labels and values are escaped as the
// listing escapes entry texts.
void appendFactLines(std::string& out, const win16::NativeFacts& facts);

// One JSON object: "native_id", "status" ("available", "not_available" or "gone"),
// "reason" (when not available), "recorded", and "facts", an array of objects with
// "group", "key", "label", then "value" (and "number" where the value is one, "link"
// where it names a window) or "missing", the reason.
void appendFactsJson(std::string& out, const win16::NativeFacts& facts);

// A UTF-8 text as a JSON string, quotes included: control characters as \u escapes, every
// byte of no valid UTF-8 sequence as U+FFFD.
void appendJsonString(std::string& out, std::string_view utf8);

// The facts of the window a native id names (as `quarrow --id ID` prints them), appended
// to `out`. Returns false with `problem` set when there is nothing to print: the desktop has
// no native ids, no window has the id, or the window has gone.
bool appendWindowFacts(std::string& out, std::string_view id, bool json, std::string& problem);

} // namespace winlist
