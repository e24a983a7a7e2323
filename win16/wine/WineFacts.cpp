/*
 * Turns the agent's description of one window into a record of labelled facts for display. A
 * window that is no longer alive yields a record with just its id, a status and a reason. For a
 * live one, nativeFactsOf walks the groups from General to Process and appends each fact through
 * FactList, so the order of the calls is the order of the facts in the record. Where a handle,
 * path or id does not exist or apply, a missing fact with a reason stands in its place. Nothing is
 * kept between calls.
 */
#include "win16/wine/WineFacts.h"

#include "win16/wine/WindowStyles.h"

#include <cstdio>

namespace win16 {

namespace {

// The WS_CHILD bit of a window's style; it decides below whether a control id means anything.
constexpr std::uint32_t kChild = 0x40000000;

// The size is right minus left and bottom minus top, so (-8, -8)-(1928, 1048) reads 1936 x 1056.
// The subtraction is done in 64 bits because edges far apart, one of them negative, could overflow
// an int.
std::string rectText(const agent::Rect& rect) {
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d), %lld x %lld", rect.left, rect.top,
                  rect.right, rect.bottom, static_cast<long long>(rect.right) - rect.left,
                  static_cast<long long>(rect.bottom) - rect.top);
    return text;
}

std::string yesNo(bool value) {
    return value ? "yes" : "no";
}

// Unpadded lower-case hex, used for X window ids; Windows handles go through spelledHandle
// instead.
std::string lowerHex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Appends to a record it holds by reference, so the record must outlive it.
class FactList {
public:
    explicit FactList(NativeFacts& record) : record_(record) {}

    void text(FactGroup group, const char* key, const char* label, std::string value) {
        record_.facts.push_back(facts::fact(group, key, label, std::move(value)));
    }
    // Carries the value twice: as the text to show and as the plain number behind it.
    void number(FactGroup group, const char* key, const char* label, std::string value,
                std::int64_t number) {
        record_.facts.push_back(facts::number(group, key, label, std::move(value), number));
    }
    void missing(FactGroup group, const char* key, const char* label, std::string why) {
        record_.facts.push_back(facts::missing(group, key, label, std::move(why)));
    }
    // A zero handle means there is no such window, so `none` is given as the reason; any other
    // handle becomes a link holding both its spelling and its number.
    void window(FactGroup group, const char* key, const char* label, std::uint64_t handle,
                const char* none) {
        if (handle == 0) {
            missing(group, key, label, none);
            return;
        }
        record_.facts.push_back(facts::link(group, key, label, spelledHandle(handle),
                                            static_cast<std::int64_t>(handle)));
    }

private:
    NativeFacts& record_;
};

} // namespace

// Eight digits are a minimum, not a limit: 0x1004A gives "0x0001004A", while a value above 32 bits
// grows to as many as 16 digits, which still fit the buffer.
std::string spelledHandle(std::uint64_t handle) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(handle));
    return text;
}

