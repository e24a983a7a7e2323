#include "win16/x11/X11Windows.h"

#include "win16/x11/EventWatch.h"

#include "win16/LocalProcess.h"
#include "win16/WholeDesktopRead.h"
#include "win16/x11/PipelinedWalk.h"
#include "win16/x11/PixmapIcon.h"
#include "win16/x11/PropertyDecoders.h"
#include "win16/x11/PropertyText.h"
#include "win16/x11/Requests.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <span>
#include <unordered_set>
#include <utility>

namespace win16::x11 {

namespace {

// Class style bits set from X facts that mean the same (README, "Class words").
constexpr WORD kVRedraw = 0x0001;
constexpr WORD kHRedraw = 0x0002;
constexpr WORD kNoClose = 0x0200;
constexpr WORD kSaveBits = 0x0800;

constexpr std::uint32_t kTextLength = 64;      // 32-bit units: 256 bytes
constexpr std::uint32_t kProtocolsLength = 64; // atoms
// An icon property beyond 16 MiB is no icon anyone draws; it is read as malformed.
constexpr std::uint32_t kIconLength = 4U << 20;
constexpr std::uint32_t kHintsLength = 9; // the values of WM_HINTS
constexpr std::uint64_t kCopyIcons = std::uint64_t{1} << 32;
// How many parents a pick walks up from a window, at most, on its way to the root.
constexpr int kDeepestNesting = 64;

// The windows from the root's child that holds `window` down to the window itself (as far
// as kDeepestNesting parents reach); empty when the server gave no answer on the way.
std::vector<xcb_window_t> windowsFromTheTop(XcbConnection& connection, xcb_window_t window) {
    std::vector<xcb_window_t> chain{window};
    for (int depth = 0; depth < kDeepestNesting; ++depth) {
        PendingTree tree = askTree(connection, chain.back());
        const auto answer = tree.take();
        if (!answer.reply) {
            return {};
        }
        if (answer.reply->parent == connection.root() || answer.reply->parent == XCB_WINDOW_NONE) {
            break;
        }
        chain.push_back(answer.reply->parent);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::string thisHost() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

// The class style bits of a window from its attributes, whether it is a top-level window
// (only those are offered a Close) and its WM_PROTOCOLS; 0 for a window that has gone.
WORD styleOf(const xcb_get_window_attributes_reply_t* attributes, bool topLevel,
             const xcb_get_property_reply_t* protocols, xcb_atom_t deleteWindow) {
    if (attributes == nullptr) {
        return 0;
    }
    WORD style = 0;
    if (attributes->save_under != 0) {
        style |= kSaveBits;
    }
    // Forget gravity throws the contents away on every resize and exposes the whole window.
    if (attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
        attributes->bit_gravity == XCB_GRAVITY_BIT_FORGET) {
        style |= kHRedraw | kVRedraw;
    }
    // One that does not take WM_DELETE_WINDOW cannot be asked to close.
    if (topLevel) {
        bool takesDelete = false;
        if (protocols != nullptr && protocols->format == 32 && deleteWindow != XCB_ATOM_NONE) {
            const auto* listed = static_cast<const xcb_atom_t*>(
                xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(protocols)));
            const std::span<const xcb_atom_t> list(listed, protocols->value_len);
            takesDelete = std::find(list.begin(), list.end(), deleteWindow) != list.end();
        }
        if (!takesDelete) {
            style |= kNoClose;
        }
    }
    return style;
}

// The process a client says it is (_NET_WM_PID), where it says it runs on this machine
// (WM_CLIENT_MACHINE); 0 otherwise.
std::uint32_t claimedProcess(const Atoms& atoms, const xcb_get_property_reply_t* pid,
                             const xcb_get_property_reply_t* machine, const std::string& host) {
    if (pid == nullptr || pid->type != XCB_ATOM_CARDINAL || pid->format != 32 ||
        pid->value_len < 1) {
        return 0;
    }
    const auto claimedHost = propertyText(atoms, machine);
    if (!claimedHost || *claimedHost != host) {
        return 0;
    }
    return *static_cast<const std::uint32_t*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(pid)));
}

} // namespace

