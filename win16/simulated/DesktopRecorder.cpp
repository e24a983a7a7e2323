#include "win16/simulated/DesktopRecorder.h"

#include "snapshot/Snapshot.h"
#include "snapshot/SnapshotRecorder.h"
#include "win16/Codepage.h"
#include "win16/WholeDesktopRead.h"
#include "win16/simulated/IconImage.h"

namespace win16 {

namespace {

// The extra bytes as the word queries give them, little-endian.
std::vector<std::uint8_t> extraBytes(WORD count, const std::vector<WORD>& words) {
    std::vector<std::uint8_t> bytes(count, 0);
    for (unsigned offset = 0; offset < count && offset / 2 < words.size(); offset += 2) {
        const WORD word = words[offset / 2];
        bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
        if (offset + 1 < count) {
            bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
    return recordedExtraBytes(std::move(bytes), count);
}

// A window system read through its calls, many windows at a time, and through its walk of
// the whole desktop where it has one.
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

    std::optional<std::vector<TreePlace>> wholeTree() override {
        auto walked = system_.walkDesktop();
        if (!walked) {
            return std::nullopt;
        }
        std::vector<TreePlace> tree;
        tree.reserve(walked->size());
        for (const WalkedWindow& window : *walked) {
            tree.push_back({window.hwnd, window.depth});
        }
        return tree;
    }

    bool readWindow(SnapshotHandle hwnd, Window& window, WindowClass& windowClass) override {
        WindowRead read = std::move(readWindows(std::span(&hwnd, 1)).front());
        window = std::move(read.window);
        windowClass = std::move(read.windowClass);
        return read.read;
    }

    // A window that has gone has no class name.
    std::vector<WindowRead> readWindows(std::span<const SnapshotHandle> handles) override {
        std::vector<WindowData> data = system_.windowDataOf(handles);
        std::vector<WindowRead> all(handles.size());
        for (std::size_t i = 0; i < handles.size() && i < data.size(); ++i) {
            const WindowData& one = data[i];
            WindowRead& read = all[i];
            read.window.className = text(one.className);
            read.read = !read.window.className.empty();
            if (!read.read) {
                continue;
            }
            read.window.title = text(one.title);
            WindowClass& windowClass = read.windowClass;
            windowClass.name = read.window.className;
            windowClass.style = one.style;
            windowClass.clsExtra = one.clsExtra;
            windowClass.wndExtra = one.wndExtra;
            windowClass.module = one.module;
            windowClass.icon = one.icon;
            windowClass.clsExtraBytes = extraBytes(one.clsExtra, one.classWords);
            read.window.wndExtraBytes = extraBytes(one.wndExtra, one.windowWords);
        }
        return all;
    }

    std::string moduleFile(SnapshotHandle module) override {
        return text(system_.moduleFileName(module));
    }

    std::string iconPng(SnapshotHandle icon) override {
        return std::move(iconPngs(std::span(&icon, 1)).front());
    }

    std::vector<std::string> iconPngs(std::span<const SnapshotHandle> icons) override {
        const std::vector<Picture> pictures = system_.iconImagesOf(icons);
        std::vector<std::string> pngs(icons.size());
        for (std::size_t i = 0; i < icons.size() && i < pictures.size(); ++i) {
            // A snapshot holds icons of at most 256 x 256 pixels; a live desktop's may be
            // larger.
            pngs[i] = iconOfImage(icons[i], fittedInto(pictures[i], kMaxIconSide)).png;
        }
        return pngs;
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
void recordNativeFacts(WindowSystem& system, const Desktop& desktop,
                       const std::function<void(RecordedFacts&&)>& take) {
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
    // As the listing reads them: the next batches are read while each record is kept.
    std::size_t next = 0;
    system.eachNativeFacts(handles, [&](NativeFacts&& read) {
        if (next == handles.size()) {
            return;
        }
        const HWND hwnd = handles[next++];
        if (read.status == NativeFacts::Status::Available && !read.nativeId.empty()) {
            take({hwnd, std::move(read.nativeId), std::move(read.facts)});
        }
    });
}

} // namespace

Desktop DesktopRecorder::record() {
    std::vector<RecordedFacts> facts;
    Desktop desktop = record([&](RecordedFacts&& one) { facts.push_back(std::move(one)); });
    desktop.nativeFacts = std::move(facts);
    return desktop;
}

Desktop DesktopRecorder::record(const std::function<void(RecordedFacts&&)>& take) {
    // A live backend answers the walks and texts of the recording from one walk of the tree.
    const WholeDesktopRead whole(system_);
    CallSource source(system_);
    SnapshotRecorder recorder(source);
    Desktop desktop = recorder.record();
    windowsGone_ = recorder.windowsGone();
    recordNativeFacts(system_, desktop, take);
    return desktop;
}

} // namespace win16
