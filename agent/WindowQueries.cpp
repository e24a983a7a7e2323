#include "WindowQueries.h"

#include "IconPicture.h"
#include "Utf8Text.h"

#include <windows.h>

#include <psapi.h>

#include <vector>

namespace agent {

namespace {

// Goes through uintptr_t because a pointer may be narrower than the 64 bits used in messages.
HWND toHandle(std::uint64_t window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

std::uint64_t fromHandle(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

// Serves both enumerations; `found` carries the address of the caller's vector, and TRUE asks for
// the next window.
BOOL CALLBACK collect(HWND window, LPARAM found) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// InternalGetWindowText reads the text the window manager keeps for the window; unlike
// GetWindowText it never sends WM_GETTEXT, which would run code of the inspected program.
std::string titleOf(HWND window, std::size_t bound = kMaxText) {
    std::vector<wchar_t> buffer(bound + 1);
    const int length =
        InternalGetWindowText(window, buffer.data(), static_cast<int>(buffer.size()));
    return cutUtf8(utf8FromWide({buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)}),
                   bound);
}

std::string classNameOf(HWND window) {
    // A class name has at most 256 characters, plus the terminator.
    wchar_t buffer[257] = {};
    const int length = GetClassNameW(window, buffer, 257);
    return cutUtf8(utf8FromWide({buffer, static_cast<std::size_t>(length > 0 ? length : 0)}),
                   kMaxText);
}

// The file of a module in the process that owns the window: the registering module's
// instance handle only means something inside that process.
std::string moduleFileOf(HWND window, HMODULE module) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == 0 || module == nullptr) {
        return {};
    }
    // Looking up a module in another process reads that process's memory, so the query right alone
    // isn't enough. Windows refuses this for some processes, and the module file then stays empty.
    HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, process);
    if (handle == nullptr) {
        return {};
    }
    std::vector<wchar_t> path(32768);
    const DWORD length =
        GetModuleFileNameExW(handle, module, path.data(), static_cast<DWORD>(path.size()));
    CloseHandle(handle);
    // A failed lookup has length 0 and becomes an empty text.
    return cutUtf8(utf8FromWide({path.data(), length}), kMaxText);
}

// The executable of a process, empty when it cannot be had.
std::string processFileOf(DWORD process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) {
        return {};
    }
    std::vector<wchar_t> path(32768);
    DWORD length = static_cast<DWORD>(path.size());
    const BOOL got = QueryFullProcessImageNameW(handle, 0, path.data(), &length);
    CloseHandle(handle);
    return got ? cutUtf8(utf8FromWide({path.data(), length}), kMaxText) : std::string();
}

Rect rectOf(const RECT& rect) {
    return {static_cast<std::int32_t>(rect.left), static_cast<std::int32_t>(rect.top),
            static_cast<std::int32_t>(rect.right), static_cast<std::int32_t>(rect.bottom)};
}

// Extra bytes come from word reads at even offsets, as the 16-bit calls read them; the last
// byte of an odd count is the high byte of the word that ends there.
template <typename ReadWord> std::string extraBytes(std::uint32_t count, ReadWord readWord) {
    const std::uint32_t wanted = count < kMaxExtraBytes ? count : kMaxExtraBytes;
    std::string bytes(wanted, '\0');
    // A count of 5 reads the words at 0 and 2 here, which fill bytes 0 to 3. Asking for a whole
    // word within `wanted` keeps the last read from running past the extra bytes.
    for (std::uint32_t offset = 0; offset + 1 < wanted; offset += 2) {
        const WORD word = readWord(static_cast<int>(offset));
        bytes[offset] = static_cast<char>(word & 0xFF);
        bytes[offset + 1] = static_cast<char>(word >> 8);
    }
    // For the count of 5 this reads the word at 3, whose high byte is byte 4. A count of 1 has no
    // whole word to read, so its byte stays 0.
    if (wanted % 2 == 1 && count >= 2) {
        const WORD word = readWord(static_cast<int>(wanted - 2));
        bytes[wanted - 1] = static_cast<char>(word >> 8);
    }
    return bytes;
}

} // namespace

WalkReply walkWindows(std::uint64_t parent) {
    // Handles are collected first and their texts read afterwards, so the enumeration callback
    // does nothing but store. A parent that isn't a window leaves the list empty.
    std::vector<HWND> found;
    if (parent == 0) {
        EnumWindows(collect, reinterpret_cast<LPARAM>(&found));
    } else if (IsWindow(toHandle(parent))) {
        EnumChildWindows(toHandle(parent), collect, reinterpret_cast<LPARAM>(&found));
    }
    WalkReply reply;
    for (const HWND window : found) {
        // encodeReply throws on a longer list, so the walk stops at the limit and the first
        // windows are still reported.
        if (reply.windows.size() == kMaxWalkWindows) {
            break;
        }
        reply.windows.push_back({fromHandle(window), titleOf(window), classNameOf(window)});
    }
    return reply;
}