// While a walk's callbacks run, what the walk learned answers their queries; the outermost
// walk that ends forgets it, so that the next one asks afresh. A whole-desktop read keeps it
// until the read ends.
class X11Windows::WalkScope {
public:
    explicit WalkScope(X11Windows& desktop) : desktop_(desktop) {
        if (desktop_.walksRunning_++ == 0 && desktop_.wholeReads_ == 0) {
            desktop_.facts_.clear();
        }
    }
    ~WalkScope() {
        if (--desktop_.walksRunning_ == 0 && desktop_.wholeReads_ == 0) {
            desktop_.facts_.clear();
        }
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    X11Windows& desktop_;
};

X11Windows::X11Windows(const std::string& displayName, Notice notice)
    : connection_(displayName), notice_(std::move(notice)) {
    connection_.onDestroyed([this](xcb_window_t window) { windowDestroyed(window); });
    connection_.watch(connection_.root());
    connection_.flush();
}

std::optional<xcb_window_t> X11Windows::liveWindow(HWND hwnd) const {
    // Inside a walk or a whole-desktop read the events that came with the replies are
    // enough: asking the socket for more on every window costs a system call each, and a
    // window destroyed since answers its next request as gone all the same.
    if (walksRunning_ > 0 || wholeReads_ > 0) {
        connection_.readQueuedEvents();
    } else {
        connection_.readEvents();
    }
    // A server that closes destroys every window first: the loss is told all the same.
    connection_.noteLoss();
    reportLoss();
    return windows_.idOf(hwnd);
}

bool X11Windows::stillNames(HWND hwnd, xcb_window_t window) const {
    connection_.readQueuedEvents();
    return windows_.idOf(hwnd) == window;
}

std::optional<HWND> X11Windows::giveHandle(xcb_window_t window) const {
    const auto handle = windows_.handleFor(window);
    if (handle) {
        connection_.watch(window);
    }
    return handle;
}

void X11Windows::windowDestroyed(xcb_window_t window) {
    // What the running walk learned of the id stays: it may be of the window that took it.
    windows_.retire(window);
    icons_.retire(window);
}

const WindowFacts* X11Windows::remembered(xcb_window_t window) const {
    if (walksRunning_ == 0 && wholeReads_ == 0) {
        return nullptr;
    }
    const auto found = facts_.find(window);
    return found == facts_.end() ? nullptr : &found->second;
}

void X11Windows::reportLoss() const {
    if (connection_.takeLossNotice()) {
        throw WindowSystemError("the connection to the X display \"" + connection_.displayName() +
                                "\" was lost");
    }
}

bool X11Windows::visitAll(const std::vector<xcb_window_t>& windows, const Visitor& visit) {
    // Windows destroyed before the replies that listed these are forgotten first, so that a
    // new window with an old one's id gets a handle of its own.
    connection_.readQueuedEvents();
    bool completed = true;
    for (const xcb_window_t window : windows) {
        const auto handle = giveHandle(window);
        if (!handle) {
            continue; // every handle is taken: the window cannot be named
        }
        if (!visit(*handle)) {
            completed = false;
            break;
        }
    }
    noteRefusedHandles();
    connection_.flush(); // the watches go out now, not with the next request
    return completed;
}

void X11Windows::noteRefusedHandles() {
    if (windows_.refusedAny() && !tooManyTold_) {
        tooManyTold_ = true;
        if (notice_) {
            notice_("the display has more windows than the 65,535 handles that can name them; "
                    "the windows met after those are not listed");
        }
    }
}

bool X11Windows::enumWindows(const Visitor& visit) {
    if (walksRunning_ == 0) {
        connection_.readEvents();
        connection_.noteLoss();
        reportLoss();
        windows_.collect(); // the handles of gone windows that nothing holds any more
        icons_.collect();
    }
    const WalkScope scope(*this);
    PipelinedWalk walk(connection_, facts_);
    const std::vector<xcb_window_t> top = walk.topLevel(wholeReads_ > 0);
    reportLoss();
    return visitAll(top, visit);
}

bool X11Windows::subtreeKnown(xcb_window_t window) const {
    std::vector<xcb_window_t> pending{window};
    while (!pending.empty()) {
        const xcb_window_t next = pending.back();
        pending.pop_back();
        const WindowFacts* facts = remembered(next);
        if (facts == nullptr) {
            return false;
        }
        if (facts->gone) {
            continue;
        }
        if (!facts->children) {
            return false;
        }
        pending.insert(pending.end(), facts->children->begin(), facts->children->end());
    }
    return true;
}

// Each window before its children, topmost first within a level, with its depth below the
// window (1: a child); gone windows and what was below them are left out.
void X11Windows::depthFirst(xcb_window_t window,
                            std::vector<std::pair<xcb_window_t, int>>& out) const {
    std::vector<std::pair<xcb_window_t, int>> pending;
    const auto pushChildren = [&](xcb_window_t parent, int depth) {
        const WindowFacts* facts = remembered(parent);
        if (facts != nullptr && !facts->gone && facts->children) {
            for (auto child = facts->children->rbegin(); child != facts->children->rend();
                 ++child) {
                pending.emplace_back(*child, depth + 1);
            }
        }
    };
    pushChildren(window, 0);
    while (!pending.empty()) {
        const auto [next, depth] = pending.back();
        pending.pop_back();
        const WindowFacts* facts = remembered(next);
        if (facts == nullptr || facts->gone) {
            continue;
        }
        out.emplace_back(next, depth);
        pushChildren(next, depth);
    }
}

bool X11Windows::enumChildWindows(HWND parent, const Visitor& visit) {
    const auto window = liveWindow(parent);
    if (!window) {
        return true;
    }
    const WalkScope scope(*this);
    if (!subtreeKnown(*window)) {
        PipelinedWalk walk(connection_, facts_);
        walk.descend(*window);
        walk.run();
        reportLoss();
        if (!stillNames(parent, *window)) {
            return true; // destroyed: what was listed is another window's
        }
    }
    std::vector<std::pair<xcb_window_t, int>> below;
    depthFirst(*window, below);
    std::vector<xcb_window_t> descendants;
    descendants.reserve(below.size());
    for (const auto& [descendant, depth] : below) {
        descendants.push_back(descendant);
    }
    return visitAll(descendants, visit);
}

std::string X11Windows::windowText(HWND hwnd) const {
    const auto window = liveWindow(hwnd);
    if (!window) {
        return {};
    }
    if (const WindowFacts* facts = remembered(*window); facts != nullptr && facts->title) {
        return *facts->title;
    }
    FactBook asked;
    PipelinedWalk walk(connection_, asked);
    walk.describe(*window);
    walk.run();
    reportLoss();
    if (!stillNames(hwnd, *window)) {
        return {};
    }
    return asked[*window].title.value_or(std::string());
}

std::string X11Windows::className(HWND hwnd) const {
    const auto window = liveWindow(hwnd);
    if (!window) {
        return {};
    }
    if (const WindowFacts* facts = remembered(*window); facts != nullptr && facts->className) {
        return *facts->className;
    }
    PendingProperty wmClass = askProperty(connection_, *window, XCB_ATOM_WM_CLASS, kClassLength);
    PendingAttributes attributes = askAttributes(connection_, *window);
    connection_.flush();
    const auto classAnswer = wmClass.take();
    const auto attributesAnswer = attributes.take();
    reportLoss();
    if (!attributesAnswer.reply || !stillNames(hwnd, *window)) {
        return {}; // gone
    }
    if (auto name = wmClassText(connection_.atoms(), classAnswer.reply.get())) {
        return *name;
    }
    return attributesAnswer.reply->_class == XCB_WINDOW_CLASS_INPUT_ONLY ? "InputOnly"
                                                                         : "InputOutput";
}

WORD X11Windows::classWord(HWND hwnd, int index) const {
    const auto window = liveWindow(hwnd);
    if (!window) {
        return 0;
    }
    WORD word = 0;
    switch (index) {
    case GCW_STYLE:
        word = classStyle(*window);
        break;
    case GCW_HMODULE:
        word = moduleOf(*window);
        break;
    case GCW_HICON:
        word = iconOf(*window);
        break;
    default:
        return 0; // no class or window extra bytes: the counts are 0 and every offset past them
    }
    return stillNames(hwnd, *window) ? word : 0;
}

WORD X11Windows::windowWord(HWND, int) const {
    return 0;
}

WORD X11Windows::classStyle(xcb_window_t window) const {
    const Atoms& atoms = connection_.atoms();
    PendingAttributes attributes = askAttributes(connection_, window);
    PendingProperty protocols =
        askProperty(connection_, window, atoms.wmProtocols, kProtocolsLength);
    PendingProperty state = askProperty(connection_, window, atoms.wmState, 0);
    PendingTree tree = askTree(connection_, window);
    connection_.flush();
    const auto attributesAnswer = attributes.take();
    const auto protocolsAnswer = protocols.take();
    const auto stateAnswer = state.take();
    const auto treeAnswer = tree.take();
    reportLoss();
    const bool topLevel = (stateAnswer.reply && stateAnswer.reply->type != XCB_ATOM_NONE) ||
                          (treeAnswer.reply && treeAnswer.reply->parent == connection_.root());
    return styleOf(attributesAnswer.reply.get(), topLevel, protocolsAnswer.reply.get(),
                   atoms.wmDeleteWindow);
}

bool X11Windows::resourceExtension() const {
    if (resourceExtension_) {
        return *resourceExtension_;
    }
    resourceExtension_ = false;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_.raw(), &xcb_res_id);
    connection_.noteBlockingCall();
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    PendingResourceVersion version(connection_, xcb_res_query_version(connection_.raw(), 1, 2));
    const auto answer = version.take();
    // Client ids with process numbers came with version 1.2.
    resourceExtension_ =
        answer.reply && (answer.reply->server_major > 1 ||
                         (answer.reply->server_major == 1 && answer.reply->server_minor >= 2));
    return *resourceExtension_;
}

