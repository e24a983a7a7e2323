/*
 * Presents the windows of a Wine desktop under 16-bit handles, asking the agent for everything
 * through link_. Walks list windows and give them handles; later queries turn a handle back into
 * the agent's id and ask about that. What the agent answers also keeps the books: known_, listed_
 * and the icon counts are brought up to date by each walk, description or set of facts, and
 * windowGone() retires the handles of windows that have gone or whose id now names another.
 * Descriptions are cached in details_ for the event being handled. Changes are found by polling,
 * both for followChanges() and for the watches.
 */
#include "win16/wine/WineDesktop.h"

#include "snapshot/PngPicture.h"
#include "win16/wine/WineFacts.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iterator>
#include <unordered_map>

namespace win16 {

namespace {

// Copies are told apart from class icons, whose ids are Windows handles, by the top bit.
constexpr std::uint64_t kCopyBit = std::uint64_t{1} << 63;

// Holds a count at the largest WORD instead of letting it wrap: 70000 gives 65535, where a plain
// cast would give 4464.
WORD saturated(std::uint32_t value) {
    return static_cast<WORD>(std::min<std::uint32_t>(value, 0xFFFF));
}

// Little-endian: byte offset o is the low byte of the word at o. Bytes past the count the
// class reserves, or past those the agent read, read 0.
WORD wordAt(const std::string& bytes, WORD count, int offset) {
    if (offset < 0) {
        return 0;
    }
    // Each byte is checked on its own, so a word may be half there. With the bytes 34 12 56 (hex)
    // and a count of 3, offset 0 gives 0x1234 and offset 2 gives 0x0056.
    const auto byteAt = [&](std::size_t position) -> unsigned {
        return position < count && position < bytes.size()
                   ? static_cast<unsigned char>(bytes[position])
                   : 0u;
    };
    const auto low = static_cast<std::size_t>(offset);
    return static_cast<WORD>(byteAt(low) | (byteAt(low + 1) << 8));
}

} // namespace

WineDesktop::WineDesktop(const AgentCommand& command, AgentLink::Limits limits,
                         const AgentProcess::WaitPump& pump)
    : link_(std::make_unique<AgentLink>(command, limits, pump)) {
    // The cache keeps a plain pointer to the link so that postForget(), which has no desktop at
    // hand, can see whether an exchange is still waiting.
    details_->link = link_.get();
    followTimer_.setInterval(kPollMs);
    QObject::connect(&followTimer_, &QTimer::timeout, [this] { followStep(); });
}

WineDesktop::~WineDesktop() {
    *self_ = nullptr; // the watches still open learn that it has gone
}

std::optional<std::vector<agent::WalkedWindow>> WineDesktop::topLevelNow() {
    if (link_->waiting()) {
        return std::nullopt; // asked from inside another exchange's wait: the next look will do
    }
    return link_->walk(0).windows;
}

void WineDesktop::followChanges(std::function<void()> changed) {
    changed_ = std::move(changed);
    // Whoever starts following gets a fresh baseline: with followed_ empty, the next look that
    // finds windows only records them.
    followed_.clear();
    if (!changed_) {
        followTimer_.stop();
        return;
    }
    followTimer_.start();
}

void WineDesktop::followStep() {
    try {
        auto now = topLevelNow();
        if (!now) {
            return;
        }
        // The first look only learns what there is: the tree was listed from the same.
        const bool first = followed_.empty() && !now->empty();
        if (*now != followed_) {
            followed_ = std::move(*now);
            if (!first && changed_) {
                changed_();
            }
        }
    } catch (const WindowSystemError&) {
        // The agent has gone: the refresh that follows says so, once, and following stops.
        followTimer_.stop();
        if (changed_) {
            changed_();
        }
    }
}

// A watch that asks the agent again every kPollMs: of the top-level windows (the whole
// desktop) or of one window's description.
class WineDesktop::PolledWatch : public EventWatch {
public:
    static constexpr std::size_t kKept = 20000;

    PolledWatch(std::shared_ptr<WineDesktop*> desktop, std::optional<std::uint64_t> window)
        : desktop_(std::move(desktop)), window_(window), start_(std::chrono::steady_clock::now()) {
        // With no titles known yet, this look reports a "create" for each window present, and
        // those events are thrown away. The titles stay as the baseline, and so does a failure met
        // here.
        look(); // what there is now, so that only what changes is told
        waiting_.clear();
    }

