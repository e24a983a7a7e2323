#pragma once

// The native facts record (win16/NativeFacts.h) of a window that the agent describes.

#include "agent/protocol/Protocol.h"
#include "win16/NativeFacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// A Windows handle as window spies spell it: "0x0001004A", at least eight hex digits.
std::string spelledHandle(std::uint64_t handle);
// A handle as a user types it: 0x and hex digits (any case), or decimal.
std::optional<std::uint64_t> parsedHandle(std::string_view text);

NativeFacts nativeFactsOf(const agent::WindowFacts& facts);

} // namespace win16
