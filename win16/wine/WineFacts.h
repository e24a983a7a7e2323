#pragma once

// The native facts record (win16/NativeFacts.h) of a window that the agent describes.

#include "agent/protocol/Protocol.h"
#include "win16/NativeFacts.h"

#include <cstdint>
#include <string>

namespace win16 {

// A Windows handle as window spies spell it: "0x0001004A", at least eight hex digits.
std::string spelledHandle(std::uint64_t handle);

NativeFacts nativeFactsOf(const agent::WindowFacts& facts);

} // namespace win16