    int descriptor() const override { return -1; }
    std::uint64_t dropped() const override { return dropped_; }
    bool ended() const override { return ended_; }
    std::string failure() const override { return failure_; }

    std::vector<WindowEvent> take(std::size_t most) override {
        const auto now = std::chrono::steady_clock::now();
        // The watch has no thread or timer of its own, so it looks only when the caller takes
        // events, and no more often than every kPollMs. Once it has ended or failed it looks no
        // more, but events already waiting are still handed out.
        if (!ended_ && failure_.empty() && now - lastLook_ >= std::chrono::milliseconds(kPollMs)) {
            look();
        }
        std::vector<WindowEvent> taken;
        while (!waiting_.empty() && taken.size() < most) {
            taken.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        return taken;
    }

private:
    void look() {
        lastLook_ = std::chrono::steady_clock::now();
        WineDesktop* desktop = *desktop_;
        if (desktop == nullptr) {
            failure_ = "the Wine desktop has gone";
            return;
        }
        try {
            if (window_) {
                lookAtWindow(*desktop);
            } else {
                lookAtDesktop(*desktop);
            }
        } catch (const WindowSystemError& e) {
            failure_ = e.what();
        }
    }

    void lookAtDesktop(WineDesktop& desktop) {
        const auto now = desktop.topLevelNow();
        if (!now) {
            return;
        }
        // Points into the walk held by now, which lives until the end of this method; the titles
        // are copied out before that.
        std::unordered_map<std::uint64_t, const agent::WalkedWindow*> seen;
        for (const agent::WalkedWindow& window : *now) {
            seen.emplace(window.window, &window);
            const auto known = titles_.find(window.window);
            if (known == titles_.end()) {
                tell(window.window, window.title, "create", {{"class", window.className}});
            } else if (known->second != window.title) {
                tell(window.window, window.title, "name-change", {{"name", window.title}});
            }
        }
        // Runs before the new windows are added, so titles_ still holds what the last look saw.
        // The last known title goes into the event, as the agent can no longer be asked for it.
        for (auto known = titles_.begin(); known != titles_.end();) {
            if (!seen.contains(known->first)) {
                tell(known->first, known->second, "destroy", {});
                known = titles_.erase(known);
            } else {
                ++known;
            }
        }
        for (const auto& [id, window] : seen) {
            // Recorded even if tell() had to drop the event: a change lost to a full queue is
            // counted in dropped_ and not reported again at the next look.
            titles_[id] = window->title;
        }
    }

    void lookAtWindow(WineDesktop& desktop) {
        if (desktop.link_->waiting()) {
            return;
        }
        const agent::WindowReply reply = desktop.link_->describe(*window_);
        const auto known = titles_.find(*window_);
        // The end of the one window watched is the end of the watch: take() asks the agent nothing
        // more after this.
        if (!reply.alive) {
            tell(*window_, known == titles_.end() ? std::string() : known->second, "destroy", {});
            ended_ = true;
            return;
        }
        if (known != titles_.end() && known->second != reply.title) {
            tell(*window_, reply.title, "name-change", {{"name", reply.title}});
        }
        titles_[*window_] = reply.title;
    }

    void tell(std::uint64_t window, const std::string& title, const char* kind,
              std::vector<std::pair<std::string, std::string>> details) {
        // Bounds the memory used when nobody takes events. The newest are the ones refused, so
        // what is kept has no gap before the point where the queue filled up.
        if (waiting_.size() >= kKept) {
            ++dropped_;
            return;
        }
        WindowEvent event;
        event.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start_)
                                 .count();
        event.window = spelledHandle(window);
        event.title = title;
        event.kind = kind;
        event.details = std::move(details);
        waiting_.push_back(std::move(event));
    }

