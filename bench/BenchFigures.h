#pragma once

// Figures a benchmark's child process reads about itself.

#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or -1.
inline long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

} // namespace bench
