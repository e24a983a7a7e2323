#pragma once

// The window-system calls, in the shapes the 16-bit window manager gives them:
// enumeration through a callback with a 32-bit user value, texts into the
// caller's buffer with its size. Every call forwards to the one installed
// WindowSystem backend (see WindowSystem.h).

#include <cstdint>

namespace win16 {

using WORD = std::uint16_t;
using HWND = std::uint16_t;
using HINSTANCE = std::uint16_t;
using HICON = std::uint16_t;
using LPARAM = std::int32_t;
using BOOL = bool;

// Returns true to go on with the walk, false to stop it.
using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);

// GetClassWord indices; an index of 0 or more is a byte offset into the class extra bytes.
inline constexpr int GCW_STYLE = -26;
inline constexpr int GCW_CBCLSEXTRA = -20;
inline constexpr int GCW_CBWNDEXTRA = -18;
inline constexpr int GCW_HMODULE = -16;
inline constexpr int GCW_HICON = -14;

// Calls the callback once per top-level window, topmost first. Returns false when the
// callback stopped the walk.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);

// Calls the callback once per descendant of the parent, depth first, each window before
// its own children. A window without children, or an unknown one, gets no call.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam);

// Copy the title (or class name) into buffer, cut to size - 1 characters and
// zero-terminated; returns the number of characters copied. Nothing is written when
// size is 0 or less; an unknown window gives an empty text.
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetClassName(HWND hwnd, char* buffer, int size);

// A class word at one of the GCW_ indices or at a byte offset into the class extra bytes.
// Unknown windows, unknown indices and offsets past the end read 0.
WORD GetClassWord(HWND hwnd, int index);

// A word at a byte offset into the window extra bytes; past the end reads 0.
WORD GetWindowWord(HWND hwnd, int offset);

// The full path of the module's file; an unknown module gives an empty text.
int GetModuleFileName(HINSTANCE module, char* buffer, int size);

// A new icon, owned by the caller, with the same image as the given one. Icon 0 gives 0.
// An icon handle that names no icon, or one that cannot be copied, raises
// win16::WindowSystemError.
HICON CopyIcon(HINSTANCE module, HICON icon);

// Frees an icon made by CopyIcon. Icons that belong to a class are never freed here.
BOOL DestroyIcon(HICON icon);

} // namespace win16
