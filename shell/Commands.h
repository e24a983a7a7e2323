#pragma once

// What the command line does without opening a window (--list, --id, --record, --diff,
// --watch, --help, --version, a bad command line), and the start every run shares. This
// part of the program loads Qt Core alone; the windows (and the accessibility desktop,
// which needs D-Bus) are in the windows library (WindowsMain.cpp), which the program loads
// only for a run that needs it.

#include "shell/CommandLine.h"
#include "win16/wine/WineDesktop.h"

#include <memory>
#include <string>
#include <vector>

namespace shell {

inline constexpr int kBadUsage = 2;

// True for a run of the windows library: one that opens the main window, or reads the
// accessibility desktop.
bool needsWindowsLibrary(const CommandLine& commandLine);

// The words Qt reads: the program name and Qt's own options alone, never a word of the
// program's, as an argc and argv that live as long as this object.
class QtWords {
public:
    QtWords(int argc, char** argv, const CommandLine& commandLine);
    QtWords(const QtWords&) = delete;
    QtWords& operator=(const QtWords&) = delete;

    int argc;
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// The program's arguments after its name.
std::vector<std::string> argumentsOf(int argc, char** argv);

// Runs what the command line asks for that opens no window; its exit status.
int runCommand(int argc, char** argv, const CommandLine& commandLine);

// Installs the desktop the command line names; a snapshot that cannot be read, a display that
// cannot be opened, an agent that cannot be started are told in one line, and false.
bool installDesktop(const CommandLine& commandLine);

// Installs the snapshot's desktop; raises SnapshotError and installs nothing when it cannot
// be read.
void reinstallDesktop(const std::string& snapshotFile);

// The folder of the running program, as the system knows it (never argv[0]); empty when it
// cannot be read.
std::string programDirectory();

// Starts the agent under Wine, before any Qt object if need be; its desktop shakes hands
// with it later (WineDesktop::shakeHands). Raises WindowSystemError when it cannot be
// started.
std::shared_ptr<win16::WineDesktop> startWineDesktop();

// How the accessibility desktop is installed, set by the windows library, which links it.
void setAtspiInstaller(bool (*install)());

// Every line on standard error: its texts from outside (file names, options, variables of
// the environment, an agent's words) cannot move the terminal nor turn the line around.
void printLine(const std::string& line);

// A message on standard error starts in lower case, as the GNU tools' do, also where the
// window system wrote it as a sentence for a message box ("The Windows agent ended").
void printNotice(std::string message);

// A closed standard output stays closed for writing: /dev/null opened read-only takes its
// place, so that no file the program opens later lands there and writes fail as they would.
void keepStandardOutputInPlace();

} // namespace shell
