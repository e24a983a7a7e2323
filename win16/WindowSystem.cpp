/*
 * Holds the process-wide window system and the default behaviour of the WindowSystem interface.
 * The bulk reads are built here from the single-window calls, so a backend that implements only
 * those still answers them, and one with a faster way overrides them. Results keep the order of
 * the handles given, one entry for each.
 */
#include "win16/WindowSystem.h"

#include "win16/EmptyWindowSystem.h"

#include <algorithm>
#include <array>

namespace win16 {

namespace {

// Created on first use, so a call made during static initialization still finds a backend; until
// another is installed it is the empty one.
std::shared_ptr<WindowSystem>& installed() {
    static std::shared_ptr<WindowSystem> backend = std::make_shared<EmptyWindowSystem>();
    return backend;
}

} // namespace

NativeFacts WindowSystem::nativeFacts(HWND) const {
    NativeFacts facts;
    facts.status = NativeFacts::Status::NotAvailable;
    facts.reason = "not available on this desktop";
    return facts;
}

std::vector<NativeFacts> WindowSystem::nativeFactsOf(std::span<const HWND> windows) const {
    std::vector<NativeFacts> all;
    all.reserve(windows.size());
    for (const HWND hwnd : windows) {
        all.push_back(nativeFacts(hwnd));
    }
    return all;
}

void WindowSystem::eachNativeFacts(std::span<const HWND> windows,
                                   const std::function<void(NativeFacts&&)>& take) const {
    // Bounds how many records are held at once: 1200 windows are read as 512, 512 and 176.
    static constexpr std::size_t kSlice = 512;
    for (std::size_t start = 0; start < windows.size(); start += kSlice) {
        for (NativeFacts& facts :
             nativeFactsOf(windows.subspan(start, std::min(kSlice, windows.size() - start)))) {
            take(std::move(facts));
        }
    }
}

std::vector<WindowData> WindowSystem::windowDataOf(std::span<const HWND> windows) const {
    std::vector<WindowData> all(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const HWND hwnd = windows[i];
        WindowData& data = all[i];
        data.className = className(hwnd);
        // The entry stays in place with its defaults, so all[i] still belongs to windows[i].
        if (data.className.empty()) {
            continue; // gone
        }
        data.title = windowText(hwnd);
        data.style = classWord(hwnd, GCW_STYLE);
        data.clsExtra = classWord(hwnd, GCW_CBCLSEXTRA);
        data.wndExtra = classWord(hwnd, GCW_CBWNDEXTRA);
        data.module = classWord(hwnd, GCW_HMODULE);
        data.icon = classWord(hwnd, GCW_HICON);
        // Extra bytes are read as words at even offsets: clsExtra 4 reads offsets 0 and 2, and 0
        // reads none.
        for (unsigned offset = 0; offset < data.clsExtra; offset += 2) {
            data.classWords.push_back(classWord(hwnd, static_cast<int>(offset)));
        }
        for (unsigned offset = 0; offset < data.wndExtra; offset += 2) {
            data.windowWords.push_back(windowWord(hwnd, static_cast<int>(offset)));
        }
    }
    return all;
}

std::vector<Picture> WindowSystem::iconImagesOf(std::span<const HICON> icons) const {
    std::vector<Picture> all;
    all.reserve(icons.size());
    for (const HICON icon : icons) {
        all.push_back(iconImage(icon));
    }
    return all;
}

bool hasNativeFacts(const WindowSystem& desktop) {
    return desktop.nativeFacts(0).status != NativeFacts::Status::NotAvailable;
}

void InstallWindowSystem(std::shared_ptr<WindowSystem> backend) {
    // A null backend installs an empty one, so the reference InstalledWindowSystem returns always
    // has an object behind it. The old backend is destroyed here unless someone still shares it.
    installed() = backend ? std::move(backend) : std::make_shared<EmptyWindowSystem>();
}

WindowSystem& InstalledWindowSystem() {
    return *installed();
}

std::shared_ptr<WindowSystem> SharedWindowSystem() {
    return installed();
}

void WindowSystem::checkReadable() {
    // Stopping at the first window keeps the question short; the answer is not used, since a loss
    // is raised as an error.
    enumWindows([](HWND) { return false; });
}

} // namespace win16
