/*
 * Holds a whole desktop in memory and answers window-system calls from it. Windows are nodes in
 * one array, reached from a handle through slots_ and linked by handle to parent, siblings and
 * first and last child; their titles and extra bytes lie in two shared blocks, addressed by offset
 * and length. Both constructors take in classes, modules and icons, then windows, then native
 * facts, since windows are checked against the classes and facts against the windows. Windows,
 * classes and icon copies can be added later, and windows and copies taken out again.
 */
#include "win16/simulated/SimulatedDesktop.h"

#include "win16/Codepage.h"
#include "win16/simulated/IconImage.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace win16 {

namespace {

// A native id that is a number ("0x800017", "8388631"), as a user may type it either way.
std::optional<std::uint64_t> numericId(std::string_view id) {
    // from_chars takes no 0x prefix itself, so it is cut off here. "0x800017" and "8388631" both
    // give 8388631, which lets either spelling find the same window.
    const bool hex = id.starts_with("0x") || id.starts_with("0X");
    const std::string_view digits = hex ? id.substr(2) : id;
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The digits must be used up to the last one: "12ab" stops after 12 and is no number, and
    // neither is a bare "0x" or a value past 64 bits.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Little-endian: byte offset o is the low byte of the word at o. Every byte past the
// count the class reserves, or past the bytes the desktop gives, reads 0.
WORD wordAt(std::basic_string_view<std::uint8_t> bytes, WORD count, int offset) {
    // Turned into an unsigned position, -1 would lie past the end, but the position after it wraps
    // to 0, and the first byte would come out as the high half.
    if (offset < 0) {
        return 0;
    }
    const auto byteAt = [&](std::size_t position) -> unsigned {
        return position < count && position < bytes.size() ? bytes[position] : 0u;
    };
    const auto low = static_cast<std::size_t>(offset);
    // With 3 reserved bytes, the last of them 0x7F, offset 2 gives 0x007F: the high byte is past
    // the count.
    return static_cast<WORD>(byteAt(low) | (byteAt(low + 1) << 8));
}

} // namespace

SimulatedDesktop::SimulatedDesktop(Desktop desktop)
    : codePage_(desktop.codePage), classes_(std::make_move_iterator(desktop.classes.begin()),
                                            std::make_move_iterator(desktop.classes.end())) {
    addResources(desktop.modules, desktop.icons);
    // Counted first, so that the nodes are never moved while they are made.
    std::size_t windows = 0;
    std::size_t titleBytes = 0;
    std::size_t extraBytes = 0;
    std::vector<const Window*> counted;
    // nullptr stands for the list of top-level windows; each window found is queued in turn, so
    // the whole tree is counted without recursion.
    for (counted.push_back(nullptr); !counted.empty();) {
        const auto& list = counted.back() != nullptr ? counted.back()->children : desktop.windows;
        counted.pop_back();
        windows += list.size();
        for (const Window& window : list) {
            titleBytes += window.title.size();
            extraBytes += window.wndExtraBytes.size();
            counted.push_back(&window);
        }
    }
    // One more than the windows, for node 0, which no window uses because a slot of 0 means no
    // window. The cap keeps an oversized tree from reserving more nodes than 16-bit handles can
    // name.
    nodes_.reserve(1 + std::min<std::size_t>(windows, 0xFFFF));
    titles_.reserve(titleBytes);
    extraBytes_.reserve(extraBytes);
    for (Window& top : desktop.windows) {
        addTree(top, 0);
    }
    addRecordedFacts(desktop.nativeFacts);
}

// The blocks of the desktop as read become the desktop's own: its windows' texts and extra
// bytes are not copied again.
SimulatedDesktop::SimulatedDesktop(FlatDesktop desktop)
    : codePage_(desktop.codePage), classes_(std::make_move_iterator(desktop.classes.begin()),
                                            std::make_move_iterator(desktop.classes.end())),
      titles_(std::move(desktop.texts)), extraBytes_(std::move(desktop.extraBytes)) {
    addResources(desktop.modules, desktop.icons);
    nodes_.reserve(1 + std::min<std::size_t>(desktop.windows.size(), 0xFFFF));
    for (const FlatWindow& window : desktop.windows) {
        if (window.handle == 0 || isWindow(window.handle)) {
            throw WindowSystemError("window handle " + std::to_string(window.handle) +
                                    " cannot be used");
        }
        // A parent has to come before its children in the list, since only windows added already
        // pass isWindow. The offsets are widened before the sum, so that a 32-bit total cannot
        // wrap round to a small one and pass.
        if ((window.parent != 0 && !isWindow(window.parent)) ||
            window.classIndex >= classes_.size() ||
            std::size_t{window.titleOffset} + window.titleLength > titles_.size() ||
            std::size_t{window.extraOffset} + window.extraLength > extraBytes_.size()) {
            throw WindowSystemError("window " + std::to_string(window.handle) +
                                    " is not one of this desktop");
        }
        Node added;
        added.windowClass = &classes_[window.classIndex];
        added.titleOffset = window.titleOffset;
        added.titleLength = window.titleLength;
        added.extraOffset = window.extraOffset;
        added.extraLength = window.extraLength;
        addNode(window.handle, window.parent, added);
    }
    addRecordedFacts(desktop.nativeFacts);
}

// Refuses a zero or repeated handle. Icons are decoded here, once; one that cannot be decoded
// still keeps its handle, with a null picture that copyIcon refuses.
void SimulatedDesktop::addResources(std::vector<Module>& modules, std::vector<Icon>& icons) {
    for (const WindowClass& windowClass : classes_) {
        addClass(windowClass);
    }
    for (Module& module : modules) {
        if (module.handle == 0 || !modules_.emplace(module.handle, std::move(module.file)).second) {
            throw WindowSystemError("module handle " + std::to_string(module.handle) +
                                    " cannot be used");
        }
    }
    for (Icon& icon : icons) {
        if (icon.handle == 0 ||
            !icons_.emplace(icon.handle, IconEntry{decodedIcon(icon), false}).second) {
            throw WindowSystemError("icon handle " + std::to_string(icon.handle) +
                                    " cannot be used");
        }
    }
}

// Runs once the windows exist, because facts for an unknown window, or a second set for the same
// one, are refused.
void SimulatedDesktop::addRecordedFacts(std::vector<RecordedFacts>& recorded) {
    for (RecordedFacts& facts : recorded) {
        const HWND hwnd = facts.window;
        if (!isWindow(hwnd) || recorded_.contains(hwnd)) {
            throw WindowSystemError("the native facts of window " + std::to_string(hwnd) +
                                    " cannot be used");
        }
        byNativeId_.emplace(facts.nativeId, hwnd);
        if (const auto number = numericId(facts.nativeId)) {
            byNumericId_.emplace(*number, hwnd);
        }
        // Moved last, as both indexes above read nativeId first.
        recorded_.emplace(hwnd, std::move(facts));
    }
}

std::string SimulatedDesktop::nativeId(HWND hwnd) const {
    const auto found = recorded_.find(hwnd);
    return found != recorded_.end() ? found->second.nativeId : std::string();
}

HWND SimulatedDesktop::windowOfNativeId(std::string_view id) {
    // A handle taken out and made again is another window, with no recorded facts.
    const auto living = [this](HWND hwnd) -> HWND { return recorded_.contains(hwnd) ? hwnd : 0; };
    // The text as recorded wins over its number. When it matches a window that has gone, the
    // answer is 0 and the number is not tried.
    if (const auto found = byNativeId_.find(std::string(id)); found != byNativeId_.end()) {
        return living(found->second);
    }
    const auto number = numericId(id);
    const auto found = number ? byNumericId_.find(*number) : byNumericId_.end();
    return found != byNumericId_.end() ? living(found->second) : 0;
}

NativeFacts SimulatedDesktop::nativeFacts(HWND hwnd) const {
    if (recorded_.empty()) {
        return WindowSystem::nativeFacts(hwnd);
    }
    NativeFacts facts;
    if (hwnd == 0 || !isWindow(hwnd)) {
        facts.status = NativeFacts::Status::Gone;
        facts.reason = "window gone";
        return facts;
    }
    const auto found = recorded_.find(hwnd);
    // The window is there but came without facts, or was made after loading, which is not the same
    // as gone.
    if (found == recorded_.end()) {
        facts.status = NativeFacts::Status::NotAvailable;
        facts.reason = "not recorded";
        return facts;
    }
    facts.status = NativeFacts::Status::Available;
    facts.recorded = true;
    facts.nativeId = found->second.nativeId;
    facts.facts = found->second.facts;
    return facts;
}

// The class must be an element of classes_, as its address is kept. When a name is in use already,
// the first class stays in the index and the name is marked as shared, which makes classFor refuse
// it without an index.
void SimulatedDesktop::addClass(const WindowClass& windowClass) {
    const std::string name = upperCase(windowClass.name, codePage_);
    if (!classesByName_.emplace(name, &windowClass).second) {
        sharedNames_.insert(name); // its windows say which class is theirs by index
    }
    if (windowClass.icon != 0) {
        classIconHandles_.insert(windowClass.icon);
    }
}

bool SimulatedDesktop::registerClass(WindowClass windowClass) {
    if (classesByName_.contains(upperCase(windowClass.name, codePage_))) {
        return false;
    }
    // Nodes and the name index hold pointers to earlier classes, so classes_ must be a container
    // whose elements stay put when one is appended.
    classes_.push_back(std::move(windowClass));
    addClass(classes_.back());
    return true;
}

void SimulatedDesktop::createWindow(HWND parent, Window window) {
    if (parent != 0 && !isWindow(parent)) {
        throw WindowSystemError("no window " + std::to_string(parent) + " to open a window in");
    }
    // Checked as a whole first, so that a refused tree leaves nothing behind.
    std::unordered_set<HWND> handles;
    std::vector<const Window*> pending{&window};
    while (!pending.empty()) {
        const Window* checked = pending.back();
        pending.pop_back();
        if (checked->handle == 0 || isWindow(checked->handle) ||
            !handles.insert(checked->handle).second) {
            throw WindowSystemError("window handle " + std::to_string(checked->handle) +
                                    " cannot be used");
        }
        // Called for its checks alone: it throws for an unknown, shared or mismatched class.
        classFor(*checked);
        for (const Window& child : checked->children) {
            pending.push_back(&child);
        }
    }
    // A taken-out window leaves its node behind, and slots number at most 65,535 nodes.
    if (nodes_.size() + handles.size() > 0x10000) {
        throw WindowSystemError("the desktop has no room for more windows");
    }
    addTree(window, parent);
}

// Depth first without recursion, so that no desktop can exhaust the stack; each window is
// linked behind the siblings before it.
void SimulatedDesktop::addTree(Window& top, HWND parent) {
    std::vector<std::pair<Window*, HWND>> pending{{&top, parent}};
    while (!pending.empty()) {
        const auto [window, above] = pending.back();
        pending.pop_back();
        addWindow(*window, above);
        // Pushed last child first, so that the first is popped next. For children A and B, with A1
        // in A, the windows are added as A, A1, B, and siblings keep their order.
        for (auto child = window->children.rbegin(); child != window->children.rend(); ++child) {
            pending.emplace_back(&*child, window->handle);
        }
    }
}

void SimulatedDesktop::addWindow(Window& window, HWND parent) {
    if (window.handle == 0) {
        throw WindowSystemError("a window has handle 0");
    }
    const WindowClass* windowClass = nullptr;
    if (window.classIndex) {
        windowClass = classFor(window);
    } else {
        // Siblings mostly share a class: the last one found is tried first.
        if (lastClass_ == nullptr || window.className != lastClassName_) {
            // The remembered class stays right for later windows: classes are not removed, and
            // registerClass refuses a name in use. When classFor throws, the old pair is left as
            // it was.
            lastClass_ = classFor(window);
            lastClassName_ = window.className;
        }
        windowClass = lastClass_;
    }
    if (isWindow(window.handle)) {
        throw WindowSystemError("window handle " + std::to_string(window.handle) +
                                " is used twice");
    }
    Node added;
    added.windowClass = windowClass;
    // Every window's title and extra bytes in one block each: 65,535 windows take a few MiB.
    added.titleOffset = static_cast<std::uint32_t>(titles_.size());
    added.titleLength = static_cast<std::uint32_t>(window.title.size());
    titles_.append(window.title.data(), window.title.size());
    added.extraOffset = static_cast<std::uint32_t>(extraBytes_.size());
    added.extraLength =
        static_cast<std::uint16_t>(std::min<std::size_t>(window.wndExtraBytes.size(), 0xFFFF));
    extraBytes_.insert(extraBytes_.end(), window.wndExtraBytes.begin(),
                       window.wndExtraBytes.begin() + added.extraLength);
    addNode(window.handle, parent, added);
}

void SimulatedDesktop::addNode(HWND hwnd, HWND parent, Node added) {
    added.parent = parent;
    // Handles are unique and non-zero, so there are at most 65,535 nodes besides node 0.
    slots_[hwnd] = static_cast<std::uint16_t>(nodes_.size());
    nodes_.push_back(added);
    // Linked last: node(hwnd) finds the new node only once its slot and the node itself are in
    // place.
    link(hwnd, node(hwnd));
}

// Names are compared in upper case, in the desktop's code page. An index decides between classes
// of one name, but must still point at a class of the window's own class name; without an index,
// the name has to belong to exactly one class.
const WindowClass* SimulatedDesktop::classFor(const Window& window) const {
    const std::string name = upperCase(window.className, codePage_);
    if (window.classIndex) {
        if (*window.classIndex >= classes_.size() ||
            upperCase(classes_[*window.classIndex].name, codePage_) != name) {
            throw WindowSystemError("window " + std::to_string(window.handle) +
                                    " names a class at an index of another name");
        }
        return &classes_[*window.classIndex];
    }
    const auto found = classesByName_.find(name);
    if (found == classesByName_.end()) {
        throw WindowSystemError("no class named \"" + window.className + "\"");
    }
    if (sharedNames_.contains(name)) {
        throw WindowSystemError("several classes are named \"" + window.className + "\"");
    }
    return found->second;
}

// Appends to the end of the parent's child list, or of the top-level list when parent is 0. The
// references may reach into the parent's node, so nodes_ must not grow while they are in use.
void SimulatedDesktop::link(HWND hwnd, Node& linked) {
    HWND& first = linked.parent != 0 ? node(linked.parent).firstChild : firstTopLevel_;
    HWND& last = linked.parent != 0 ? node(linked.parent).lastChild : lastTopLevel_;
    linked.previous = last;
    linked.next = 0;
    if (last != 0) {
        node(last).next = hwnd;
    } else {
        first = hwnd;
    }
    last = hwnd;
}

// Closes the gap between the neighbours and moves the list's ends where needed. The node's own
// links stay as they were; destroyWindow blanks them through forget afterwards.
void SimulatedDesktop::unlink(const Node& unlinked) {
    HWND& first = unlinked.parent != 0 ? node(unlinked.parent).firstChild : firstTopLevel_;
    HWND& last = unlinked.parent != 0 ? node(unlinked.parent).lastChild : lastTopLevel_;
    if (unlinked.previous != 0) {
        node(unlinked.previous).next = unlinked.next;
    } else {
        first = unlinked.next;
    }
    if (unlinked.next != 0) {
        node(unlinked.next).previous = unlinked.previous;
    } else {
        last = unlinked.previous;
    }
}

// The pointer reaches into nodes_ and must not be kept across a call that adds windows, which may
// move them.
const SimulatedDesktop::Node* SimulatedDesktop::find(HWND hwnd) const {
    return isWindow(hwnd) ? &node(hwnd) : nullptr;
}

const WindowClass* SimulatedDesktop::classOf(HWND hwnd) const {
    const Node* found = find(hwnd);
    return found != nullptr ? found->windowClass : nullptr;
}

// Every descendant of parent, depth first, each window before its children.
std::vector<HWND> SimulatedDesktop::descendants(HWND parent) const {
    std::vector<HWND> handles;
    const Node* start = find(parent);
    HWND hwnd = start != nullptr ? start->firstChild : HWND{0};
    while (hwnd != 0) {
        handles.push_back(hwnd);
        const Node* walked = &node(hwnd);
        if (walked->firstChild != 0) {
            hwnd = walked->firstChild;
            continue;
        }
        // A leaf without a next sibling climbs until an ancestor has one, but not past the
        // children of `parent`. Under P with children A and B, and A1 in A, the walk goes A, A1,
        // back up to A, then B, and ends there on a next of 0.
        while (walked->next == 0 && walked->parent != parent) {
            walked = &node(walked->parent);
        }
        hwnd = walked->next;
    }
    return handles;
}

// The walk runs over handles taken before the first call, so that a visitor may destroy
// windows; a window destroyed before its turn is passed over.
bool SimulatedDesktop::visitLiving(const std::vector<HWND>& handles, const Visitor& visit) const {
    for (const HWND hwnd : handles) {
        if (isWindow(hwnd) && !visit(hwnd)) {
            return false;
        }
    }
    return true;
}

bool SimulatedDesktop::enumWindows(const Visitor& visit) {
    std::vector<HWND> handles;
    for (HWND hwnd = firstTopLevel_; hwnd != 0; hwnd = node(hwnd).next) {
        handles.push_back(hwnd);
    }
    return visitLiving(handles, visit);
}

// An unknown parent gives no walk and false; a window without children true.
bool SimulatedDesktop::enumChildWindows(HWND parent, const Visitor& visit) {
    if (!isWindow(parent)) {
        return false;
    }
    return visitLiving(descendants(parent), visit);
}

std::string SimulatedDesktop::windowText(HWND hwnd) const {
    const Node* found = find(hwnd);
    // Titles follow one another in the block with no terminator, so the length alone marks the
    // end.
    return found != nullptr ? std::string(titles_.data() + found->titleOffset, found->titleLength)
                            : std::string();
}

std::string SimulatedDesktop::className(HWND hwnd) const {
    const WindowClass* windowClass = classOf(hwnd);
    return windowClass != nullptr ? windowClass->name : std::string();
}

WORD SimulatedDesktop::classWord(HWND hwnd, int index) const {
    const WindowClass* windowClass = classOf(hwnd);
    if (windowClass == nullptr) {
        return 0;
    }
    switch (index) {
    case GCW_STYLE:
        return windowClass->style;
    case GCW_CBCLSEXTRA:
        return windowClass->clsExtra;
    case GCW_CBWNDEXTRA:
        return windowClass->wndExtra;
    case GCW_HMODULE:
        return windowClass->module;
    case GCW_HICON:
        return windowClass->icon;
    // The named indexes are negative in the Windows API, so what is left is an offset into the
    // class's extra bytes; other negative values give 0.
    default:
        return wordAt({windowClass->clsExtraBytes.data(), windowClass->clsExtraBytes.size()},
                      windowClass->clsExtra, index);
    }
}

// Two limits apply: the class's wndExtra and the bytes the window brought. With wndExtra 4 and
// stored bytes 0x34 0x12, offset 0 gives 0x1234 and offset 2 gives 0.
WORD SimulatedDesktop::windowWord(HWND hwnd, int offset) const {
    const Node* found = find(hwnd);
    if (found == nullptr) {
        return 0;
    }
    return wordAt({extraBytes_.data() + found->extraOffset, found->extraLength},
                  found->windowClass->wndExtra, offset);
}

std::string SimulatedDesktop::moduleFileName(HINSTANCE module) const {
    const auto found = modules_.find(module);
    return found != modules_.end() ? found->second : std::string();
}

// The module only names the new icon's owner; the simulated window manager keeps no
// owners, so every copy lives until destroyIcon.
HICON SimulatedDesktop::copyIcon(HINSTANCE, HICON icon) {
    if (icon == 0) {
        return 0;
    }
    const auto found = icons_.find(icon);
    if (found == icons_.end() || found->second.image.isNull()) {
        throw WindowSystemError("icon " + std::to_string(icon) + " cannot be copied");
    }
    Picture image = found->second.image;
    const HICON copy = freeIconHandle();
    icons_.emplace(copy, IconEntry{std::move(image), true});
    ++liveCopies_;
    return copy;
}

// Even handles, as the window manager hands them out, never one the desktop lists or a
// class names (a stale class icon must stay stale).
HICON SimulatedDesktop::freeIconHandle() {
    // 0x8000 steps of 2 try each even 16-bit handle once, wrapping round through 0, which is
    // skipped. The search goes on from the last handle given, so a destroyed copy's number is not
    // used again at once.
    for (unsigned tried = 0; tried < 0x8000u; ++tried) {
        const HICON candidate = nextIconHandle_;
        nextIconHandle_ = static_cast<HICON>(nextIconHandle_ + 2u);
        if (candidate != 0 && !icons_.contains(candidate) &&
            !classIconHandles_.contains(candidate)) {
            return candidate;
        }
    }
    throw WindowSystemError("no icon handle is free");
}

bool SimulatedDesktop::destroyIcon(HICON icon) {
    const auto found = icons_.find(icon);
    const bool copy = found != icons_.end() && found->second.copy;
    // Only copies can be destroyed. A request for an icon the desktop lists or a class names is
    // counted and refused; an unknown handle is refused without counting.
    if (!copy) {
        if (found != icons_.end() || classIconHandles_.contains(icon)) {
            ++classIconDestroyRequests_;
        }
        return false;
    }
    icons_.erase(found);
    --liveCopies_;
    return true;
}

Picture SimulatedDesktop::iconImage(HICON icon) const {
    const auto found = icons_.find(icon);
    return found != icons_.end() ? found->second.image : Picture();
}

bool SimulatedDesktop::destroyWindow(HWND hwnd) {
    if (!isWindow(hwnd)) {
        return false;
    }
    // Gathered while the links still stand, since forget blanks them. Only the top window is
    // unlinked, as everything below goes with it.
    const std::vector<HWND> gone = descendants(hwnd);
    unlink(node(hwnd));
    for (const HWND descendant : gone) {
        forget(descendant);
    }
    forget(hwnd);
    return true;
}

void SimulatedDesktop::forget(HWND hwnd) {
    // Blanked before the slot is cleared, since the slot is the way to the node. The node keeps
    // its place in nodes_, and the title and extra bytes theirs in the blocks, so that the offsets
    // of other windows still hold.
    node(hwnd) = Node{};
    slots_[hwnd] = 0;
    recorded_.erase(hwnd); // a window made later with this handle is another one
}

} // namespace win16

namespace win16 {

namespace {

// Reads the desktop from the program's Qt resources; a failure to open is raised as a
// SnapshotError with Qt's own reason.
FlatDesktop builtinFlatDesktop() {
    const QString path = QStringLiteral(":/win16/desktop.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SnapshotError(path.toStdString(), "",
                            "cannot be read (" + file.errorString().toStdString() + ")");
    }
    const QByteArray bytes = file.readAll();
    return parseFlatSnapshot(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        path.toStdString());
}

} // namespace

Desktop builtinDesktop() {
    return treeDesktop(builtinFlatDesktop());
}

std::shared_ptr<SimulatedDesktop> loadSimulatedDesktop(const std::string& snapshotFile) {
    // An empty file name chooses the built-in desktop. The flat desktop is a temporary that ends
    // with this statement, so what is left of it is freed before the trim below.
    auto desktop = std::make_shared<SimulatedDesktop>(
        snapshotFile.empty() ? builtinFlatDesktop() : readFlatSnapshotFile(snapshotFile));
#ifdef __GLIBC__
    // The freed texts of the desktop as read lie among what is kept; whole free pages of
    // them go back (some MiB at 65,535 windows).
    ::malloc_trim(0);
#endif
    return desktop;
}

} // namespace win16