    std::shared_ptr<WineDesktop*> desktop_;
    std::optional<std::uint64_t> window_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastLook_;
    std::unordered_map<std::uint64_t, std::string> titles_;
    std::deque<WindowEvent> waiting_;
    std::uint64_t dropped_ = 0;
    bool ended_ = false;
    std::string failure_;
};

std::unique_ptr<EventWatch> WineDesktop::watchEvents(HWND hwnd) {
    if (hwnd == 0) {
        // The watch shares the slot self_ and not the desktop itself, so it may outlive the
        // desktop: the destructor empties the slot, and the next look reports a failure.
        return std::make_unique<PolledWatch>(self_, std::nullopt);
    }
    const auto id = windows_.idOf(hwnd);
    if (!id) {
        return nullptr;
    }
    return std::make_unique<PolledWatch>(self_, *id);
}

WineDesktop::WineDesktop(const AgentCommand& command, AgentLink::Limits limits,
                         AgentLink::Deferred deferred)
    : link_(std::make_unique<AgentLink>(command, limits, deferred)) {
    details_->link = link_.get();
}

bool WineDesktop::enumWindows(const Visitor& visit) {
    // Only the outermost walk collects. Inside a visitor, the outer walk still has handles in a
    // local list that the tables know nothing of, and one of them could be given up while it waits
    // to be visited.
    if (walkDepth_ == 0) {
        windows_.collect(); // the handles of gone windows that nothing holds any more
        icons_.collect();
    }
    return visitWalk(0, link_->walk(0), visit);
}

bool WineDesktop::enumChildWindows(HWND parent, const Visitor& visit) {
    const auto id = windows_.idOf(parent);
    if (!id) {
        // A parent that has gone counts as one without children: true means that no visitor
        // stopped the walk.
        return true;
    }
    return visitWalk(*id, link_->walk(*id), visit);
}

bool WineDesktop::visitWalk(std::uint64_t parent, const agent::WalkReply& walk,
                            const Visitor& visit) {
    // A walk brings newer news than the cached descriptions, so they are dropped. A reference from
    // details() does not survive this.
    details_->windows.clear();
    std::vector<HWND> handles = learnWalk(parent, walk);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // handles and walk.windows run in parallel here, so the zeros may be erased only after
        // this loop. The titles kept in walking_ let a visitor ask for text and class without an
        // exchange for each window.
        if (handles[i] != 0) {
            walking_[handles[i]] = {walk.windows[i].title, walk.windows[i].className};
        }
    }
    std::erase(handles, HWND{0}); // every 16-bit handle is taken: the window cannot be named
    if (windows_.refusedAny() && !warnedFull_) {
        warnedFull_ = true;
        std::fputs("quarrow: more than 65,535 windows seen; the later ones are not listed\n",
                   stderr);
    }
    ++walkDepth_;
    // A guard, so that the depth is right again when a visitor returns false or throws. Walks may
    // nest, as when a visitor lists children; the titles of all of them stay until the outermost
    // ends.
    struct WalkEnd {
        WineDesktop& desktop;
        ~WalkEnd() {
            if (--desktop.walkDepth_ == 0) {
                desktop.walking_.clear();
            }
        }
    } end{*this};
    for (const HWND handle : handles) {
        if (!visit(handle)) {
            return false;
        }
    }
    return true;
}

std::vector<HWND> WineDesktop::learnWalk(std::uint64_t parent, const agent::WalkReply& walk) const {
    // An id listed with another class than it had names another window now.
    for (const agent::WalkedWindow& window : walk.windows) {
        // This check must come before handles are given out below, or the new window would inherit
        // the handle, and the icon, of the old one.
        if (const auto found = known_.find(window.window);
            found != known_.end() && found->second.className != window.className) {
            windowGone(window.window);
        }
    }
    std::vector<std::uint64_t> listed;
    listed.reserve(walk.windows.size());
    for (const agent::WalkedWindow& window : walk.windows) {
        listed.push_back(window.window);
    }
    // A window the last walk of this parent listed and this one does not has gone; a walk cut
    // at its bound proves nothing.
    const auto before = listed_.find(parent);
    if (before != listed_.end() && walk.windows.size() < agent::kMaxWalkWindows) {
        const std::unordered_set<std::uint64_t> now(listed.begin(), listed.end());
        // Moved out before the loop because windowGone() erases entries of listed_ while we go
        // through this list. For the same reason the entry is looked up afresh by its key at the
        // end.
        const std::vector<std::uint64_t> earlier = std::move(before->second);
        for (const std::uint64_t window : earlier) {
            // Missing here is not enough: a window that a walk of another parent has listed since
            // has moved, not gone, and listedIn then names that other parent.
            const auto found = known_.find(window);
            if (!now.contains(window) && found != known_.end() &&
                found->second.listedIn == parent) {
                windowGone(window);
            }
        }
    }
    std::vector<HWND> handles;
    handles.reserve(walk.windows.size());
    for (const agent::WalkedWindow& window : walk.windows) {
        handles.push_back(giveHandle(window.window, window.className, parent).value_or(0));
    }
    listed_[parent] = std::move(listed);
    return handles;
}