// The process that made the window: as the server knows it, else as the client says, where
// the client says it runs on this machine. 0 when unknown.
std::uint32_t X11Windows::clientProcess(xcb_window_t window) const {
    const Atoms& atoms = connection_.atoms();
    PendingClientIds ids = askClientProcess(connection_, window, resourceExtension());
    PendingProperty pid = askProperty(connection_, window, atoms.netWmPid, 1);
    PendingProperty machine =
        askProperty(connection_, window, XCB_ATOM_WM_CLIENT_MACHINE, kTextLength);
    // The server names the client an id was given to, whether the window lives or not.
    PendingAttributes attributes = askAttributes(connection_, window);
    connection_.flush();
    const auto idsAnswer = ids.take();
    const auto pidAnswer = pid.take();
    const auto machineAnswer = machine.take();
    const auto attributesAnswer = attributes.take();
    reportLoss();
    if (!attributesAnswer.reply) {
        return 0;
    }
    if (const std::uint32_t known = processOfClient(idsAnswer.reply.get()); known != 0) {
        return known;
    }
    return claimedProcess(atoms, pidAnswer.reply.get(), machineAnswer.reply.get(), thisHost());
}

HINSTANCE X11Windows::moduleOf(xcb_window_t window) const {
    return modules_.moduleOf(clientProcess(window)); // 0: not a process of this machine
}

