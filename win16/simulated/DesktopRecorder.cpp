#include "win16/simulated/DesktopRecorder.h"

#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotRecorder.h"
#include "win16/Codepage.h"
#include "win16/simulated/IconImage.h"

namespace win16 {

namespace {

// The extra bytes as the word queries give them, little-endian.
template <typename ReadWord> std::vector<std::uint8_t> extraBytes(WORD count, ReadWord readWord) {
    std::vector<std::uint8_t> bytes(count, 0);
    for (unsigned offset = 0; offset < count; offset += 2) {
        const WORD word = readWord(static_cast<int>(offset));
        bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
        if (offset + 1 < count) {
            bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
    return recordedExtraBytes(std::move(bytes), count);
}

// A window system read through its calls.
class CallSource : public WindowSource {
public:
    explicit CallSource(WindowSystem& system) : system_(system) {}

    CodePage codePage() const override { return system_.codePage(); }

    std::vector<SnapshotHandle> walk(SnapshotHandle parent) override {
        std::vector<SnapshotHandle> handles;
        const auto keep = [&](HWND hwnd) {
            handles.push_back(hwnd);
            return true;
        };
        if (parent == 0) {
            system_.enumWindows(keep);
        } else {
            system_.enumChildWindows(parent, keep);
        }
        return handles;
    }

    // False for a window that has gone: the window manager gives it no class name.
    bool readWindow(SnapshotHandle hwnd, Window& window, WindowClass& windowClass) override {
        window.className = text(system_.className(hwnd));
        if (window.className.empty()) {
            return false;
        }
        window.title = text(system_.windowText(hwnd));
        windowClass.name = window.className;
        windowClass.style = system_.classWord(hwnd, GCW_STYLE);
        windowClass.clsExtra = system_.classWord(hwnd, GCW_CBCLSEXTRA);
        windowClass.wndExtra = system_.classWord(hwnd, GCW_CBWNDEXTRA);
        windowClass.module = system_.classWord(hwnd, GCW_HMODULE);
        windowClass.icon = system_.classWord(hwnd, GCW_HICON);
        windowClass.clsExtraBytes = extraBytes(
            windowClass.clsExtra, [&](int offset) { return system_.classWord(hwnd, offset); });
        window.wndExtraBytes = extraBytes(
            windowClass.wndExtra, [&](int offset) { return system_.windowWord(hwnd, offset); });
        return true;
    }

    std::string moduleFile(SnapshotHandle module) override {
        return text(system_.moduleFileName(module));
    }

    std::string iconPng(SnapshotHandle icon) override {
        // A snapshot holds icons of at most 256 x 256 pixels; a live desktop's may be larger.
        return iconOfImage(icon, fittedInto(system_.iconImage(icon), kMaxIconSide)).png;
    }

private:
    // A text as the calls' callers see it: it ends at its first NUL. A UTF-8 text is kept as
    // it is shown, a byte of no valid sequence as U+FFFD: a snapshot holds only valid UTF-8.
    std::string text(std::string bytes) const {
        if (const auto end = bytes.find('\0'); end != std::string::npos) {
            bytes.resize(end);
        }
        if (system_.codePage() == CodePage::Utf8) {
            return utf8Text(bytes, CodePage::Utf8);
        }
        return bytes;
    }

    WindowSystem& system_;
};

// The native facts of every recorded window, in tree order, each window before its
// children, where the desktop has any.
void recordNativeFacts(WindowSystem& system, Desktop& desktop) {
    if (!hasNativeFacts(system)) {
        return;
    }
    std::vector<HWND> handles;
    std::vector<const Window*> stack;
    for (auto top = desktop.windows.rbegin(); top != desktop.windows.rend(); ++top) {
        stack.push_back(&*top);
    }
    while (!stack.empty()) {
        const Window* window = stack.back();
        stack.pop_back();
        handles.push_back(window->handle);
        for (auto child = window->children.rbegin(); child != window->children.rend(); ++child) {
            stack.push_back(&*child);
        }
    }
    std::vector<NativeFacts> read = system.nativeFactsOf(handles);
    for (std::size_t i = 0; i < handles.size() && i < read.size(); ++i) {
        if (read[i].status == NativeFacts::Status::Available && !read[i].nativeId.empty()) {
            desktop.nativeFacts.push_back(
                {handles[i], std::move(read[i].nativeId), std::move(read[i].facts)});
        }
    }
}

} // namespace

Desktop DesktopRecorder::record() {
    CallSource source(system_);
    SnapshotRecorder recorder(source);
    Desktop desktop = recorder.record();
    windowsGone_ = recorder.windowsGone();
    recordNativeFacts(system_, desktop);
    return desktop;
}

} // namespace win16