std::optional<WORD> WineDesktop::giveHandle(std::uint64_t window, const std::string& className,
                                            std::uint64_t listedIn) const {
    // The second argument is the low 16 bits of the agent's id, so 0x00010024 passes 0x0024. When
    // no handle can be had, known_ gets no entry either, so every record there belongs to a window
    // that was given one.
    const auto handle = windows_.handleFor(window, static_cast<WORD>(window));
    if (!handle) {
        return handle;
    }
    Known& known = known_[window];
    known.className = className;
    // kNotListed marks a window met outside a walk; the parent that an earlier walk recorded is
    // then left as it was.
    if (listedIn != kNotListed) {
        known.listedIn = listedIn;
    }
    return handle;
}

bool WineDesktop::stillNames(std::uint64_t window, bool alive, const std::string& className) const {
    // Whether an id still means the window we knew. A live window without a record passes, as
    // there is no class to compare. On false the handle has already been retired, so callers need
    // only treat the window as gone.
    const auto found = known_.find(window);
    if (alive && (found == known_.end() || found->second.className == className)) {
        return true;
    }
    windowGone(window);
    return false;
}

// The window and every window a walk listed inside it: their handles name nothing now.
void WineDesktop::windowGone(std::uint64_t window) const {
    // Works through a list instead of calling itself. Each record is erased before its children
    // are added, so an id that turns up twice finds no record the second time and the loop ends.
    // Children are followed only if this window was the last to list them.
    std::vector<std::uint64_t> gone{window};
    while (!gone.empty()) {
        const std::uint64_t id = gone.back();
        gone.pop_back();
        windows_.retire(id);
        const auto found = known_.find(id);
        if (found == known_.end()) {
            continue;
        }
        if (found->second.icon != 0) {
            dropIconUser(found->second.icon);
        }
        known_.erase(found);
        if (const auto inside = listed_.find(id); inside != listed_.end()) {
            for (const std::uint64_t child : inside->second) {
                if (const auto known = known_.find(child);
                    known != known_.end() && known->second.listedIn == id) {
                    gone.push_back(child);
                }
            }
            listed_.erase(inside);
        }
    }
}

// A class icon keeps its handle while a window known to be alive names it.
void WineDesktop::useIcon(std::uint64_t window, HICON icon) const {
    const auto found = known_.find(window);
    // Returning early for the same icon keeps the count at one for each window, however often the
    // window is described.
    if (found == known_.end() || found->second.icon == icon) {
        return;
    }
    if (found->second.icon != 0) {
        dropIconUser(found->second.icon);
    }
    found->second.icon = icon;
    if (icon != 0) {
        ++iconUsers_[icon];
    }
}

void WineDesktop::dropIconUser(HICON icon) const {
    const auto users = iconUsers_.find(icon);
    // With two windows on one icon the first to go lowers the count to 1 and returns; the second
    // brings it to 0, and the handle is retired and the picture dropped. Copies made by copyIcon()
    // have pictures under their own handles and are not touched.
    if (users == iconUsers_.end() || --users->second > 0) {
        return;
    }
    iconUsers_.erase(users);
    if (const auto id = icons_.idOf(icon)) {
        icons_.retire(*id);
    }
    iconImages_.erase(icon);
}

std::string WineDesktop::windowText(HWND hwnd) const {
    // During a walk the listed title is used, which costs no exchange; outside one the agent is
    // asked through details().
    if (const auto found = walking_.find(hwnd); found != walking_.end()) {
        return found->second.title;
    }
    return details(hwnd).title;
}

std::string WineDesktop::className(HWND hwnd) const {
    if (const auto found = walking_.find(hwnd); found != walking_.end()) {
        return found->second.className;
    }
    return details(hwnd).className;
}

