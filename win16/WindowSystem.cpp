/*
 * Keeps the process's one backend in a function-local static that starts as an EmptyWindowSystem;
 * text conversion asks it for the code page on each call.
 */
#include "win16/WindowSystem.h"

#include "win16/EmptyWindowSystem.h"

namespace win16 {

namespace {

std::shared_ptr<WindowSystem>& installed() {
    static std::shared_ptr<WindowSystem> backend = std::make_shared<EmptyWindowSystem>();
    return backend;
}

} // namespace

void InstallWindowSystem(std::shared_ptr<WindowSystem> backend) {
    // A null argument installs an empty system, so the pointer is never null when dereferenced.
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
