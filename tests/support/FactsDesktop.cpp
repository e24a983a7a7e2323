/*
 * Keeps a record of parents and children beside the simulated desktop, and makes native ids and
 * facts from it. The constructor and addChild fill the record, nativeFacts reads it. Destroyed
 * windows stay in the record, so the methods ask isWindow whether a handle still exists. Ids and
 * handles convert both ways through kIdBase.
 */
#include "support/FactsDesktop.h"

#include <charconv>
#include <cstdio>

namespace testing {

namespace {

win16::Fact fact(win16::FactGroup group, std::string key, std::string label, std::string value,
                 std::string link = {}) {
    win16::Fact made;
    made.group = group;
    made.key = std::move(key);
    made.label = std::move(label);
    made.value = std::move(value);
    made.link = std::move(link);
    return made;
}

} // namespace

FactsDesktop::FactsDesktop(const std::vector<TestWindow>& windows) : CountingDesktop(windows) {
    for (const TestWindow& window : windows) {
        remember(0, window);
    }
}

void FactsDesktop::remember(win16::HWND parent, const TestWindow& window) {
    parents_[window.handle] = parent;
    children_[parent].push_back(window.handle);
    for (const TestWindow& child : window.children) {
        remember(window.handle, child);
    }
}

// Call this on a FactsDesktop, not through a CountingDesktop reference: the base method is not
// virtual and records no parent, and nativeFacts would then throw from parents_.at.
void FactsDesktop::addChild(win16::HWND parent, const TestWindow& child) {
    CountingDesktop::addChild(parent, child);
    remember(parent, child);
}

std::string FactsDesktop::idOf(win16::HWND hwnd) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", kIdBase + hwnd);
    return text;
}

std::string FactsDesktop::nativeId(win16::HWND hwnd) const {
    return hwnd != 0 && isWindow(hwnd) ? idOf(hwnd) : std::string();
}

// Takes prefixed hex or plain decimal: "0x1c00005" and "29360133" both give 5 if that window
// exists. The answer 0 means no window.
win16::HWND FactsDesktop::windowOfNativeId(std::string_view id) {
    unsigned value = 0;
    const bool hex = id.starts_with("0x") || id.starts_with("0X");
    // from_chars does not accept a 0x prefix, so it is removed here; "0x" alone leaves no digits
    // and gives 0.
    const std::string_view digits = hex ? id.substr(2) : id;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The digits must fill the whole text. The base itself would mean handle 0, a smaller value
    // would wrap in the subtraction, and an offset above 0xffff would be cut by the cast to
    // another window's handle.
    if (error != std::errc() || end != digits.data() + digits.size() || value <= kIdBase ||
        value - kIdBase > 0xffff) {
        return 0;
    }
    const auto hwnd = static_cast<win16::HWND>(value - kIdBase);
    return isWindow(hwnd) ? hwnd : 0;
}

win16::NativeFacts FactsDesktop::nativeFacts(win16::HWND hwnd) const {
    win16::NativeFacts facts;
    if (hwnd == 0 || !isWindow(hwnd)) {
        facts.status = win16::NativeFacts::Status::Gone;
        facts.reason = "window gone";
        return facts;
    }
    using G = win16::FactGroup;
    facts.status = win16::NativeFacts::Status::Available;
    facts.nativeId = idOf(hwnd);
    // The title and class name go through the counting overrides, so the facts of a live window
    // add two to textQueries().
    const std::string title = windowText(hwnd);
    facts.facts = {
        fact(G::General, "id", "Native id", facts.nativeId),
        fact(G::General, "title", "Title", title),
        fact(G::General, "width", "Width", std::to_string(100 + hwnd)),
        fact(G::Class, "class", "Class", className(hwnd)),
    };
    const win16::HWND parent = parents_.at(hwnd);
    facts.facts.push_back(parent != 0
                              ? fact(G::Links, "parent", "Parent", idOf(parent), idOf(parent))
                              : fact(G::Links, "parent", "Parent", "the root window"));
    if (const auto children = children_.find(hwnd); children != children_.end()) {
        for (const win16::HWND child : children->second) {
            // The record still lists destroyed children; they are left out here.
            if (isWindow(child)) {
                facts.facts.push_back(fact(G::Links, "child", "Child", idOf(child), idOf(child)));
            }
        }
    }
    win16::Fact pid = fact(G::Process, "pid", "Process id", "");
    pid.missing = "not set";
    facts.facts.push_back(pid);
    facts.facts.push_back(fact(G::Properties, "WM_NAME", "WM_NAME(STRING)", "\"" + title + "\""));
    return facts;
}

} // namespace testing