WORD WineDesktop::classWord(HWND hwnd, int index) const {
    const Details& window = details(hwnd);
    switch (index) {
    case GCW_STYLE:
        return window.style;
    case GCW_CBCLSEXTRA:
        return window.clsExtra;
    case GCW_CBWNDEXTRA:
        return window.wndExtra;
    case GCW_HMODULE:
        return window.module;
    case GCW_HICON:
        return window.icon;
    default:
        // The GCW_ indexes are negative and the class's own bytes start at 0, so the two cannot
        // collide. A negative index that has no case above reads 0.
        return wordAt(window.clsExtraBytes, window.clsExtra, index);
    }
}

WORD WineDesktop::windowWord(HWND hwnd, int offset) const {
    const Details& window = details(hwnd);
    return wordAt(window.wndExtraBytes, window.wndExtra, offset);
}

std::string WineDesktop::moduleFileName(HINSTANCE module) const {
    return modules_.idOf(module).value_or(std::string());
}

HICON WineDesktop::copyIcon(HINSTANCE, HICON icon) {
    if (icon == 0) {
        return 0;
    }
    const auto found = iconImages_.find(icon);
    // An empty picture stands for an icon whose PNG could not be decoded in remember(), and is
    // refused like one that is not known.
    if (found == iconImages_.end() || found->second.isNull()) {
        throw WindowSystemError("icon " + std::to_string(icon) + " cannot be copied");
    }
    // The running number with the top bit set makes an id that no earlier copy had: copying the
    // same icon twice gives two handles, each to be destroyed by itself.
    const auto copy = icons_.handleFor(kCopyBit | nextCopy_++);
    if (!copy) {
        throw WindowSystemError("no icon handle is free for a copy");
    }
    iconImages_[*copy] = found->second;
    copies_.insert(*copy);
    return *copy;
}

bool WineDesktop::destroyIcon(HICON icon) {
    if (copies_.erase(icon) == 0) {
        return false; // a class icon, or none: never freed here
    }
    iconImages_.erase(icon);
    icons_.free(icon); // taken again only after every handle above it
    return true;
}

Picture WineDesktop::iconImage(HICON icon) const {
    const auto found = iconImages_.find(icon);
    return found != iconImages_.end() ? found->second : Picture();
}

std::string WineDesktop::nativeId(HWND hwnd) const {
    const auto id = windows_.idOf(hwnd);
    return id ? spelledHandle(*id) : std::string();
}

HWND WineDesktop::windowOfNativeId(std::string_view text) {
    const auto id = parsedNativeNumber(text); // the handle, in hex with 0x or in decimal
    if (!id) {
        return 0;
    }
    // A window already known is answered from the table without an exchange. Otherwise the agent
    // must say that it is alive before a handle is spent on it, so a mistyped number takes none.
    if (const auto known = windows_.find(*id)) {
        return *known;
    }
    const std::vector<agent::WindowFacts> facts = link_->facts({*id});
    if (!facts.front().alive) {
        return 0;
    }
    return giveHandle(*id, facts.front().className).value_or(0);
}

NativeFacts WineDesktop::nativeFacts(HWND hwnd) const {
    return nativeFactsOf(std::span<const HWND>(&hwnd, 1)).front();
}

std::vector<NativeFacts> WineDesktop::nativeFactsOf(std::span<const HWND> windows) const {
    // The result has one record for each handle given, in the same order. Handles without an id
    // are marked gone on the spot, and places remembers where the others belong: if the second of
    // three has gone, asked holds two ids and places holds 0 and 2.
    std::vector<NativeFacts> records(windows.size());
    std::vector<std::uint64_t> asked;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (const auto id = windows_.idOf(windows[i])) {
            asked.push_back(*id);
            places.push_back(i);
        } else {
            records[i].status = NativeFacts::Status::Gone;
            records[i].reason = "window gone";
        }
    }
    const std::vector<agent::WindowFacts> facts = factsOf(asked);
    for (std::size_t i = 0; i < facts.size(); ++i) {
        // The qualified name is needed because the member of the same name hides the free
        // function.
        records[places[i]] = win16::nativeFactsOf(facts[i]);
    }
    return records;
}

