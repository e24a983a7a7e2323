#pragma once

// The watched simulated desktop with native facts, as a live backend gives them, for the
// tests of what the program shows of them (Properties, the tree's native ids, Search, Copy)
// without a server. Each window's native id is its handle plus kIdBase in hex; its facts
// are its id, title and class, a rectangle made from its handle, its parent and children as
// links, one property and a process that "is not set". A window destroyed is gone.

#include "support/CountingDesktop.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing {

class FactsDesktop : public CountingDesktop {
public:
    static constexpr unsigned kIdBase = 0x1c00000;

    explicit FactsDesktop(const std::vector<TestWindow>& windows);

    // "0x1c00005" for handle 5.
    static std::string idOf(win16::HWND hwnd);

    std::string nativeId(win16::HWND hwnd) const override;
    win16::HWND windowOfNativeId(std::string_view id) override;
    win16::NativeFacts nativeFacts(win16::HWND hwnd) const override;

    // The same as CountingDesktop's, remembering the new window's parent.
    void addChild(win16::HWND parent, const TestWindow& child);

private:
    void remember(win16::HWND parent, const TestWindow& window);

    std::map<win16::HWND, win16::HWND> parents_;               // 0: top-level
    std::map<win16::HWND, std::vector<win16::HWND>> children_; // direct children, in order
};

} // namespace testing