HINSTANCE X11Windows::moduleOfProcess(std::uint32_t pid, StartTimes& startTimes) const {
    if (pid == 0) {
        return 0;
    }
    auto start = startTimes.find(pid);
    if (start == startTimes.end()) {
        start = startTimes.emplace(pid, processStartTime(pid)).first;
    }
    return modules_.moduleOf(pid, start->second); // 0: not a process of this machine
}

std::string X11Windows::moduleFileName(HINSTANCE module) const {
    return modules_.fileName(module);
}

namespace {

// The icon pixmap WM_HINTS names, where it names one: the icon of a client without
// _NET_WM_ICON.
std::optional<HintIcon> hintIconOf(const xcb_get_property_reply_t* hints) {
    if (hints == nullptr || hints->type != XCB_ATOM_WM_HINTS || hints->format != 32) {
        return std::nullopt;
    }
    const auto* values = static_cast<const std::uint32_t*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(hints)));
    return hintIcon(std::span<const std::uint32_t>(values, hints->value_len));
}

} // namespace

HICON X11Windows::iconOf(xcb_window_t window) const {
    PendingProperty icon = askProperty(connection_, window, connection_.atoms().netWmIcon, 0);
    PendingProperty hints = askProperty(connection_, window, XCB_ATOM_WM_HINTS, kHintsLength);
    connection_.flush();
    const auto answer = icon.take();
    const auto hintsAnswer = hints.take();
    reportLoss();
    const bool netWmIcon = answer.reply && answer.reply->type != XCB_ATOM_NONE;
    if (!netWmIcon && !hintIconOf(hintsAnswer.reply.get())) {
        return 0;
    }
    // Well formed or not: a malformed icon is found out when it is copied.
    return icons_.handleFor(window).value_or(0);
}

std::optional<Picture> X11Windows::iconPicture(xcb_window_t window) const {
    PendingProperty icon =
        askProperty(connection_, window, connection_.atoms().netWmIcon, kIconLength);
    PendingProperty hints = askProperty(connection_, window, XCB_ATOM_WM_HINTS, kHintsLength);
    connection_.flush();
    const auto answer = icon.take();
    const auto hintsAnswer = hints.take();
    reportLoss();
    return pictureOf(answer.reply.get(), hintsAnswer.reply.get());
}

// _NET_WM_ICON where the window has it, else the pixmaps WM_HINTS names.
std::optional<Picture> X11Windows::pictureOf(const xcb_get_property_reply_t* icon,
                                             const xcb_get_property_reply_t* hints) const {
    if (icon == nullptr || icon->type == XCB_ATOM_NONE) {
        const auto pixmaps = hintIconOf(hints);
        if (!pixmaps) {
            return std::nullopt;
        }
        auto picture = pixmapIcon(connection_, *pixmaps);
        reportLoss();
        return picture;
    }
    if (icon->type != XCB_ATOM_CARDINAL || icon->format != 32 || icon->bytes_after != 0) {
        return std::nullopt;
    }
    const auto* values = static_cast<const std::uint32_t*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(icon)));
    return netWmIconImage(std::span<const std::uint32_t>(values, icon->value_len));
}