std::vector<agent::WindowFacts>
WineDesktop::factsOf(const std::vector<std::uint64_t>& windows) const {
    std::vector<agent::WindowFacts> facts;
    facts.reserve(windows.size());
    // Splits the question to stay within the agent's bound: if that were 100, 250 ids would make
    // calls of 100, 100 and 50. An empty list makes none.
    for (std::size_t first = 0; first < windows.size(); first += agent::kMaxFactsWindows) {
        const std::size_t last = std::min(windows.size(), first + agent::kMaxFactsWindows);
        std::vector<agent::WindowFacts> batch = link_->facts(
            std::vector<std::uint64_t>(windows.begin() + static_cast<std::ptrdiff_t>(first),
                                       windows.begin() + static_cast<std::ptrdiff_t>(last)));
        std::move(batch.begin(), batch.end(), std::back_inserter(facts));
    }
    for (agent::WindowFacts& window : facts) {
        // Gone, or another window has the id now: what was asked is gone either way.
        window.alive = stillNames(window.window, window.alive, window.className);
    }
    return facts;
}

WineScreen* WineDesktop::screen() const {
    if (!screenOpened_) {
        // Set before the attempt, so a screen that cannot be opened is tried once and then stays
        // absent.
        screenOpened_ = true;
        screen_ = WineScreen::open();
    }
    return screen_.get();
}

ScreenCapabilities WineDesktop::screenCapabilities() const {
    const bool onScreen = screen() != nullptr;
    return {true, onScreen, onScreen};
}

void WineDesktop::pickWindow(PickDone done) {
    WineScreen* const on = screen();
    if (on == nullptr) {
        done({});
        return;
    }
    on->pick([this](const WineScreen::Click& click) { return placeInList(click); },
             std::move(done));
}

// The top-level window Wine draws in the X window clicked (or in one of its ancestors), and
// in it the deepest visible child window under the pointer.
PickedWindow WineDesktop::placeInList(const WineScreen::Click& click) {
    // Both walks here go through learnWalk(), so the windows have handles by the time the result
    // looks them up, and the books stay current even though nothing is enumerated.
    const agent::WalkReply topWalk = link_->walk(0);
    learnWalk(0, topWalk);
    std::vector<std::uint64_t> tops;
    for (const agent::WalkedWindow& window : topWalk.windows) {
        tops.push_back(window.window);
    }
    std::uint64_t top = 0;
    for (const agent::WindowFacts& facts : factsOf(tops)) {
        // An X window of 0 means that there is none to compare. The first match in the order of
        // the walk is taken.
        if (facts.alive && facts.xWindow != 0 &&
            std::find(click.xWindows.begin(), click.xWindows.end(), facts.xWindow) !=
                click.xWindows.end()) {
            top = facts.window;
            break;
        }
    }
    if (top == 0) {
        throw WindowSystemError("the window picked is not one of Wine's windows");
    }
    const agent::WalkReply childWalk = link_->walk(top);
    learnWalk(top, childWalk);
    std::vector<std::uint64_t> children;
    for (const agent::WalkedWindow& window : childWalk.windows) {
        children.push_back(window.window);
    }
    // Depth is counted from the top window. For a panel in the top window and a button in the
    // panel, with the pointer over both, the depths are 1 and 2 and the button wins. A hidden
    // window gets no depth, which shuts out everything inside it as well; one that is merely not
    // under the pointer does get a depth, so its children are still looked at.
    std::unordered_map<std::uint64_t, int> depth{{top, 0}};
    std::uint64_t entry = top;
    int deepest = 0;
    for (const agent::WindowFacts& facts : factsOf(children)) {
        // Depth first, each before its children: a parent's depth is known already.
        const auto parent = depth.find(facts.parent);
        if (!facts.alive || !facts.visible || parent == depth.end()) {
            continue;
        }
        const agent::Rect& r = facts.windowRect;
        depth[facts.window] = parent->second + 1;
        if (click.x >= r.left && click.x < r.right && click.y >= r.top && click.y < r.bottom &&
            parent->second + 1 > deepest) {
            deepest = parent->second + 1;
            entry = facts.window;
        }
    }
    // Both were given handles by the walks (0 when none was free).
    return {windows_.find(top).value_or(0), windows_.find(entry).value_or(0)};
}

