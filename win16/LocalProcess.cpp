/*
 * Reads /proc and turns what it finds into module handles and back. A process is identified by its
 * start time together with its number, packed into one 64-bit key. moduleOf gets that key's handle
 * from the table; fileName takes the key apart again and checks the start time anew before it
 * reads the program's name. What cannot be read comes back as an empty value or handle 0.
 */
#include "win16/LocalProcess.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace win16 {

namespace {

std::string procPath(std::uint32_t pid, const char* entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Reads to the end of the stream and asks for no size, since /proc reports 0 for such files. A
// file that opens but holds nothing gives an empty string, not nullopt.
std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::optional<std::uint64_t> processStartTime(std::uint32_t pid) {
    if (pid == 0) {
        return std::nullopt;
    }
    const auto stat = readWhole(procPath(pid, "stat"));
    if (!stat) {
        return std::nullopt;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields
    // are counted from the last ')'; the start time is field 22, the 20th after it.
    const std::size_t nameEnd = stat->rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(nameEnd + 1));
    std::string field;
    // Each pass overwrites `field`: the first reads the state (field 3), the twentieth leaves
    // field 22 in it.
    for (int i = 0; i < 20; ++i) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
    }
    std::uint64_t start = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), start);
    if (error != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return start;
}

std::string processExecutable(std::uint32_t pid) {
    if (pid == 0) {
        return {};
    }
    std::error_code error;
    const auto program = std::filesystem::read_symlink(procPath(pid, "exe"), error);
    return error ? std::string() : program.string();
}

std::vector<std::string> processArguments(std::uint32_t pid) {
    std::vector<std::string> arguments;
    if (pid == 0) {
        return arguments;
    }
    const std::string command = readWhole(procPath(pid, "cmdline")).value_or(std::string());
    std::size_t start = 0;
    while (start < command.size()) {
        // Each argument ends in a NUL: "ls\0-l\0" is cut at 2 and 5, and `start` reaches 6, the
        // size. The min covers a last argument without its NUL, where find gives npos.
        const std::size_t end = std::min(command.find('\0', start), command.size());
        arguments.push_back(command.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::string processFileName(std::uint32_t pid) {
    if (std::string program = processExecutable(pid); !program.empty()) {
        return program;
    }
    std::string command;
    for (const std::string& argument : processArguments(pid)) {
        command += (command.empty() ? "" : " ") + argument;
    }
    return command;
}

ProcessModules::WORD ProcessModules::moduleOf(std::uint32_t pid) {
    return moduleOf(pid, processStartTime(pid));
}

ProcessModules::WORD ProcessModules::moduleOf(std::uint32_t pid,
                                              std::optional<std::uint64_t> started) {
    // A larger number would run into the start time's bits, and two processes could share a key.
    if (pid == 0 || pid >= (1U << kPidBits) || !started) {
        return 0;
    }
    // Process 5 started at tick 3 has the key 3 * 4194304 + 5 = 12582917.
    return handles_.handleFor((*started << kPidBits) | pid).value_or(0);
}

std::string ProcessModules::fileName(WORD module) const {
    const auto key = handles_.idOf(module);
    if (!key) {
        return {};
    }
    const auto pid = static_cast<std::uint32_t>(*key & ((1U << kPidBits) - 1));
    // An empty start time differs from every number, so this also catches a process that no longer
    // exists.
    if (processStartTime(pid) != (*key >> kPidBits)) {
        return {}; // gone; a later process given the same number is another module
    }
    return processFileName(pid);
}

} // namespace win16
