#pragma once

// Mutations of a JSON document that keep it JSON, for the snapshot fuzzer: a value becomes
// one of the numbers or texts a snapshot reader must weigh (bounds, case, hex lengths), an
// element is copied, moved or dropped, a key is dropped or added. Byte-level mutations
// alone seldom keep a snapshot readable, so most of their inputs never reach the desktop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzing {

// The mutated document; nothing when the bytes are not JSON within the reader's depth.
std::optional<std::string> mutateJson(std::string_view bytes, std::uint32_t seed);

} // namespace fuzzing
