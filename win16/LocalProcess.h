#pragma once

// What /proc tells of a process on this machine: the program a live window's client runs
// (an X client, an application on the accessibility bus).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win16 {

// When the process started (clock ticks since boot): a later process given the same number
// starts later. Empty when there is no such process.
std::optional<std::uint64_t> processStartTime(std::uint32_t pid);

// The path of the process's program file; where that cannot be read (another user's process),
// its command line, the arguments joined by spaces; empty when neither can be read.
std::string processFileName(std::uint32_t pid);

// The path of the process's program file alone; empty when it cannot be read.
std::string processExecutable(std::uint32_t pid);

// The arguments the process was started with; empty when they cannot be read.
std::vector<std::string> processArguments(std::uint32_t pid);

} // namespace win16
