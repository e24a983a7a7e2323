#pragma once

// The front of the program, without Qt: what every run shares (the command line, messages on
// standard error, standard output's errors) and the runs that need no Qt at all, which the
// program does before it loads any (--help, --version, a bad command line, and the listing and
// --id of a live X11 desktop, which read it and end). The other runs that open no window are
// the command library's (Commands.h), those that do the windows library's (WindowsMain.cpp).

#include "shell/CommandLine.h"

#include <memory>
#include <string>
#include <vector>

namespace win16 {
class WindowSystem;
}

namespace shell {

inline constexpr int kBadUsage = 2;

// True for a run of the windows library: one that opens the main window, or reads the
// accessibility desktop.
bool needsWindowsLibrary(const CommandLine& commandLine);

// True for a run the front does itself, without Qt.
bool runsWithoutQt(const CommandLine& commandLine);

// Runs one of those; its exit status.
int runWithoutQt(const CommandLine& commandLine);

// The program's arguments after its name.
std::vector<std::string> argumentsOf(int argc, char** argv);

// The folder of the running program, as the system knows it (never argv[0]); empty when it
// cannot be read.
std::string programDirectory();

// Every line on standard error: its texts from outside (file names, options, variables of
// the environment, an agent's words) cannot move the terminal nor turn the line around.
void printLine(const std::string& line);

// A message on standard error starts in lower case, as the GNU tools' do, also where the
// window system wrote it as a sentence for a message box ("The Windows agent ended").
void printNotice(std::string message);

// A closed standard output stays closed for writing: /dev/null opened read-only takes its
// place, so that no file the program opens later lands there and writes fail as they would.
void keepStandardOutputInPlace();

// The exit status for an error writing standard output (an errno value; 0: none): reported
// once, as the GNU tools report it, with the system's reason. A reader that stopped early
// (`quarrow --list | head -1`) is no error: the program ends quietly, by SIGPIPE, as they do.
int standardOutputStatus(int error);

// A whole text on standard output, in the same blocks and with the same report as a listing.
int writeStandardOutput(std::string text);

// The live X11 desktop on the display named (DISPLAY's by default), installed; `open` makes
// it. A display that cannot be opened is told in one line, and false.
using X11Opener = std::shared_ptr<win16::WindowSystem> (*)(const std::string& displayName);
bool installX11Desktop(const std::string& displayName, X11Opener open);

// The lines (or JSON) of --list over the installed desktop on standard output; its status.
int listInstalledDesktop(const CommandLine& commandLine);

// The native facts of the window --id names on the installed desktop, as lines or JSON, on
// standard output: 1 when no window has the id or it has gone.
int printInstalledWindowFacts(const CommandLine& commandLine);

} // namespace shell
