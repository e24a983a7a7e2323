// The runs that open no window but need Qt Core (--list and --id of a snapshot or of Wine,
// --record, --diff, --watch), a library of their own (quarrow-command.so) that the program
// loads only for such a run: a run the front does itself loads no Qt at all. Its one entry
// takes the program's command line as main() does.

#include "shell/Commands.h"

// The program's main() calls it with its own arguments once the command line asks for such
// a run.
extern "C" __attribute__((visibility("default"))) int quarrow_command_main(int argc, char** argv) {
    return shell::runCommand(argc, argv, shell::parseCommandLine(shell::argumentsOf(argc, argv)));
}