std::string WineDesktop::highlightWindow(HWND hwnd) {
    static const std::string kGone = "the window has gone";
    const auto id = windows_.idOf(hwnd);
    WineScreen* const on = screen();
    if (!id) {
        return kGone;
    }
    if (on == nullptr) {
        return {}; // no screen to frame it on: the command is not offered
    }
    const agent::WindowFacts facts = factsOf({*id}).front();
    const agent::Rect& r = facts.windowRect;
    if (!facts.alive) {
        return kGone;
    }
    // The check for an empty rectangle also guards the casts below, where a negative width would
    // turn into a huge unsigned one. Right and bottom lie just outside: 10 to 110 is a width of
    // 100.
    if (!facts.visible || facts.iconic || r.right <= r.left || r.bottom <= r.top) {
        return "the window is not on screen: it is iconified or hidden, or inside a window "
               "that is";
    }
    on->flash({r.left, r.top, static_cast<std::uint32_t>(r.right - r.left),
               static_cast<std::uint32_t>(r.bottom - r.top)});
    return {};
}

const WineDesktop::Details& WineDesktop::details(HWND hwnd) const {
    // Stands for a window that has gone, with empty text and zero words. It is not put in the
    // cache, and later calls end at the missing id.
    static const Details none;
    const auto id = windows_.idOf(hwnd);
    if (!id) {
        return none;
    }
    auto& cache = details_->windows;
    if (const auto found = cache.find(hwnd); found != cache.end()) {
        return found->second;
    }
    const agent::WindowReply reply = link_->describe(*id);
    // Comes after the exchange, so that a failed one leaves no clearing posted.
    forgetDetailsLater();
    if (!stillNames(*id, reply.alive, reply.className)) {
        return none; // its handle names nothing from now on
    }
    const Details fetched = remember(reply);
    // Needs the record in known_; a window without one is still described, but does not count as a
    // user of the icon.
    useIcon(*id, fetched.icon);
    // The reference points into the cache and is good only until the next walk or the posted
    // clearing, so callers copy what they need at once.
    return cache.emplace(hwnd, fetched).first->second;
}

WineDesktop::Details WineDesktop::remember(const agent::WindowReply& reply) const {
    Details window;
    window.alive = reply.alive;
    window.title = reply.title;
    window.className = reply.className;
    // A WORD has room for the low 16 bits only, so CS_IME and CS_DROPSHADOW do not show in
    // GCW_STYLE.
    window.style = static_cast<WORD>(reply.style & 0xFFFF);
    window.clsExtra = saturated(reply.clsExtra);
    window.wndExtra = saturated(reply.wndExtra);
    if (!reply.moduleFile.empty()) {
        window.module = modules_.handleFor(reply.moduleFile).value_or(0);
    }
    if (reply.icon != 0) {
        window.icon = icons_.handleFor(reply.icon).value_or(0);
        // Each icon is decoded once. A PNG that cannot be read is stored as an empty picture,
        // which counts as present and so is not tried again for the next window with that icon.
        if (window.icon != 0 && !reply.iconPng.empty() && !iconImages_.contains(window.icon)) {
            iconImages_[window.icon] = pictureOfPng(reply.iconPng).value_or(Picture());
        }
    }
    window.clsExtraBytes = reply.clsExtraBytes;
    window.wndExtraBytes = reply.wndExtraBytes;
    return window;
}

// The answers stay for the event being handled: once the program is back in its event
// loop, the next query asks the agent again. Events handled while an answer is awaited are
// still inside that event.
void WineDesktop::forgetDetailsLater() const {
    // One clearing is enough for all the answers fetched in the same event.
    if (details_->forgetPending) {
        return;
    }
    details_->forgetPending = true;
    postForget(details_);
}

void WineDesktop::postForget(const std::shared_ptr<DetailCache>& details) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        // Without an application there is no event loop to post to. Lowering the flag lets a later
        // answer try again.
        details->forgetPending = false;
        return;
    }
    // Queued, so it runs after the present event even when called on the same thread. The weak
    // pointer lets the desktop be destroyed in the meantime: the cache is then gone and there is
    // nothing to do.
    QMetaObject::invokeMethod(
        app,
        [cache = std::weak_ptr<DetailCache>(details)] {
            const auto alive = cache.lock();
            if (!alive) {
                return;
            }
            // An exchange that is waiting may belong to a caller that still uses cached answers,
            // so the clearing is put off to a later turn. The flag stays up meanwhile, and no
            // second clearing is posted.
            if (alive->link != nullptr && alive->link->waiting()) {
                postForget(alive);
                return;
            }
            alive->windows.clear();
            alive->forgetPending = false;
        },
        Qt::QueuedConnection);
}

} // namespace win16
