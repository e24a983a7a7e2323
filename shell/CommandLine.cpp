#include "shell/CommandLine.h"

#include "quarrow_version.h"
#include "win16/EscapedText.h"

#include <array>
#include <string_view>

namespace shell {

namespace {

// What the words read so far ask for.
struct Reading {
    CommandLine result;
    CommandLine::Action asked = CommandLine::Action::Run; // Help or Version: answered alone
    bool list = false;
    bool record = false;
    bool id = false;
    bool snapshot = false;
    bool diff = false;
    bool watch = false;
    std::optional<std::string> qtDisplay; // Qt's -display NAME
    std::vector<std::string> operands;
    std::string problem;
};

// How an option takes its value.
enum class Takes {
    Nothing,
    Value,        // the next word (not one that begins with '-') or after '='
    Word,         // the next word whatever it is, or after '=', as Qt reads its own options
    DisplayMaybe, // after '=', or the next word when it has a colon; else none
};

struct Option {
    std::string_view name;
    std::string_view alias; // a second spelling, or empty
    Takes takes;
    std::string_view valueName; // as messages name the value: "--snapshot needs a FILE"
    void (*apply)(Reading&, const Option&, std::string value);
    std::string_view hint = {}; // set: a spelling refused, and what to type instead
};

void ask(Reading& reading, CommandLine::Action action) {
    if (reading.asked == CommandLine::Action::Run) {
        reading.asked = action;
    }
}

void askHelp(Reading& reading, const Option&, std::string) {
    ask(reading, CommandLine::Action::Help);
}

void askVersion(Reading& reading, const Option&, std::string) {
    ask(reading, CommandLine::Action::Version);
}

// Qt's own options go to QApplication as two words, as Qt reads them. -display is also the
// display --x11 inspects when it names none, as -display means to every X client.
void handOnToQt(Reading& reading, const Option& option, std::string value) {
    if (option.name == "-display") {
        reading.qtDisplay = value;
    }
    reading.result.qtArguments.emplace_back(option.name);
    if (option.takes != Takes::Nothing) {
        reading.result.qtArguments.push_back(std::move(value));
    }
}

// Every option, in the order --help tells them. To add one, add its row here, a line to
// usageText() and a row to the tests' table.
constexpr auto kOptions = std::to_array<Option>({
    {"--snapshot", "", Takes::Value, "FILE",
     [](Reading& r, const Option&, std::string value) {
         r.snapshot = true;
         r.result.snapshotFile = std::move(value);
     }},
    {"--x11", "", Takes::DisplayMaybe, "display NAME",
     [](Reading& r, const Option&, std::string value) { r.result.x11Display = std::move(value); }},
    {"--wine", "", Takes::Nothing, "",
     [](Reading& r, const Option&, std::string) { r.result.wine = true; }},
    {"--atspi", "", Takes::Nothing, "",
     [](Reading& r, const Option&, std::string) { r.result.atspi = true; }},
    {"--list", "", Takes::Nothing, "",
     [](Reading& r, const Option&, std::string) { r.list = true; }},
    {"--tree", "-tree", Takes::Nothing, "",
     [](Reading& r, const Option&, std::string) { r.result.tree = true; }},
    {"--record", "", Takes::Value, "FILE",
     [](Reading& r, const Option&, std::string value) {
         r.record = true;
         r.result.recordFile = std::move(value);
     }},
    {"--id", "-id", Takes::Value, "window ID",
     [](Reading& r, const Option&, std::string value) {
         r.id = true;
         r.result.nativeId = std::move(value);
     }},
    {"--diff", "", Takes::Nothing, "",
     [](Reading& r, const Option&, std::string) { r.diff = true; }},
    {"--watch", "", Takes::Value, "window ID or root",
     [](Reading& r, const Option&, std::string value) {
         r.watch = true;
         r.result.watchTarget = std::move(value);
     }},
    {"--json", "", Takes::Nothing, "",
     [](Reading& r, const Option&, std::string) { r.result.json = true; }},
    {"--all", "", Takes::Nothing, "",
     [](Reading& r, const Option&, std::string) { r.result.allFacts = true; }},
    {"--help", "-h", Takes::Nothing, "", askHelp},
    {"--version", "-v", Takes::Nothing, "", askVersion},

    // Qt's, read by QApplication (also spelt with two dashes, as Qt allows).
    {"-platform", "", Takes::Word, "NAME", handOnToQt},
    {"-platformpluginpath", "", Takes::Word, "PATH", handOnToQt},
    {"-platformtheme", "", Takes::Word, "NAME", handOnToQt},
    {"-plugin", "", Takes::Word, "NAME", handOnToQt},
    {"-style", "", Takes::Word, "STYLE", handOnToQt},
    {"-stylesheet", "", Takes::Word, "FILE", handOnToQt},
    {"-geometry", "", Takes::Word, "GEOMETRY", handOnToQt},
    {"-qwindowgeometry", "", Takes::Word, "GEOMETRY", handOnToQt},
    {"-title", "", Takes::Word, "TITLE", handOnToQt},
    {"-qwindowtitle", "", Takes::Word, "TITLE", handOnToQt},
    {"-icon", "", Takes::Word, "FILE", handOnToQt},
    {"-qwindowicon", "", Takes::Word, "FILE", handOnToQt},
    {"-name", "", Takes::Word, "NAME", handOnToQt},
    {"-session", "", Takes::Word, "ID", handOnToQt},
    {"-reverse", "", Takes::Nothing, "", handOnToQt},
    {"-widgetcount", "", Takes::Nothing, "", handOnToQt},
    {"-sync", "", Takes::Nothing, "", handOnToQt},
    {"-display", "", Takes::Word, "NAME", handOnToQt},

    // The X.org tools' spellings that mean something else here, or nothing yet, refused
    // with what to type instead. Once Quarrow has the option, the spelling becomes the
    // alias of its row.
    {"-root", "", Takes::Nothing, "", nullptr, "quarrow --x11 --list lists from the root window"},
});

bool isQtOption(const Option& option) {
    return option.apply == handOnToQt;
}

// The row of an option's name (the word up to any '='), or null.
const Option* optionNamed(std::string_view name) {
    for (const Option& option : kOptions) {
        if (name == option.name || (!option.alias.empty() && name == option.alias)) {
            return &option;
        }
    }
    if (name.starts_with("--")) {
        const Option* single = optionNamed(name.substr(1));
        if (single != nullptr && isQtOption(*single)) {
            return single;
        }
    }
    return nullptr;
}

// A word of the command line as a message repeats it.
std::string quoted(std::string_view word) {
    std::string text = "'";
    return text.append(win16::messageText(word)).append("'");
}

bool hasColon(const std::string& word) {
    return word.find(':') != std::string::npos;
}

// The value of an option: after '=' in its word, else maybe the next word (`i` then moves
// on to it). Sets the problem when a value is needed and there is none.
std::optional<std::string> valueOf(const Option& option, const std::optional<std::string>& inlined,
                                   const std::vector<std::string>& words, std::size_t& i,
                                   std::string& problem) {
    const std::string name(option.name);
    if (inlined) {
        if (option.takes == Takes::Nothing) {
            problem = name + " takes no value";
        } else if (inlined->empty()) {
            problem = name + "= needs a " + std::string(option.valueName);
        }
        return inlined;
    }
    const bool next = i + 1 < words.size();
    switch (option.takes) {
    case Takes::Nothing:
        return std::string();
    case Takes::Word:
        if (next) {
            return words[++i];
        }
        break;
    case Takes::Value:
        if (next && !words[i + 1].starts_with("-")) {
            return words[++i];
        }
        break;
    case Takes::DisplayMaybe:
        if (next && !words[i + 1].starts_with("-") && hasColon(words[i + 1])) {
            return words[++i];
        }
        return std::string();
    }
    problem = name + " needs a " + std::string(option.valueName);
    return std::nullopt;
}

// Reads the words in order into `reading`; once something is wrong, it only looks on for
// --help and --version.
void readWords(const std::vector<std::string>& words, Reading& reading) {
    std::array<bool, kOptions.size()> given{};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || word == "-" || !word.starts_with("-")) {
            reading.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        const Option* option = optionNamed(std::string_view(word).substr(0, equals));
        if (!reading.problem.empty()) {
            if (option != nullptr && (option->apply == askHelp || option->apply == askVersion) &&
                equals == std::string::npos) {
                option->apply(reading, *option, {});
            }
            continue;
        }
        if (option == nullptr) {
            reading.problem = "unknown option " + quoted(word);
            continue;
        }
        if (!option->hint.empty()) {
            reading.problem =
                std::string(option->name) + " is xwininfo's spelling: " + std::string(option->hint);
            continue;
        }
        bool& seen = given[static_cast<std::size_t>(option - kOptions.data())];
        if (seen && !isQtOption(*option)) {
            reading.problem = std::string(option->name) + " given twice";
            continue;
        }
        seen = true;
        std::optional<std::string> inlined;
        if (equals != std::string::npos) {
            inlined = word.substr(equals + 1);
        }
        std::optional<std::string> value = valueOf(*option, inlined, words, i, reading.problem);
        if (reading.problem.empty()) {
            option->apply(reading, *option, std::move(*value));
        }
    }
}

// What the options read ask for together, or the problem with them.
std::string problemOf(const Reading& reading) {
    const CommandLine& result = reading.result;
    if (reading.diff && reading.operands.size() != 2) {
        return "--diff needs two FILEs, OLD and NEW";
    }
    if (!reading.diff && !reading.operands.empty()) {
        std::string problem = "unexpected argument " + quoted(reading.operands.front());
        if (result.x11Display && result.x11Display->empty()) {
            problem += " (an X display NAME has a colon: --x11 :1, --x11=host:0)";
        }
        return problem;
    }
    if (reading.list + reading.record + reading.id > 1) {
        return "--list, --id and --record each say what to print: give one";
    }
    if (reading.snapshot + result.x11Display.has_value() + result.wine + result.atspi > 1) {
        return "--snapshot, --x11, --wine and --atspi each name a desktop: give one";
    }
    if (reading.diff && (reading.list || reading.record || reading.id || reading.snapshot ||
                         result.x11Display || result.wine || result.atspi)) {
        return "--diff compares two files and cannot be used with --list, --id, --record, "
               "--snapshot, --x11, --wine or --atspi";
    }
    if (reading.watch && (reading.list || reading.record || reading.diff)) {
        return "--watch cannot be used with --list, --record or --diff";
    }
    if (reading.watch && !result.x11Display && !result.wine) {
        return "--watch needs a live desktop: --x11 or --wine";
    }
    if (result.json && !reading.diff && !reading.watch && !reading.list && !reading.id) {
        return "--json only goes with --diff, --watch, --list or --id";
    }
    if (result.tree && !reading.list) {
        return "--tree only goes with --list";
    }
    if (result.allFacts && !reading.diff) {
        return "--all only goes with --diff";
    }
    return {};
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    Reading reading;
    readWords(arguments, reading);
    if (reading.asked != CommandLine::Action::Run) {
        CommandLine answer;
        answer.action = reading.asked;
        return answer;
    }
    if (reading.problem.empty()) {
        reading.problem = problemOf(reading);
    }
    if (!reading.problem.empty()) {
        CommandLine failure;
        failure.action = CommandLine::Action::Error;
        failure.error = std::move(reading.problem);
        return failure;
    }
    CommandLine result = std::move(reading.result);
    if (result.x11Display && result.x11Display->empty() && reading.qtDisplay) {
        result.x11Display = reading.qtDisplay;
    }
    if (reading.diff) {
        result.action = CommandLine::Action::Diff;
        result.diffOld = std::move(reading.operands[0]);
        result.diffNew = std::move(reading.operands[1]);
    } else if (reading.watch) {
        result.action = CommandLine::Action::Watch;
    } else if (reading.record) {
        result.action = CommandLine::Action::Record;
    } else if (reading.id) {
        result.action = CommandLine::Action::Facts;
    } else {
        result.action = reading.list ? CommandLine::Action::List : CommandLine::Action::Run;
    }
    return result;
}

std::string usageText() {
    return "Usage: quarrow [--snapshot FILE | --x11[=NAME] | --wine | --atspi]\n"
           "               [--list [--tree] [--json] | --record FILE] [QT-OPTION...]\n"
           "       quarrow [--x11[=NAME] | --wine | --atspi] --id ID [--json]\n"
           "       quarrow --diff OLD NEW [--json] [--all]\n"
           "       quarrow {--x11[=NAME] | --wine} --watch ID|root [--json]\n"
           "\n"
           "Shows the windows of a desktop as a tree, and what their window classes hold.\n"
           "With no option the main window opens on the desktop built into the program.\n"
           "\n"
           "Options:\n"
           "  --snapshot FILE  open the desktop described by the snapshot FILE instead\n"
           "  --x11[=NAME]     inspect the live windows of the X display NAME (by default\n"
           "                   the one -display or DISPLAY names) instead; NAME may also\n"
           "                   follow as a word of its own when it has a colon: --x11 :1\n"
           "  --wine           inspect the real windows of the Wine desktop (WINEPREFIX)\n"
           "                   through quarrow-agent.exe, which runs under Wine (WINE)\n"
           "  --atspi          inspect the widgets of the running GTK and Qt programs (on\n"
           "                   X11 or Wayland) through the accessibility bus (AT-SPI)\n"
           "  --list           print the window tree on standard output and open no window:\n"
           "                   every top-level window with its child windows below it, one\n"
           "                   per line, indented two spaces per level, as the entry text\n"
           "                   (with the whole title, which the tree cuts to 127 bytes),\n"
           "                   a tab and the window handle in decimal (UTF-8); on a live\n"
           "                   desktop (or a recording of one) then a tab and the native\n"
           "                   id (X11: the window id; Wine: the full window handle)\n"
           "  --tree           with --list: each window below a top-level one at its own\n"
           "                   depth, two more spaces per level, as xwininfo -tree nests\n"
           "                   them (without it, all of them two spaces in)\n"
           "  --id ID          print the facts of the one window whose native id is ID and\n"
           "                   open no window (on X11 the window id, under Wine the full\n"
           "                   handle, in hex with 0x as --list prints it, or in decimal;\n"
           "                   with --atspi the bus name and object path, as --list prints\n"
           "                   them): a \"Name: value\" line a fact, as xwininfo -id prints\n"
           "                   them (id, title, geometry, state, parent, transient-for,\n"
           "                   children, WM_CLASS, process id, executable, command line),\n"
           "                   then every property as \"NAME(TYPE): value\", decoded as\n"
           "                   xprop decodes it (under Wine: rectangles, states, style\n"
           "                   names, parent, owner, class, process and thread); a fact\n"
           "                   without a value gives the reason in parentheses\n"
           "  --record FILE    write the desktop as a snapshot FILE and open no window:\n"
           "                   every window, class, extra byte, module and icon the window\n"
           "                   system shows; FILE is replaced whole or not at all, and never\n"
           "                   when it is the snapshot being read\n"
           "  --diff OLD NEW   compare two snapshot files and print the windows added,\n"
           "                   removed, changed and moved, and the classes that differ;\n"
           "                   windows are matched by their place in the tree and their\n"
           "                   class, never by handle\n"
           "  --watch ID       print what the window ID does (its native id, as --list\n"
           "                   prints it; root: every window of the desktop) as it happens,\n"
           "                   a line an event, until the window is destroyed or Ctrl+C\n"
           "  --json           with --diff: print one JSON document instead; with --watch:\n"
           "                   one JSON object a line; with --id: the same facts as one\n"
           "                   JSON object; with --list: the tree as one JSON document,\n"
           "                   {\"windows\": [...]}, each window with its text, handle,\n"
           "                   native id, facts and children\n"
           "  --all            with --diff: compare the native facts that change from run\n"
           "                   to run too (ids, geometry, state), which are left out\n"
           "  -h, --help       print this help and exit\n"
           "  -v, --version    print the version and exit\n"
           "\n"
           "A value follows its option as the next word or after '=' (--snapshot=FILE); one\n"
           "that begins with '-' goes after '='. '--' ends the options. Qt's own options\n"
           "(-platform NAME, -style STYLE, -geometry WxH+X+Y, -display NAME, -session ID...)\n"
           "are handed on to Qt.\n"
           "\n"
           "Exit status: 0 on success; 1 when --list cannot write standard output, a live\n"
           "desktop goes away while it is read, or no window has the --id ID; 2 for a bad\n"
           "command line, a snapshot that cannot be read, a display that cannot be opened,\n"
           "a recording that cannot be written, a Windows agent that cannot be started or\n"
           "no accessibility bus.\n"
           "--diff: 0 when the files are equal, 1 when they differ, 2 for a file that cannot\n"
           "be read.\n"
           "\n"
           "The snapshot format, the keys of each window and more: man quarrow\n";
}

std::string versionText() {
    return "quarrow " QUARROW_VERSION "\n" QUARROW_COPYRIGHT "\n"
           "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace shell
