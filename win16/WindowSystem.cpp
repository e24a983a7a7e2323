#include "win16/WindowSystem.h"

#include "win16/EmptyWindowSystem.h"

namespace win16 {

namespace {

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

void InstallWindowSystem(std::shared_ptr<WindowSystem> backend) {
    installed() = backend ? std::move(backend) : std::make_shared<EmptyWindowSystem>();
}

WindowSystem& InstalledWindowSystem() {
    return *installed();
}

std::shared_ptr<WindowSystem> SharedWindowSystem() {
    return installed();
}

QString textToUnicode(std::string_view bytes) {
    return toUnicode(bytes, InstalledWindowSystem().codePage());
}

std::optional<std::string> unicodeToText(const QString& text) {
    return fromUnicode(text, InstalledWindowSystem().codePage());
}

} // namespace win16