WindowReply describeWindow(std::uint64_t window) {
    WindowReply reply;
    reply.window = window;
    const HWND handle = toHandle(window);
    // Only the handle is set in this reply. readWindow insists on that: it rejects a reply that is
    // not alive but has any other field filled.
    if (window == 0 || !IsWindow(handle)) {
        return reply;
    }
    reply.alive = true;
    reply.title = titleOf(handle);
    reply.className = classNameOf(handle);
    reply.style = GetClassLongW(handle, GCL_STYLE);
    reply.clsExtra = GetClassLongW(handle, GCL_CBCLSEXTRA);
    reply.wndExtra = GetClassLongW(handle, GCL_CBWNDEXTRA);
    // The handle is an address in the owning process and is used only together with that process,
    // in moduleFileOf.
    const auto module = reinterpret_cast<HMODULE>(GetClassLongPtrW(handle, GCLP_HMODULE));
    reply.moduleFile = moduleFileOf(handle, module);
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(handle, GCLP_HICON));
    reply.icon = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(icon));
    reply.iconPng = iconPng(icon);
    // Needs clsExtra from above, as the byte count. The count is sent uncapped, so the receiver
    // can tell when the bytes were cut short.
    reply.clsExtraBytes =
        extraBytes(reply.clsExtra, [handle](int offset) { return GetClassWord(handle, offset); });
    reply.wndExtraBytes =
        extraBytes(reply.wndExtra, [handle](int offset) { return GetWindowWord(handle, offset); });
    return reply;
}

WindowFacts windowFacts(std::uint64_t window, ProcessFiles& files) {
    WindowFacts facts;
    facts.window = window;
    const HWND handle = toHandle(window);
    if (window == 0 || !IsWindow(handle)) {
        return facts;
    }
    facts.title = titleOf(handle, kMaxFactsTitle);
    facts.className = classNameOf(handle);
    RECT rect{};
    if (GetWindowRect(handle, &rect)) {
        facts.windowRect = rectOf(rect);
    }
    RECT client{};
    if (GetClientRect(handle, &client)) {
        MapWindowPoints(handle, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
        facts.clientRect = rectOf(client);
    }
    facts.visible = IsWindowVisible(handle) != FALSE;
    facts.enabled = IsWindowEnabled(handle) != FALSE;
    facts.iconic = IsIconic(handle) != FALSE;
    facts.zoomed = IsZoomed(handle) != FALSE;
    facts.style = static_cast<std::uint32_t>(GetWindowLongW(handle, GWL_STYLE));
    facts.exStyle = static_cast<std::uint32_t>(GetWindowLongW(handle, GWL_EXSTYLE));
    facts.classStyle = static_cast<std::uint32_t>(GetClassLongW(handle, GCL_STYLE));
    const HWND parent = GetAncestor(handle, GA_PARENT);
    facts.parent = parent == GetDesktopWindow() ? 0 : fromHandle(parent);
    facts.owner = fromHandle(GetWindow(handle, GW_OWNER));
    DWORD process = 0;
    facts.threadId = GetWindowThreadProcessId(handle, &process);
    facts.processId = process;
    if (process != 0) {
        const auto known = files.executables.find(process);
        facts.processFile =
            known != files.executables.end()
                ? known->second
                : files.executables.emplace(process, processFileOf(process)).first->second;
    }
    facts.controlId = static_cast<std::uint64_t>(GetWindowLongPtrW(handle, GWLP_ID));
    const auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrW(handle, GWLP_HINSTANCE));
    facts.instance = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(instance));
    const auto module = std::make_pair(facts.processId, facts.instance);
    const auto known = files.modules.find(module);
    facts.instanceFile =
        known != files.modules.end()
            ? known->second
            : files.modules.emplace(module, moduleFileOf(handle, instance)).first->second;
    SetLastError(0);
    facts.windowProc = static_cast<std::uint64_t>(GetWindowLongPtrW(handle, GWLP_WNDPROC));
    facts.windowProcError = facts.windowProc == 0 ? GetLastError() : 0;
    // Wine's X11 driver keeps the X window it draws a top-level window in as a property of
    // the window, which any Wine process can read.
    facts.xWindow = static_cast<std::uint64_t>(
        reinterpret_cast<std::uintptr_t>(GetPropA(handle, "__wine_x11_whole_window")));
    // Read last: a window that went away meanwhile answers as gone, not half read.
    facts.alive = IsWindow(handle) != FALSE;
    if (!facts.alive) {
        facts = WindowFacts{};
        facts.window = window;
    }
    return facts;
}

std::string systemName() {
    // ntdll is loaded in every Windows process, so its handle can be looked up without loading or
    // releasing it.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using WineVersion = const char*(CDECL*)();
    if (ntdll != nullptr) {
        // Asked first because Wine exports RtlGetVersion too and would otherwise be reported as
        // the Windows version it imitates.
        if (FARPROC wine = GetProcAddress(ntdll, "wine_get_version"); wine != nullptr) {
            return std::string("Wine ") +
                   reinterpret_cast<WineVersion>(reinterpret_cast<void (*)()>(wine))();
        }
        using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
        if (FARPROC get = GetProcAddress(ntdll, "RtlGetVersion"); get != nullptr) {
            OSVERSIONINFOW version{};
            // The call tells the structure's layout by this size, so it has to be set before.
            version.dwOSVersionInfoSize = sizeof version;
            reinterpret_cast<RtlGetVersion>(reinterpret_cast<void (*)()>(get))(&version);
            return "Windows " + std::to_string(version.dwMajorVersion) + "." +
                   std::to_string(version.dwMinorVersion) + "." +
                   std::to_string(version.dwBuildNumber);
        }
    }
    return "Windows";
}

} // namespace agent
