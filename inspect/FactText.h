#pragma once

// The native facts of a window (win16/NativeFacts.h) as a reader sees them: the names of
// their groups, each fact's value or why it has none, and the whole record as lines of
// text, as the Properties window shows it and copies it.

#include "win16/NativeFacts.h"
#include "win16/WindowSystem.h"

#include <array>
#include <string>
#include <string_view>

namespace inspect {

// Every group, in the order a Properties window shows them.
inline constexpr std::array kFactGroups{
    win16::FactGroup::General, win16::FactGroup::Styles,  win16::FactGroup::Links,
    win16::FactGroup::Class,   win16::FactGroup::Process, win16::FactGroup::Properties,
};

// "General", "Styles", "Links", "Class", "Process", "All properties".
std::string_view factGroupName(win16::FactGroup group);

// The value, or why there is none in parentheses: "(not set)".
std::string factValueText(const win16::Fact& fact);

// What the record says of itself, in a sentence: where the facts come from, or why there
// are none ("The window has gone.").
std::string factsStatusText(const win16::NativeFacts& facts);

// The whole record: a line with the native id, the status line, then each group that has
// facts under its name, one "Label: value" line a fact, each line ending in a newline.
std::string factsText(const win16::NativeFacts& facts);

// Empty when the desktop has native facts (win16::hasNativeFacts); otherwise why it has
// none ("not available on this desktop").
std::string whyNoNativeFacts(const win16::WindowSystem& desktop);

} // namespace inspect
