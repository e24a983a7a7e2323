// quarrow-agent.exe: answers Quarrow's window-system questions from the Windows window
// manager it runs under (Wine's or a Windows PC's), over its standard input and output.

#include "AgentServer.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr const char* kUsage =
    "Usage: quarrow-agent.exe\n"
    "\n"
    "Answers Quarrow's questions about the windows of this desktop on standard input and\n"
    "output; Quarrow starts it (quarrow --wine). It only reads: no window is changed.\n";

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && (std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 1) {
        std::fputs("quarrow-agent: unexpected argument (try 'quarrow-agent.exe --help')\n", stderr);
        return 2;
    }
    return agent::serveRequests();
}
