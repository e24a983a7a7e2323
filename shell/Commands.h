#pragma once

// What the command line does without opening a window (--list, --id, --record, --diff,
// --watch), with Qt Core alone: the command library (CommandMain.cpp), which the program
// loads for such a run, and the windows library, which opens the desktop its windows show
// through the same calls. The runs that need no Qt are the front's (Front.h); the windows
// (and the accessibility desktop, which needs D-Bus) are the windows library's
// (WindowsMain.cpp).

#include "shell/CommandLine.h"
#include "shell/Front.h"
#include "win16/wine/WineDesktop.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace shell {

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

// Runs what the command line asks for that opens no window; its exit status.
int runCommand(int argc, char** argv, const CommandLine& commandLine);

// Installs the desktop the command line names; a snapshot that cannot be read, a display that
// cannot be opened, an agent that cannot be started are told in one line, and false.
bool installDesktop(const CommandLine& commandLine);

// Installs the snapshot's desktop; raises SnapshotError and installs nothing when it cannot
// be read.
void reinstallDesktop(const std::string& snapshotFile);

// A snapshot file read in a thread of its own (while Qt starts), its desktop installed when
// asked for.
class SnapshotReadAside {
public:
    explicit SnapshotReadAside(const std::string& snapshotFile);
    // Waits for the reading and installs its desktop; false, once the file's one line is
    // written, when it cannot be read. Once only.
    bool install();

private:
    std::future<std::shared_ptr<win16::WindowSystem>> reading_;
};

// Starts the agent under Wine, before any Qt object if need be; its desktop shakes hands
// with it later (WineDesktop::shakeHands). Raises WindowSystemError when it cannot be
// started.
std::shared_ptr<win16::WineDesktop> startWineDesktop();

// How the accessibility desktop is installed, set by the windows library, which links it.
void setAtspiInstaller(bool (*install)());

} // namespace shell
