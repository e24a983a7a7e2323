#pragma once

// The program's command line. No argument opens the built-in desktop in the main window;
// the options choose another desktop or ask for text on standard output instead.

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CommandLine {
    enum class Action { Run, List, Record, Diff, Help, Version, Error };

    Action action = Action::Run;
    std::string snapshotFile; // empty: the built-in desktop
    std::string recordFile;   // for Action::Record: the snapshot file to write
    std::string diffOld;      // for Action::Diff: the two snapshot files compared
    std::string diffNew;
    bool json = false; // for Action::Diff: one JSON document instead of lines
    std::string error; // for Action::Error: what was wrong, in one line
    // Set: the live windows of an X display; empty: the one DISPLAY names.
    std::optional<std::string> x11Display;
    bool wine = false; // the real windows of Wine's desktop, through the agent
};

// Reads the arguments after the program name. --help and --version win over everything
// else; an unknown option, a missing FILE or display NAME, an option given twice, two
// desktops, --list with --record, --diff with another action or a desktop, --json without
// --diff, or a stray argument is an error.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string usageText();

} // namespace shell
