// The program's entry: reads the command line and runs what opens no window itself, with Qt
// Core alone; a run that opens windows (or reads the accessibility desktop) is handed to the
// windows library, loaded then (WindowsMain.cpp).

#include "shell/Commands.h"
#include "shell/ProcessMemory.h"

#include <dlfcn.h>

#include <string>

namespace {

// The windows library sits at the same place beside the program in the build tree and once
// installed: ../lib/quarrow/modules/ from the program's folder. It stays loaded until the end.
int runWindowsLibrary(int argc, char** argv) {
    const std::string library = shell::programDirectory() + "/" QUARROW_WINDOWS_LIBRARY;
    void* const windows = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (windows == nullptr) {
        shell::printLine(std::string("the windows cannot be opened: ") + ::dlerror());
        return shell::kBadUsage;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(windows, "quarrow_windows_main"));
    if (entry == nullptr) {
        shell::printLine(library + " is not Quarrow's windows library");
        return shell::kBadUsage;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    keepLargeBlocksOutOfTheHeap();
    shell::keepStandardOutputInPlace();
    const shell::CommandLine commandLine = shell::parseCommandLine(shell::argumentsOf(argc, argv));
    if (shell::needsWindowsLibrary(commandLine)) {
        return runWindowsLibrary(argc, argv);
    }
    return shell::runCommand(argc, argv, commandLine);
}
