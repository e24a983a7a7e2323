#pragma once

// The native facts of a window (win16/NativeFacts.h) as a reader sees them: what the
// record says of itself, and the whole record as lines of text, as the Properties window
// shows it and copies it.

#include "win16/NativeFacts.h"
#include "win16/WindowSystem.h"

#include <string>

namespace inspect {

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
