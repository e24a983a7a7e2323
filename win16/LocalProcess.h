#pragma once

// What /proc tells of a process on this machine: the program a live window's client runs
// (an X client, an application on the accessibility bus).

#include "win16/HandleTable.h"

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

// The modules of a live desktop: a handle for each process of this machine (its number and
// start time), kept for the life of the table, so that a later process given the same
// number is another module.
class ProcessModules {
public:
    using WORD = std::uint16_t;

    // The process's module, its start time read now; 0 for no process, one that has gone
    // or a full table.
    WORD moduleOf(std::uint32_t pid);
    // The same, with the start time read before.
    WORD moduleOf(std::uint32_t pid, std::optional<std::uint64_t> started);
    // The program file of a module's process; empty for a handle that names no module and a
    // process that has gone.
    std::string fileName(WORD module) const;

private:
    static constexpr int kPidBits = 22; // the kernel's largest process number is 2^22
    HandleTable<std::uint64_t> handles_;
};

} // namespace win16
