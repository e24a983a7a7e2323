#pragma once

// A random desktop for the soak test, and what the program must list for it. The shape of
// the window tree comes from the benchmarks' generator and is then pruned at random; the
// rest is drawn so that the awkward cases come up often: empty desktops, handles above
// 32767, untitled windows, class names with "#32" and "#42" (cut or not by the 128-byte
// buffer), titles that hold them, long titles, stale modules and icons, extra byte counts
// from 0 to 200.
//
// The desktop given out is a copy; this object keeps the original as the truth the
// program's trees are checked against, whatever is destroyed in the copy later.

#include "snapshot/Desktop.h"
#include "win16/win16.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace testing {

class RandomDesktop {
public:
    explicit RandomDesktop(std::mt19937& random);

    const win16::Desktop& desktop() const { return desktop_; }
    // Every window handle, in tree order.
    const std::vector<win16::HWND>& handles() const { return order_; }
    int windowCount() const { return static_cast<int>(order_.size()); }

    bool knows(win16::HWND hwnd) const { return windows_.contains(hwnd); }
    // 0 for a top-level window; only for known handles.
    win16::HWND parentOf(win16::HWND hwnd) const;
    bool isAncestor(win16::HWND ancestor, win16::HWND hwnd) const;
    const win16::WindowClass& classOf(win16::HWND hwnd) const;

    // What the program lists a window by: the title as the 128-byte buffer gives it, or
    // "{ ClassName: ... }"; nothing for an untitled system window that the walk hides.
    std::string entryText(win16::HWND hwnd) const;
    std::optional<std::string> listedText(win16::HWND hwnd, bool topLevel) const;

    // The title and the class name as the 128-byte buffer gives them.
    std::string titleOf(win16::HWND hwnd) const;
    std::string classNameOf(win16::HWND hwnd) const;

    // Whether copying the icon gives a picture (a listed icon), or fails (a stale handle).
    bool hasIcon(win16::HICON icon) const;

private:
    struct Entry {
        const win16::Window* window = nullptr;
        win16::HWND parent = 0;
    };
    void index(const std::vector<win16::Window>& windows, win16::HWND parent);

    win16::Desktop desktop_;
    std::vector<win16::HWND> order_;
    std::unordered_map<win16::HWND, Entry> windows_;
    std::unordered_map<std::string, const win16::WindowClass*> classes_; // upper-case names
};

} // namespace testing