HICON X11Windows::copyIcon(HINSTANCE, HICON icon) {
    if (icon == 0) {
        return 0;
    }
    const auto key = icons_.idOf(icon);
    if (!key) {
        throw WindowSystemError("no icon has the handle " + std::to_string(icon));
    }
    Picture image;
    if (*key >= kCopyIcons) {
        const auto copy = copies_.find(icon);
        if (copy == copies_.end()) {
            throw WindowSystemError("the icon " + std::to_string(icon) + " was destroyed");
        }
        image = copy->second;
    } else {
        auto picture = iconPicture(static_cast<xcb_window_t>(*key));
        connection_.readQueuedEvents();
        if (icons_.idOf(icon) != key) {
            picture.reset(); // the window was destroyed: the picture may be another's
        }
        if (!picture) {
            throw WindowSystemError("the icon " + std::to_string(icon) + " is malformed or gone");
        }
        image = std::move(*picture);
    }
    const auto copy = icons_.handleFor(kCopyIcons + ++copiesMade_);
    if (!copy) {
        throw WindowSystemError("every icon handle is taken");
    }
    copies_.emplace(*copy, std::move(image));
    return *copy;
}

bool X11Windows::destroyIcon(HICON icon) {
    if (copies_.erase(icon) == 0) {
        return false;
    }
    icons_.free(icon);
    return true;
}

Picture X11Windows::iconImage(HICON icon) const {
    if (const auto copy = copies_.find(icon); copy != copies_.end()) {
        return copy->second;
    }
    const auto key = icons_.idOf(icon);
    if (!key || *key >= kCopyIcons) {
        return {};
    }
    auto picture = iconPicture(static_cast<xcb_window_t>(*key));
    connection_.readQueuedEvents();
    return icons_.idOf(icon) == key ? picture.value_or(Picture()) : Picture();
}

// The top-level window holding a window, as the window list lists it, and the window's own
// entry: itself when it is that window or below it, else (a window manager's frame, its title
// bar) the top-level window.
PickedWindow X11Windows::placeInList(xcb_window_t window) {
    const Atoms& atoms = connection_.atoms();
    const std::vector<xcb_window_t> chain = windowsFromTheTop(connection_, window);
    if (chain.empty()) {
        reportLoss();
        return {};
    }
    PendingAttributes rootAttributes = askAttributes(connection_, connection_.root());
    PendingAttributes outerAttributes = askAttributes(connection_, chain.front());
    std::vector<PendingProperty> states;
    for (const xcb_window_t link : chain) {
        states.push_back(askProperty(connection_, link, atoms.wmState, 0));
    }
    connection_.flush();
    const auto root = rootAttributes.take();
    const auto outer = outerAttributes.take();
    const bool managed =
        root.reply && (root.reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    // A menu, tooltip or popup is listed as a top-level window of its own, as the walk lists it.
    const bool popup = outer.reply && outer.reply->override_redirect != 0 &&
                       outer.reply->map_state == XCB_MAP_STATE_VIEWABLE;
    xcb_window_t top = managed && !popup ? xcb_window_t{XCB_WINDOW_NONE} : chain.front();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const auto state = states[i].take();
        if (managed && top == XCB_WINDOW_NONE && state.reply &&
            state.reply->type != XCB_ATOM_NONE) {
            top = chain[i];
        }
    }
    xcb_window_t entry = window;
    if (top == XCB_WINDOW_NONE) {
        // A frame or its decoration: the client inside the frame, as Find finds it.
        FactBook asked;
        PipelinedWalk walk(connection_, asked);
        for (const xcb_window_t client : walk.topLevel(false)) {
            const std::vector<xcb_window_t> above = windowsFromTheTop(connection_, client);
            if (!above.empty() && above.front() == chain.front()) {
                top = client;
                break;
            }
        }
        entry = top;
    }
    reportLoss();
    if (top == XCB_WINDOW_NONE) {
        return {};
    }
    connection_.readQueuedEvents();
    const PickedWindow picked{giveHandle(top).value_or(0), giveHandle(entry).value_or(0)};
    connection_.flush();
    return picked;
}

std::unique_ptr<win16::EventWatch> X11Windows::watchEvents(HWND hwnd) {
    if (hwnd == 0) {
        return std::make_unique<EventWatch>(connection_.displayName(), std::nullopt);
    }
    const auto window = windows_.idOf(hwnd);
    if (!window) {
        return nullptr;
    }
    return std::make_unique<EventWatch>(connection_.displayName(), *window);
}

void X11Windows::checkReadable() {
    std::free(xcb_get_input_focus_reply(connection_.raw(), xcb_get_input_focus(connection_.raw()),
                                        nullptr));
    connection_.noteBlockingCall();
    reportLoss();
}

void X11Windows::followChanges(std::function<void()> changed) {
    connection_.followChanges(std::move(changed));
}

