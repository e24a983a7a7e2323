// The program's entry, without Qt: reads the command line and does what needs no Qt itself
// (Front.h); a run that opens no window but needs Qt Core is handed to the command library,
// one that opens windows (or reads the accessibility desktop) to the windows library, each
// loaded then (CommandMain.cpp, WindowsMain.cpp).

#include "shell/Front.h"
#include "shell/ProcessMemory.h"

#include <dlfcn.h>

#include <string>

namespace {

// The libraries sit at the same place beside the program in the build tree and once
// installed: ../lib/quarrow/modules/ from the program's folder. One stays loaded until the
// end.
int runLibrary(const char* name, const char* entryName, const char* what, int argc, char** argv) {
    const std::string library = shell::programDirectory() + "/" + name;
    void* const loaded = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) {
        shell::printLine(std::string("the ") + what + " library cannot be opened: " + ::dlerror());
        return shell::kBadUsage;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(loaded, entryName));
    if (entry == nullptr) {
        shell::printLine(library + " is not Quarrow's " + what + " library");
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
        return runLibrary(QUARROW_WINDOWS_LIBRARY, "quarrow_windows_main", "windows", argc, argv);
    }
    if (shell::runsWithoutQt(commandLine)) {
        return shell::runWithoutQt(commandLine);
    }
    return runLibrary(QUARROW_COMMAND_LIBRARY, "quarrow_command_main", "command", argc, argv);
}
