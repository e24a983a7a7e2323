#pragma once

// The program's command line. No argument opens the built-in desktop in the main window;
// the options choose another desktop or ask for text on standard output instead.
//
// Conventions, alike for every option: a value an option needs follows it as the next word
// or after '=' ("--snapshot d.json", "--snapshot=d.json"); a value that begins with '-' is
// given after '='. --x11's display NAME may be left out: the next word is its NAME only
// when it has a colon, as every X display name has (":1", "host:0.1"). "--" ends the
// options: the words after it are operands (the two FILEs of --diff). Qt's own options
// (-platform, -style, -geometry, -display, -session...) are read as Qt reads them and handed
// on to Qt; -display NAME is also the display --x11 inspects when it names none.

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CommandLine {
    enum class Action { Run, List, Facts, Record, Diff, Watch, Help, Version, Error };

    Action action = Action::Run;
    std::string snapshotFile; // empty: the built-in desktop
    std::string recordFile;   // for Action::Record: the snapshot file to write
    std::string diffOld;      // for Action::Diff: the two snapshot files compared
    std::string diffNew;
    std::string nativeId;  // for Action::Facts: the window, as its own system names it
    bool json = false;     // for Diff, List and Facts: one JSON document instead of lines
    bool tree = false;     // for Action::List: the real nesting, two spaces more a level
    bool allFacts = false; // for Action::Diff: the facts that change from run to run too
    std::string error;     // for Action::Error: what was wrong, in one line
    // Set: the live windows of an X display; empty: the one DISPLAY names.
    std::optional<std::string> x11Display;
    bool wine = false; // the real windows of Wine's desktop, through the agent
    // For Action::Watch: the native id of the window watched, or "root" for the desktop.
    std::string watchTarget;
    bool atspi = false; // the accessibility tree of the applications on the AT-SPI bus
    // Qt's own options with their values, in their order, for QApplication to read.
    std::vector<std::string> qtArguments;
};

// Reads the arguments after the program name. --help and --version win over everything
// else before "--"; an unknown option, a missing value, an option given twice, two
// desktops, two of --list, --id and --record, --diff with another action or a desktop,
// --json without --diff, --list or --id, --tree without --list, --all without --diff, or
// an operand no option takes is an error.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string usageText();

// The text of --version: the version, the copyright and the licence, as GNU tools print them.
std::string versionText();

} // namespace shell
