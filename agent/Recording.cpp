#include "Recording.h"

#include "WindowQueries.h"
#include "snapshot/SnapshotRecorder.h"
#include "win16/HandleTable.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace agent {

namespace {

// Clamps where a plain cast would wrap: 70,000 becomes 65,535, not 4,464.
std::uint16_t saturated(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}

// The first `count` bytes as the word queries read them (bytes past what the agent read
// are 0), trailing zeros left out.
std::vector<std::uint8_t> extraBytes(const std::string& bytes, std::uint16_t count) {
    return win16::recordedExtraBytes({bytes.begin(), bytes.end()}, count);
}

// The Windows window manager as the recorder reads it, through the agent's own queries.
class WindowsSource : public win16::WindowSource {
public:
    win16::CodePage codePage() const override { return win16::CodePage::Utf8; }

    std::vector<win16::SnapshotHandle> walk(win16::SnapshotHandle parent) override {
        std::vector<win16::SnapshotHandle> handles;
        const auto id = parent == 0 ? std::optional<std::uint64_t>(0) : windows_.idOf(parent);
        if (!id) {
            return handles;
        }
        for (const WalkedWindow& window : walkWindows(*id).windows) {
            if (const auto handle = handleOf(window.window)) {
                handles.push_back(*handle);
            }
        }
        return handles;
    }

    bool readWindow(win16::SnapshotHandle handle, win16::Window& window,
                    win16::WindowClass& windowClass) override {
        const WindowReply reply = describeWindow(*windows_.idOf(handle));
        window.className = reply.className;
        if (window.className.empty()) {
            return false;
        }
        window.title = reply.title;
        windowClass.name = reply.className;
        windowClass.style = static_cast<std::uint16_t>(reply.style & 0xFFFF);
        windowClass.clsExtra = saturated(reply.clsExtra);
        windowClass.wndExtra = saturated(reply.wndExtra);
        if (!reply.moduleFile.empty()) {
            windowClass.module = modules_.handleFor(reply.moduleFile).value_or(0);
        }
        if (reply.icon != 0) {
            windowClass.icon = icons_.handleFor(reply.icon).value_or(0);
            if (windowClass.icon != 0 && !reply.iconPng.empty()) {
                iconPictures_.emplace(windowClass.icon, reply.iconPng);
            }
        }
        if (windowClass.module != 0) {
            moduleFiles_.emplace(windowClass.module, reply.moduleFile);
        }
        windowClass.clsExtraBytes = extraBytes(reply.clsExtraBytes, windowClass.clsExtra);
        window.wndExtraBytes = extraBytes(reply.wndExtraBytes, windowClass.wndExtra);
        return true;
    }

    std::string moduleFile(win16::SnapshotHandle module) override {
        const auto found = moduleFiles_.find(module);
        return found != moduleFiles_.end() ? found->second : std::string();
    }

    std::string iconPng(win16::SnapshotHandle icon) override {
        const auto found = iconPictures_.find(icon);
        return found != iconPictures_.end() ? found->second : std::string();
    }

private:
    // As Quarrow's backend gives handles: the low 16 bits when free.
    std::optional<std::uint16_t> handleOf(std::uint64_t window) {
        return windows_.handleFor(window, static_cast<std::uint16_t>(window & 0xFFFF));
    }

    win16::HandleTable<std::uint64_t> windows_;
    win16::HandleTable<std::string> modules_;
    win16::HandleTable<std::uint64_t> icons_;
    std::unordered_map<std::uint16_t, std::string> moduleFiles_;
    std::unordered_map<std::uint16_t, std::string> iconPictures_;
};

} // namespace

Recording recordDesktop() {
    WindowsSource source;
    win16::SnapshotRecorder recorder(source);
    Recording recording;
    recording.desktop = recorder.record();
    recording.windowsGone = recorder.windowsGone();
    return recording;
}

} // namespace agent