std::string X11Windows::nativeId(HWND hwnd) const {
    const auto window = windows_.idOf(hwnd);
    return window ? nativeIdText(*window) : std::string();
}

HWND X11Windows::windowOfNativeId(std::string_view text) {
    const auto window = parseNativeId(text);
    if (!window) {
        return 0;
    }
    connection_.readEvents(); // an id whose window was destroyed has no handle any more
    if (const auto known = windows_.find(*window)) {
        return *known;
    }
    // An id nobody made names no window: the server is asked before a handle is given. It
    // is watched first, as every window given a handle, so that a destruction after the
    // answer is told.
    connection_.watch(*window);
    PendingAttributes attributes = askAttributes(connection_, *window);
    const auto answer = attributes.take();
    reportLoss();
    if (!answer.reply) {
        return 0;
    }
    return windows_.handleFor(*window).value_or(0);
}

NativeFacts X11Windows::nativeFacts(HWND hwnd) const {
    const HWND one[] = {hwnd};
    return std::move(nativeFactsOf(one).front());
}

std::vector<NativeFacts> X11Windows::nativeFactsOf(std::span<const HWND> windows) const {
    std::vector<NativeFacts> all;
    all.reserve(windows.size());
    eachNativeFacts(windows, [&](NativeFacts&& facts) { all.push_back(std::move(facts)); });
    return all;
}

void X11Windows::eachNativeFacts(std::span<const HWND> windows,
                                 const std::function<void(NativeFacts&&)>& take) const {
    std::vector<xcb_window_t> requests;
    requests.reserve(windows.size());
    for (const HWND hwnd : windows) {
        // A handle that names no window is asked of a window id no client can have.
        requests.push_back(windows_.idOf(hwnd).value_or(XCB_WINDOW_NONE));
    }
    // Inside a whole-desktop read the walk has just read every window's tree: only what it
    // has not is asked again.
    std::unordered_map<xcb_window_t, xcb_window_t> parents;
    if (wholeReads_ > 0) {
        for (const auto& [window, facts] : facts_) {
            if (facts.children && !facts.gone) {
                for (const xcb_window_t child : *facts.children) {
                    parents.emplace(child, window);
                }
            }
        }
    }
    const auto knownTree = [&](xcb_window_t window, xcb_window_t& parent,
                               std::vector<xcb_window_t>& children) {
        const auto up = parents.find(window);
        const WindowFacts* facts = up == parents.end() ? nullptr : remembered(window);
        if (facts == nullptr || facts->gone || !facts->children) {
            return false;
        }
        parent = up->second;
        children = *facts->children;
        return true;
    };
    NativeFactsReader reader(connection_, atomNames_, resourceExtension(), thisHost(),
                             parents.empty() ? NativeFactsReader::KnownTree() : knownTree);
    std::size_t index = 0;
    reader.read(requests, [&](NativeFacts&& facts) {
        if (requests[index++] == XCB_WINDOW_NONE) {
            facts.nativeId.clear();
        }
        take(std::move(facts));
    });
    reportLoss();
}

void X11Windows::beginWholeDesktopRead() {
    if (wholeReads_++ == 0 && walksRunning_ == 0) {
        facts_.clear();
    }
}

void X11Windows::endWholeDesktopRead() {
    if (--wholeReads_ == 0 && walksRunning_ == 0) {
        facts_.clear();
    }
}

} // namespace win16::x11

