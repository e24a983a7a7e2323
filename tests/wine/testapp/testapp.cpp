// quarrow-testapp.exe: windows whose classes the Wine tests know, so that what Quarrow
// shows through the agent can be checked against what was registered.
//
//   quarrow-testapp.exe          the family: a main window with a known child hierarchy
//   quarrow-testapp.exe doomed   one window, to be closed while Quarrow has it listed
//   quarrow-testapp.exe icons    prints, in hex, the PNGs the agent's icon code makes of an
//                                icon of known pixels and of the system's application icon
//
// It prints "ready" and its main window's handle in hexadecimal once its windows exist, and
// closes them when its standard input ends.

#include "IconPicture.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct ClassSpec {
    const wchar_t* name;
    UINT style;
    int clsExtra;
    int wndExtra;
};

// Known styles: 0x000B (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS), 0x0820 (CS_OWNDC |
// CS_SAVEBITS), 0x00034280 (CS_DROPSHADOW | CS_IME | CS_GLOBALCLASS | CS_NOCLOSE |
// CS_PARENTDC: bits above the 16 of the class-data window).
constexpr ClassSpec kMain{L"QuarrowTestMain", 0x000B, 6, 8};
constexpr ClassSpec kPanel{L"QuarrowTestPanel", 0x0820, 0, 4};
constexpr ClassSpec kLeaf{L"QuarrowTestLeaf", 0x00034280, 5, 0};
constexpr ClassSpec kDoomed{L"QuarrowTestDoomed", 0x0003, 0, 2};
// A class of the family's panel's name but with other data, in another process: a recording
// keeps both.
constexpr ClassSpec kOtherPanel{L"QuarrowTestPanel", 0x0001, 0, 2};

HWND mainWindow = nullptr;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && window == mainWindow) {
        PostQuitMessage(0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClass(const ClassSpec& plan) {
    WNDCLASSW wc{};
    wc.style = plan.style;
    wc.lpfnWndProc = windowProc;
    wc.cbClsExtra = plan.clsExtra;
    wc.cbWndExtra = plan.wndExtra;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = plan.name;
    RegisterClassW(&wc);
}

// A child window's control id is 100 + its x.
HWND create(const ClassSpec& plan, const wchar_t* title, HWND parent, int x, int y) {
    const DWORD style =
        parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    const auto id =
        parent != nullptr ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + x)) : nullptr;
    return CreateWindowExW(0, plan.name, title, style, x, y, parent != nullptr ? 120 : 360,
                           parent != nullptr ? 60 : 240, parent, id, GetModuleHandleW(nullptr),
                           nullptr);
}

void createFamily() {
    registerClass(kMain);
    registerClass(kPanel);
    registerClass(kLeaf);
    // A title in Cyrillic and Greek: texts that Windows-1252 cannot hold. Below the place of
    // Wine's notepad, so that a click there finds the family on screen.
    mainWindow = create(kMain,
                        L"\u041F\u0440\u043E\u0432\u0435\u0440\u043A\u0430 "
                        L"\u03A9\u03BC\u03AD\u03B3\u03B1",
                        nullptr, 600, 560);
    // Class extra bytes "AB", 0x8000, 0x0D0A; window extra bytes 01 02 03 04 05 06 07 08.
    SetClassWord(mainWindow, 0, 0x4241);
    SetClassWord(mainWindow, 2, 0x8000);
    SetClassWord(mainWindow, 4, 0x0D0A);
    SetWindowLongW(mainWindow, 0, 0x04030201);
    SetWindowLongW(mainWindow, 4, 0x08070605);

    HWND left = create(kPanel, L"Left panel", mainWindow, 0, 0);
    SetWindowLongW(left, 0, 0x00434241);
    HWND leaf = create(kLeaf, L"Leaf", left, 4, 4);
    SetClassWord(leaf, 0, 0x1234);
    SetClassWord(leaf, 2, 0x5678);
    create(kPanel, L"Right panel", mainWindow, 140, 0);
}

void createDoomed() {
    registerClass(kDoomed);
    mainWindow = create(kDoomed, L"Doomed window", nullptr, 420, 40);
    SetWindowWord(mainWindow, 0, 0x0BAD);
    registerClass(kOtherPanel);
    create(kOtherPanel, L"Doomed panel", mainWindow, 0, 0);
}

// Standard input ending is the sign to close: the test that started the program says so.
DWORD WINAPI watchInput(void*) {
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
    }
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    return 0;
}

// 32 x 32: the left half opaque red, the right half transparent (by the mask alone).
HICON halfRedIcon() {
    BYTE mask[32 * 4];
    BYTE colour[32 * 32 * 4] = {};
    for (int y = 0; y < 32; ++y) {
        mask[y * 4] = mask[y * 4 + 1] = 0x00;     // columns 0..15: opaque
        mask[y * 4 + 2] = mask[y * 4 + 3] = 0xFF; // columns 16..31: transparent
        for (int x = 0; x < 16; ++x) {
            colour[(y * 32 + x) * 4 + 2] = 0xFF; // BGRA: red
        }
    }
    return CreateIcon(GetModuleHandleW(nullptr), 32, 32, 1, 32, mask, colour);
}

void printHex(const std::string& bytes) {
    for (const char c : bytes) {
        std::printf("%02x", static_cast<unsigned char>(c));
    }
    std::printf("\n");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"icons") == 0) {
        printHex(agent::iconPng(halfRedIcon()));
        printHex(agent::iconPng(LoadIconW(nullptr, IDI_APPLICATION)));
        return 0;
    }
    if (argc == 2 && std::wcscmp(argv[1], L"doomed") == 0) {
        createDoomed();
    } else {
        createFamily();
    }
    std::printf("ready %llx\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(mainWindow)));
    std::fflush(stdout);
    CreateThread(nullptr, 0, watchInput, nullptr, 0, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
