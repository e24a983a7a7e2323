/*
 * Turns the argument list into one CommandLine value and supplies the help text. parseCommandLine
 * walks the arguments once from left to right, and the two option helpers each try to claim the
 * current one, reporting trouble through a shared problem string. Which options go together is
 * checked only after the walk, so their order does not matter there. The first problem found is
 * the one reported, and the action is chosen last.
 */
#include "shell/CommandLine.h"

#include <string_view>

namespace shell {

namespace {

CommandLine failure(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = std::move(message);
    return result;
}

CommandLine just(CommandLine::Action action) {
    CommandLine result;
    result.action = action;
    return result;
}

// An option that takes a FILE, as "--name FILE" or "--name=FILE". Returns false when the
// argument is not this option; otherwise sets `file`, or `problem` when it cannot.
bool fileOption(std::string_view name, const std::vector<std::string>& arguments, std::size_t& i,
                std::string& file, bool& given, std::string& problem) {
    const std::string& argument = arguments[i];
    // The length test keeps the index in range. The character after the name tells a value from a
    // longer word: "--recorder" has 'e' there, not '=', so it is not claimed as "--record".
    const bool inlineValue = argument.size() > name.size() && argument[name.size()] == '=';
    if (!argument.starts_with(name) || (argument.size() != name.size() && !inlineValue)) {
        return false;
    }
    // The argument is still claimed, but its FILE is not consumed; the caller interprets nothing
    // more once a problem is set, so that FILE raises no second message.
    if (given) {
        problem = std::string(name) + " given twice";
        return true;
    }
    given = true;
    if (inlineValue) {
        file = argument.substr(name.size() + 1);
    } else if (i + 1 < arguments.size()) {
        // Moves the caller's loop index as well, so that the FILE is not read again as an argument
        // of its own.
        file = arguments[++i];
    }
    // Catches "--record=", a "--record" that ends the command line and an empty argument after it:
    // in all three the file is still empty.
    if (file.empty()) {
        problem = std::string(name) + " needs a FILE";
    }
    return true;
}

// "--x11" (the display DISPLAY names) or "--x11=NAME". Returns false when the argument is
// not this option; otherwise sets `display`, or `problem` when it cannot.
bool displayOption(const std::string& argument, std::optional<std::string>& display,
                   std::string& problem) {
    constexpr std::string_view name = "--x11";
    if (argument != name && !argument.starts_with("--x11=")) {
        return false;
    }
    // An optional that holds an empty string counts as given, so a plain "--x11" repeated is
    // caught too.
    if (display) {
        problem = "--x11 given twice";
    } else if (argument == "--x11=") {
        problem = "--x11= needs a display NAME";
    } else {
        // The name is 5 characters long, so "--x11=:1" is cut from position 6 and gives ":1"; a
        // plain "--x11" gives the empty string, which is not the same as unset.
        display = argument.size() > name.size() ? argument.substr(name.size() + 1) : std::string();
    }
    return true;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    // These flags, not the file names, record what was seen, for the duplicate checks in the loop
    // and the combination checks after it.
    bool list = false;
    bool snapshotGiven = false;
    bool recordGiven = false;
    bool diff = false;
    std::string problem;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            return just(CommandLine::Action::Help);
        }
        // Between help and version the one met first wins: "-v -h" gives the version.
        if (argument == "--version" || argument == "-v") {
            return just(CommandLine::Action::Version);
        }
        if (!problem.empty()) {
            continue; // still look for --help or --version behind it
        }
        if (argument == "--list") {
            list = true;
        } else if (argument == "--wine") {
            result.wine = true;
        } else if (argument == "--json") {
            result.json = true;
        } else if (argument == "--diff") {
            // Both files must follow as separate arguments. With "--diff a b" alone, i is 0 and 2
            // < 3 holds; with "--diff a" it is 2 < 2 and fails. A name starting with a dash is
            // refused, so "--diff a --json" is reported as short of a file instead of comparing
            // with one called "--json".
            if (diff) {
                problem = "--diff given twice";
            } else if (i + 2 < arguments.size() && !arguments[i + 1].starts_with("-") &&
                       !arguments[i + 2].starts_with("-")) {
                // OLD is taken before NEW, and i is left on NEW for the loop to step past.
                result.diffOld = arguments[++i];
                result.diffNew = arguments[++i];
            } else {
                problem = "--diff needs two FILEs, OLD and NEW";
            }
            diff = true;
        } else if (fileOption("--snapshot", arguments, i, result.snapshotFile, snapshotGiven,
                              problem) ||
                   fileOption("--record", arguments, i, result.recordFile, recordGiven, problem) ||
                   displayOption(argument, result.x11Display, problem)) {
            // The first helper that claims the argument ends the chain, also when it set a
            // problem, so its message is not replaced by "unknown option".
            continue;
        } else if (argument.starts_with("-")) {
            // A lone "-" ends here as well, while an empty argument falls through to the branch
            // below.
            problem = "unknown option '" + argument + "'";
        } else {
            problem = "unexpected argument '" + argument + "'";
        }
    }
    if (problem.empty() && list && recordGiven) {
        problem = "--list and --record cannot be used together";
    }
    // Each condition counts as 0 or 1: "--x11 --wine" adds up to 0 + 1 + 1 = 2 and is refused.
    // has_value() makes "--x11" count even without a NAME.
    if (problem.empty() && snapshotGiven + result.x11Display.has_value() + result.wine > 1) {
        problem = "--snapshot, --x11 and --wine each name a desktop: give one";
    }
    if (problem.empty() && diff &&
        (list || recordGiven || snapshotGiven || result.x11Display || result.wine)) {
        problem = "--diff compares two files and cannot be used with --list, --record, "
                  "--snapshot, --x11 or --wine";
    }
    if (problem.empty() && result.json && !diff) {
        problem = "--json only goes with --diff";
    }
    if (!problem.empty()) {
        // Builds a fresh result, so nothing filled in before the problem reaches the caller.
        return failure(problem);
    }
    // The checks above let at most one of diff, record and list through, so the order of these
    // tests decides nothing.
    if (diff) {
        result.action = CommandLine::Action::Diff;
    } else if (recordGiven) {
        result.action = CommandLine::Action::Record;
    } else {
        result.action = list ? CommandLine::Action::List : CommandLine::Action::Run;
    }
    return result;
}