namespace win16::x11 {

std::optional<std::vector<WalkedWindow>> X11Windows::walkDesktop() {
    // One walk of the whole tree; what it learned answers the texts asked while the caller's
    // whole-desktop read lasts.
    const WholeDesktopRead whole(*this);
    std::vector<HWND> topLevel;
    enumWindows([&](HWND hwnd) {
        topLevel.push_back(hwnd);
        return true;
    });
    std::vector<WalkedWindow> walked;
    std::vector<std::pair<xcb_window_t, int>> below; // descendants and their depth in the tree
    connection_.readQueuedEvents();
    for (const HWND top : topLevel) {
        walked.push_back({top, 0});
        const auto window = windows_.idOf(top);
        if (!window) {
            continue;
        }
        below.clear();
        depthFirst(*window, below);
        // A window that gets no handle (every one is taken) is left out; what is below it
        // goes under the nearest window listed above it.
        std::vector<std::pair<int, bool>> open; // depth in the tree, listed
        int listedAbove = 0;
        for (const auto& [descendant, depth] : below) {
            while (!open.empty() && open.back().first >= depth) {
                listedAbove -= open.back().second ? 1 : 0;
                open.pop_back();
            }
            const auto handle = giveHandle(descendant);
            if (handle) {
                walked.push_back({*handle, listedAbove + 1});
            }
            open.emplace_back(depth, handle.has_value());
            listedAbove += handle ? 1 : 0;
        }
    }
    noteRefusedHandles();
    connection_.flush(); // the watches go out now
    return walked;
}

std::vector<WindowData> X11Windows::windowDataOf(std::span<const HWND> handles) const {
    connection_.readEvents();
    connection_.noteLoss();
    reportLoss();
    const Atoms& atoms = connection_.atoms();
    const xcb_window_t root = connection_.root();
    std::vector<WindowData> all(handles.size());
    std::vector<xcb_window_t> ids(handles.size(), XCB_WINDOW_NONE);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        ids[i] = windows_.idOf(handles[i]).value_or(XCB_WINDOW_NONE);
    }
    // Titles that no running walk has learned: read as a walk reads them.
    FactBook asked;
    PipelinedWalk titles(connection_, asked);
    for (const xcb_window_t id : ids) {
        const WindowFacts* facts = id != XCB_WINDOW_NONE ? remembered(id) : nullptr;
        if (id != XCB_WINDOW_NONE && (facts == nullptr || !facts->title)) {
            titles.describe(id);
        }
    }
    titles.run();
    // Whose parent is the root, where a walk of the whole tree has said it.
    const WindowFacts* rootFacts = remembered(root);
    std::unordered_set<xcb_window_t> rootChildren;
    if (rootFacts != nullptr && rootFacts->children) {
        rootChildren.insert(rootFacts->children->begin(), rootFacts->children->end());
    }

    // The first round: what each window is and which properties it has, and the process
    // behind each client, asked once for every window the client made.
    struct Asked {
        PendingAttributes attributes;
        PendingPropertyList properties;
        PendingTree tree; // where the walks have not said what its parent is
        PendingProperty wmClass;
        PendingProperty protocols;
        PendingProperty hints;
        PendingProperty pid;
        PendingProperty machine;
        bool parentIsRoot = false;
        bool topLevel = false;
        bool netWmIcon = false;
    };
    std::vector<Asked> windows(handles.size());
    const std::uint32_t clientMask = xcb_get_setup(connection_.raw())->resource_id_mask;
    const bool extension = resourceExtension();
    std::unordered_map<xcb_window_t, PendingClientIds> clientsAsked;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const xcb_window_t id = ids[i];
        if (id == XCB_WINDOW_NONE) {
            continue;
        }
        Asked& w = windows[i];
        w.attributes = askAttributes(connection_, id);
        w.properties = askPropertyList(connection_, id);
        if (remembered(id) != nullptr && rootFacts != nullptr && rootFacts->children) {
            w.parentIsRoot = rootChildren.contains(id);
        } else {
            w.tree = askTree(connection_, id);
        }
        if (extension && !clientsAsked.contains(id & ~clientMask)) {
            clientsAsked.emplace(id & ~clientMask, askClientProcess(connection_, id, true));
        }
    }
    connection_.flush();
    std::unordered_map<xcb_window_t, std::uint32_t> clients;
    for (auto& [client, pending] : clientsAsked) {
        clients[client] = processOfClient(pending.take().reply.get());
    }

    // The second round: the values of the properties that the class data reads, where the
    // window has them.
    std::vector<PendingAttributes::Answer> attributes(handles.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const xcb_window_t id = ids[i];
        if (id == XCB_WINDOW_NONE) {
            continue;
        }
        Asked& w = windows[i];
        attributes[i] = w.attributes.take();
        const auto list = w.properties.take();
        if (w.tree.asked()) {
            const auto tree = w.tree.take();
            w.parentIsRoot = tree.reply && tree.reply->parent == root;
        }
        if (!attributes[i].reply || !list.reply) {
            continue; // gone
        }
        const auto* first = xcb_list_properties_atoms(list.reply.get());
        const std::span<const xcb_atom_t> has(
            first, static_cast<std::size_t>(xcb_list_properties_atoms_length(list.reply.get())));
        const auto holds = [&](xcb_atom_t atom) {
            return atom != XCB_ATOM_NONE && std::find(has.begin(), has.end(), atom) != has.end();
        };
        const WindowFacts* facts = remembered(id);
        if ((facts == nullptr || !facts->className) && holds(XCB_ATOM_WM_CLASS)) {
            w.wmClass = askProperty(connection_, id, XCB_ATOM_WM_CLASS, kClassLength);
        }
        w.topLevel = w.parentIsRoot || holds(atoms.wmState);
        if (w.topLevel && holds(atoms.wmProtocols)) {
            w.protocols = askProperty(connection_, id, atoms.wmProtocols, kProtocolsLength);
        }
        w.netWmIcon = holds(atoms.netWmIcon);
        if (!w.netWmIcon && holds(XCB_ATOM_WM_HINTS)) {
            w.hints = askProperty(connection_, id, XCB_ATOM_WM_HINTS, kHintsLength);
        }
        const auto client = clients.find(id & ~clientMask);
        if ((client == clients.end() || client->second == 0) && holds(atoms.netWmPid)) {
            w.pid = askProperty(connection_, id, atoms.netWmPid, 1);
            w.machine = askProperty(connection_, id, XCB_ATOM_WM_CLIENT_MACHINE, kTextLength);
        }
    }
    connection_.flush();

    // Then each window's class data, in the order asked, so that modules and icons are given
    // their handles in that order.
    const std::string host = thisHost();
    StartTimes startTimes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const xcb_window_t id = ids[i];
        Asked& w = windows[i];
        const auto wmClass = w.wmClass.take();
        const auto protocols = w.protocols.take();
        const auto hints = w.hints.take();
        const auto pid = w.pid.take();
        const auto machine = w.machine.take();
        if (id == XCB_WINDOW_NONE || !attributes[i].reply || connection_.lost()) {
            continue;
        }
        WindowData& data = all[i];
        const WindowFacts* facts = remembered(id);
        if (facts != nullptr && facts->className) {
            data.className = *facts->className;
        } else if (auto name = wmClassText(atoms, wmClass.reply.get())) {
            data.className = std::move(*name);
        } else {
            data.className = attributes[i].reply->_class == XCB_WINDOW_CLASS_INPUT_ONLY
                                 ? "InputOnly"
                                 : "InputOutput";
        }
        const WindowFacts& titled = facts != nullptr && facts->title ? *facts : asked[id];
        data.title = titled.title.value_or(std::string());
        data.style = styleOf(attributes[i].reply.get(), w.topLevel, protocols.reply.get(),
                             atoms.wmDeleteWindow);
        const auto client = clients.find(id & ~clientMask);
        std::uint32_t process = client != clients.end() ? client->second : 0;
        if (process == 0) {
            process = claimedProcess(atoms, pid.reply.get(), machine.reply.get(), host);
        }
        data.module = moduleOfProcess(process, startTimes);
        if (w.netWmIcon || hintIconOf(hints.reply.get())) {
            data.icon = icons_.handleFor(id).value_or(0);
        }
    }
    reportLoss();
    // A window destroyed before the replies came may have given its id to another.
    connection_.readQueuedEvents();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != XCB_WINDOW_NONE && !stillNames(handles[i], ids[i])) {
            all[i] = WindowData();
        }
    }
    return all;
}

