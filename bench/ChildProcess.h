#pragma once

// Runs a program in a child process until it writes its first line on standard output (or a
// minute has gone by), or to its end, for the benchmarks that measure a whole program
// (start-up, memory, the listing).

#include <string>
#include <vector>

namespace bench {

struct FirstLine {
    std::string text;   // without the newline
    double seconds = 0; // from just before the child was started to the line read
};

// `arguments` begins with the program's path; `environment` holds NAME=VALUE entries added
// to this process's own. Waits for the child to end after its line. Raises
// std::runtime_error when the child cannot start or ends without writing a line.
FirstLine runUntilFirstLine(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment = {});

// Runs a program to its end with its standard output going to `outputFile`, and returns the
// seconds from just before it was started to its end. Raises std::runtime_error when it
// cannot start or does not end with `status` (a comparison that found differences ends
// with 1).
double runToEnd(const std::vector<std::string>& arguments, const std::string& outputFile,
                const std::vector<std::string>& environment = {}, int status = 0);

} // namespace bench