// Written by hand beside the parser: a new option or a changed rule needs an edit here too. Status
// 2 for a display that cannot be opened is the one DisplayGuard exits with.
std::string usageText() {
    return "Usage: quarrow [--snapshot FILE | --x11[=NAME] | --wine] [--list | --record FILE]\n"
           "       quarrow --diff OLD NEW [--json]\n"
           "\n"
           "Shows the windows of a desktop as a tree, and what their window classes hold.\n"
           "With no option the main window opens on the desktop built into the program.\n"
           "\n"
           "Options:\n"
           "  --snapshot FILE  open the desktop described by the snapshot FILE instead\n"
           "  --x11[=NAME]     inspect the live windows of the X display NAME (by default\n"
           "                   the one DISPLAY names) instead\n"
           "  --wine           inspect the real windows of the Wine desktop (WINEPREFIX)\n"
           "                   through quarrow-agent.exe, which runs under Wine (WINE)\n"
           "  --list           print the window tree on standard output and open no window:\n"
           "                   every top-level window with its child windows below it, one\n"
           "                   per line, indented two spaces per level, as the entry text,\n"
           "                   a tab and the window handle in decimal (UTF-8)\n"
           "  --record FILE    write the desktop as a snapshot FILE and open no window: every\n"
           "                   window, class, extra byte, module and icon the window system\n"
           "                   shows; FILE is replaced whole or not at all, and never when\n"
           "                   it is the snapshot being read\n"
           "  --diff OLD NEW   compare two snapshot files and print the windows added,\n"
           "                   removed, changed and moved, and the classes that differ;\n"
           "                   windows are matched by their place in the tree and their\n"
           "                   class, never by handle\n"
           "  --json           with --diff: print one JSON document instead\n"
           "  -h, --help       print this help and exit\n"
           "  -v, --version    print the version and exit\n"
           "\n"
           "Exit status: 0 on success; 1 when --list cannot write standard output or a live\n"
           "desktop goes away while it is read; 2 for a bad command line, a snapshot that\n"
           "cannot be read, a display that cannot be opened, a recording that cannot be\n"
           "written or a Windows agent that cannot be started.\n"
           "--diff: 0 when the files are equal, 1 when they differ, 2 for a file that cannot\n"
           "be read.\n"
           "\n"
           "The snapshot format, the keys of each window and more: man quarrow\n";
}

} // namespace shell