std::vector<Picture> X11Windows::iconImagesOf(std::span<const HICON> icons) const {
    std::vector<Picture> all(icons.size());
    std::vector<std::optional<std::uint64_t>> keys(icons.size());
    std::vector<std::pair<PendingProperty, PendingProperty>> asked(icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        if (const auto copy = copies_.find(icons[i]); copy != copies_.end()) {
            all[i] = copy->second;
            continue;
        }
        keys[i] = icons_.idOf(icons[i]);
        if (!keys[i] || *keys[i] >= kCopyIcons) {
            keys[i].reset();
            continue;
        }
        const auto window = static_cast<xcb_window_t>(*keys[i]);
        asked[i] = {askProperty(connection_, window, connection_.atoms().netWmIcon, kIconLength),
                    askProperty(connection_, window, XCB_ATOM_WM_HINTS, kHintsLength)};
    }
    connection_.flush();
    // The pictures given as pixmaps are read together after the others.
    std::vector<HintIcon> pixmaps;
    std::vector<std::size_t> ofPixmaps;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const auto icon = asked[i].first.take();
        const auto hints = asked[i].second.take();
        if (!keys[i]) {
            continue;
        }
        if (icon.reply && icon.reply->type != XCB_ATOM_NONE) {
            all[i] = pictureOf(icon.reply.get(), nullptr).value_or(Picture());
        } else if (const auto hinted = hintIconOf(hints.reply.get())) {
            pixmaps.push_back(*hinted);
            ofPixmaps.push_back(i);
        }
    }
    std::vector<std::optional<Picture>> pictures = pixmapIcons(connection_, pixmaps);
    for (std::size_t k = 0; k < ofPixmaps.size(); ++k) {
        all[ofPixmaps[k]] = std::move(pictures[k]).value_or(Picture());
    }
    reportLoss();
    connection_.readQueuedEvents();
    for (std::size_t i = 0; i < icons.size(); ++i) {
        if (keys[i] && icons_.idOf(icons[i]) != keys[i]) {
            all[i] = Picture(); // the window was destroyed: the picture may be another's
        }
    }
    return all;
}

} // namespace win16::x11
