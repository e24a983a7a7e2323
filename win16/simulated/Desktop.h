#pragma once

// A desktop as the simulated window manager holds it: modules, icons, window classes
// and the window tree. Texts are bytes in the desktop's code page: Windows-1252 as the
// 16-bit window manager kept them, or UTF-8 for a desktop recorded from a live one whose
// texts Windows-1252 cannot hold.

#include "win16/Codepage.h"
#include "win16/win16.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win16 {

struct Module {
    HINSTANCE handle = 0;
    std::string file;
    friend bool operator==(const Module&, const Module&) = default;
};

struct Icon {
    HICON handle = 0;
    QByteArray png; // as stored, so that a snapshot is written back as it was read
    QImage image;
    friend bool operator==(const Icon&, const Icon&) = default;
};

struct WindowClass {
    std::string name;
    HINSTANCE module = 0;
    HICON icon = 0;
    WORD style = 0;
    WORD clsExtra = 0;
    WORD wndExtra = 0;
    std::vector<std::uint8_t> clsExtraBytes; // at most clsExtra bytes; missing ones read 0
    friend bool operator==(const WindowClass&, const WindowClass&) = default;
};

struct Window {
    HWND handle = 0;
    std::string className;
    std::string title;
    std::vector<std::uint8_t> wndExtraBytes; // at most the class's wndExtra bytes
    std::vector<Window> children;
    // Which class of `classes` it has, where several share its name (as classes registered
    // by different programs may on a live desktop); unset, its name says which.
    std::optional<std::size_t> classIndex;
    friend bool operator==(const Window&, const Window&) = default;
};

struct Desktop {
    CodePage codePage = CodePage::Windows1252; // of every text below
    std::vector<Module> modules;
    std::vector<Icon> icons;
    std::vector<WindowClass> classes;
    std::vector<Window> windows; // top-level windows, topmost first
    friend bool operator==(const Desktop&, const Desktop&) = default;
};

} // namespace win16
