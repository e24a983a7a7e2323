#include "shell/CommandLine.h"

#include <string_view>

namespace shell {

namespace {

constexpr std::string_view kSnapshotOption = "--snapshot";

CommandLine failure(std::string message) {
    return {CommandLine::Action::Error, {}, std::move(message)};
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool list = false;
    bool snapshotGiven = false;
    std::string problem;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            return {CommandLine::Action::Help, {}, {}};
        }
        if (argument == "--version" || argument == "-v") {
            return {CommandLine::Action::Version, {}, {}};
        }
        if (!problem.empty()) {
            continue; // still look for --help or --version behind it
        }
        if (argument == "--list") {
            list = true;
        } else if (argument == kSnapshotOption || argument.starts_with("--snapshot=")) {
            const bool inlineValue = argument.size() > kSnapshotOption.size();
            if (snapshotGiven) {
                problem = "--snapshot given twice";
            } else if (inlineValue) {
                result.snapshotFile = argument.substr(kSnapshotOption.size() + 1);
            } else if (i + 1 < arguments.size()) {
                result.snapshotFile = arguments[++i];
            }
            snapshotGiven = true;
            if (problem.empty() && result.snapshotFile.empty()) {
                problem = "--snapshot needs a FILE";
            }
        } else if (argument.starts_with("-")) {
            problem = "unknown option '" + argument + "'";
        } else {
            problem = "unexpected argument '" + argument + "'";
        }
    }
    if (!problem.empty()) {
        return failure(problem);
    }
    result.action = list ? CommandLine::Action::List : CommandLine::Action::Run;
    return result;
}

std::string usageText() {
    return "Usage: quarrow [--snapshot FILE] [--list]\n"
           "\n"
           "Shows the windows of a desktop as a tree, and what their window classes hold.\n"
           "With no option the main window opens on the desktop built into the program.\n"
           "\n"
           "Options:\n"
           "  --snapshot FILE  open the desktop described by the snapshot FILE instead\n"
           "  --list           print the window tree on standard output and open no window:\n"
           "                   every top-level window with its child windows below it, one\n"
           "                   per line, indented two spaces per level, as the entry text,\n"
           "                   a tab and the window handle in decimal (UTF-8)\n"
           "  -h, --help       print this help and exit\n"
           "  -v, --version    print the version and exit\n"
           "\n"
           "Exit status: 0 on success, 1 when a listed entry could not be opened, 2 for a bad\n"
           "command line or a snapshot that cannot be read.\n"
           "\n"
           "The snapshot format, the keys of each window and more: man quarrow\n";
}

} // namespace shell
