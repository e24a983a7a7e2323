// quarrow-agent.exe: answers Quarrow's window-system questions from the Windows window
// manager it runs under (Wine's or a Windows PC's), over its standard input and output.

#include "AgentServer.h"
#include "Recording.h"
#include "SnapshotFile.h"
#include "Utf8Text.h"
#include "snapshot/Snapshot.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr const char* kUsage =
    "Usage: quarrow-agent.exe [--record FILE]\n"
    "\n"
    "Answers Quarrow's questions about the windows of this desktop on standard input and\n"
    "output; Quarrow starts it (quarrow --wine). It only reads: no window is changed.\n"
    "\n"
    "  --record FILE  write this desktop as a Quarrow snapshot FILE instead, for\n"
    "                 'quarrow --snapshot FILE' on any machine, and exit\n"
    "\n"
    "Exit status: 0 on success, 2 for a bad command line or a recording that cannot be\n"
    "written.\n";

// Every window, class, extra byte, module and icon the window calls reach.
int record(const std::wstring& file) {
    const agent::Recording recording = agent::recordDesktop();
    std::string document;
    try {
        document = win16::writeSnapshot(recording.desktop);
    } catch (const win16::SnapshotError& error) {
        std::fprintf(stderr, "quarrow-agent: %s: cannot be written (%s)\n",
                     agent::utf8FromWide(file).c_str(), error.what());
        return 2;
    }
    const std::string why = agent::writeFileWhole(file, document);
    if (!why.empty()) {
        std::fprintf(stderr, "quarrow-agent: %s: cannot be written (%s)\n",
                     agent::utf8FromWide(file).c_str(), why.c_str());
        return 2;
    }
    if (recording.windowsGone > 0) {
        std::fprintf(stderr,
                     "quarrow-agent: %zu windows closed while they were recorded; the "
                     "recording leaves them out\n",
                     recording.windowsGone);
    }
    return 0;
}

} // namespace

// Takes wide arguments so that a file name outside the current code page arrives intact. argc
// counts the program name, so 1 means no arguments, which starts the server.
int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && (std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An empty file name doesn't match here and falls through to the refusal below, as does
    // --record without a file.
    if (argc == 3 && std::wcscmp(argv[1], L"--record") == 0 && argv[2][0] != L'\0') {
        return record(argv[2]);
    }
    if (argc != 1) {
        // Goes to the error stream because standard output carries the protocol's frames.
        std::fputs("quarrow-agent: unexpected argument (try 'quarrow-agent.exe --help')\n", stderr);
        return 2;
    }
    // From here standard output belongs to the protocol; stray text there would be read as part of
    // a frame.
    return agent::serveRequests();
}