NativeFacts nativeFactsOf(const agent::WindowFacts& facts) {
    NativeFacts record;
    // Set before the check for a gone window, so that its record still tells which window was
    // asked for.
    record.nativeId = spelledHandle(facts.window);
    if (!facts.alive) {
        record.status = NativeFacts::Status::Gone;
        record.reason = "window gone";
        return record;
    }
    record.status = NativeFacts::Status::Available;
    FactList list(record);
    using G = FactGroup;
    list.number(G::General, "native_id", "Native id", record.nativeId,
                static_cast<std::int64_t>(facts.window));
    list.text(G::General, "title", "Title", facts.title);
    const agent::Rect& rect = facts.windowRect;
    list.text(G::General, "window_rect", "Window rectangle", rectText(rect));
    list.number(G::General, "absolute_x", "Absolute upper-left X", std::to_string(rect.left),
                rect.left);
    list.number(G::General, "absolute_y", "Absolute upper-left Y", std::to_string(rect.top),
                rect.top);
    // Widened before subtracting, as in rectText, so that the text and the number agree with the
    // rectangle's own line.
    list.number(G::General, "width", "Width",
                std::to_string(static_cast<std::int64_t>(rect.right) - rect.left),
                static_cast<std::int64_t>(rect.right) - rect.left);
    list.number(G::General, "height", "Height",
                std::to_string(static_cast<std::int64_t>(rect.bottom) - rect.top),
                static_cast<std::int64_t>(rect.bottom) - rect.top);
    list.text(G::General, "client_rect", "Client rectangle", rectText(facts.clientRect));
    list.text(G::General, "visible", "Visible", yesNo(facts.visible));
    list.text(G::General, "enabled", "Enabled", yesNo(facts.enabled));
    list.text(G::General, "iconic", "Iconic", yesNo(facts.iconic));
    list.text(G::General, "zoomed", "Zoomed", yesNo(facts.zoomed));
    // Windows keeps a child's id and a top-level window's menu handle in the same place, so the
    // value is shown as a control id for child windows only.
    const bool child = (facts.style & kChild) != 0;
    if (child) {
        list.number(G::General, "control_id", "Control id", std::to_string(facts.controlId),
                    static_cast<std::int64_t>(facts.controlId));
    } else {
        list.missing(G::General, "control_id", "Control id", "not a child window");
    }
    list.number(G::General, "instance_handle", "Instance", spelledHandle(facts.instance),
                static_cast<std::int64_t>(facts.instance));
    if (facts.instanceFile.empty()) {
        list.missing(G::General, "instance_module", "Instance module", "not available");
    } else {
        list.text(G::General, "instance_module", "Instance module", facts.instanceFile);
    }
    if (facts.windowProc != 0) {
        list.number(G::General, "window_procedure", "Window procedure",
                    spelledHandle(facts.windowProc), static_cast<std::int64_t>(facts.windowProc));
    } else {
        // The agent's error number goes into the reason: error 5 reads "refused to another process
        // (error 5)".
        list.missing(G::General, "window_procedure", "Window procedure",
                     "refused to another process (error " + std::to_string(facts.windowProcError) +
                         ")");
    }
    if (facts.xWindow != 0) {
        list.number(G::General, "x_window", "X window", lowerHex(facts.xWindow),
                    static_cast<std::int64_t>(facts.xWindow));
    } else {
        // The reason depends on the style: a child is drawn inside its top-level window's X
        // window, whereas a top-level window merely has none set.
        list.missing(G::General, "x_window", "X window",
                     child ? "none: a child window is drawn in its top-level window's" : "not set");
    }

    list.number(G::Styles, "style", "Style", hex32(facts.style), facts.style);
    list.text(G::Styles, "style_names", "Style names", windowStyleNames(facts.style));
    list.number(G::Styles, "ex_style", "Extended style", hex32(facts.exStyle), facts.exStyle);
    list.text(G::Styles, "ex_style_names", "Extended style names",
              extendedStyleNames(facts.exStyle));

    // Zero is a normal answer for both links, and each has its own wording for it.
    list.window(G::Links, "parent", "Parent", facts.parent, "none: a top-level window");
    list.window(G::Links, "owner", "Owner", facts.owner, "none");

    list.text(G::Class, "class", "Class name", facts.className);
    list.number(G::Class, "class_style", "Class style", hex32(facts.classStyle), facts.classStyle);
    list.text(G::Class, "class_style_names", "Class style names",
              classStyleNames(facts.classStyle));

    list.number(G::Process, "pid", "Process id", std::to_string(facts.processId), facts.processId);
    list.number(G::Process, "thread_id", "Thread id", std::to_string(facts.threadId),
                facts.threadId);
    // An empty path becomes a missing fact, so the reader sees a reason and not a blank value.
    if (facts.processFile.empty()) {
        list.missing(G::Process, "executable", "Executable", "not available");
    } else {
        list.text(G::Process, "executable", "Executable", facts.processFile);
    }
    return record;
}

} // namespace win16
