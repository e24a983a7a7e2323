#pragma once

// The windows of a real Windows window manager (Wine's, or a Windows PC's), read through
// quarrow-agent.exe. Window handles are the low 16 bits of the Windows handle, as 16-bit
// programs see them; a window whose low bits another window already holds gets a free
// handle. Modules and icons get handles of their own for the session.
//
// Round trips are few: a walk (Find, Children) is one exchange that brings the title and
// class name of every window it reports, and the queries of one window (a class-data or an
// extra-data window filling itself) share one exchange, answered afresh once the program
// has gone back to its event loop, so that a window closed meanwhile reads as gone.
//
// A handle never passes to another window: a window is known gone when the agent says so
// (its class data or facts asked), when a complete walk no longer lists it (the top-level
// walk, or a walk of the window it was listed in), with every window listed inside it, or
// when its id comes back with another class (Windows gives a slot's handle value again
// after its generation count wraps). Its handle then names nothing, and is given again
// once nothing holds it and two top-level walks have passed (HandleTable).

#include "win16/HandleTable.h"
#include "win16/WindowSystem.h"
#include "win16/wine/AgentLink.h"
#include "win16/wine/WineScreen.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace win16 {

class WineDesktop : public WindowSystem {
public:
    // Starts the agent; raises WindowSystemError when it cannot be started or does not
    // answer the handshake.
    WineDesktop(const AgentCommand& command, AgentLink::Limits limits = {},
                const AgentProcess::WaitPump& pump = {});
    // Starts the agent and shakes hands later, in shakeHands(), which must come before any
    // other call: Wine starts the agent while the program starts its windows. Raises
    // WindowSystemError when it cannot be started.
    WineDesktop(const AgentCommand& command, AgentLink::Limits limits, AgentLink::Deferred);
    void shakeHands(const AgentProcess::WaitPump& pump) { link_->shakeHands(pump); }

    bool enumWindows(const Visitor& visit) override;
    bool enumChildWindows(HWND parent, const Visitor& visit) override;
    CodePage codePage() const override { return CodePage::Utf8; }
    // Wine draws its windows on the X display the user sees: where that display can be
    // opened, they are picked there and framed there (WineScreen).
    ScreenCapabilities screenCapabilities() const override;
    void pickWindow(PickDone done) override;
    std::string highlightWindow(HWND hwnd) override;
    std::string windowText(HWND hwnd) const override;
    std::string className(HWND hwnd) const override;
    WORD classWord(HWND hwnd, int index) const override;
    WORD windowWord(HWND hwnd, int offset) const override;
    std::string moduleFileName(HINSTANCE module) const override;
    HICON copyIcon(HINSTANCE module, HICON icon) override;
    bool destroyIcon(HICON icon) override;
    Picture iconImage(HICON icon) const override;
    void holdHandles(std::span<const HWND> handles) override { windows_.hold(handles); }
    void releaseHandles(std::span<const HWND> handles) override { windows_.release(handles); }

    // The full Windows handle, spelled as window spies do: "0x0001004A".
    std::string nativeId(HWND hwnd) const override;
    HWND windowOfNativeId(std::string_view text) override;
    NativeFacts nativeFacts(HWND hwnd) const override;
    // One exchange for every kMaxFactsWindows windows.
    std::vector<NativeFacts> nativeFactsOf(std::span<const HWND> windows) const override;

    // What the program does while an answer is slow to come (see AgentLink).
    void setAnswerWait(AgentLink::AnswerWait wait) { link_->setAnswerWait(std::move(wait)); }

    const std::string& system() const { return link_->system(); }
    std::size_t exchanges() const { return link_->exchanges(); }
    // Window handles taken: naming a window, or a gone one's not given back yet.
    std::size_t windowHandlesTaken() const { return windows_.size(); }

    // What the windows do, found by asking again: Wine tells an out-of-context event hook of
    // nothing but windows created (EVENT_OBJECT_CREATE; no show, hide, name change, move or
    // destroy of another process's window, Debian 12's Wine 8), so every kPollMs the top-level
    // walk (one exchange) is compared with the last one. Following the desktop calls
    // `changed` when the top-level windows or their titles differ; a watch of the whole desktop
    // reports top-level windows created, destroyed and renamed ("create", "destroy",
    // "name-change"), a watch of one window its new titles and its destruction. Never while
    // another answer is awaited.
    static constexpr int kPollMs = 500;
    bool followsChanges() const override { return true; }
    void followChanges(std::function<void()> changed) override;
    std::unique_ptr<EventWatch> watchEvents(HWND hwnd) override;
    bool reportsEvents() const override { return true; }
    ~WineDesktop() override;
    WineDesktop(const WineDesktop&) = delete;
    WineDesktop& operator=(const WineDesktop&) = delete;

private:
    class PolledWatch;
    // The top-level windows as the agent lists them now; nothing while another answer is
    // awaited. Raises WindowSystemError when the link has ended.
    std::optional<std::vector<agent::WalkedWindow>> topLevelNow();
    void followStep();

    struct Texts {
        std::string title;
        std::string className;
    };
    struct Details {
        bool alive = false;
        std::string title;
        std::string className;
        WORD style = 0;
        WORD clsExtra = 0;
        WORD wndExtra = 0;
        HINSTANCE module = 0;
        HICON icon = 0;
        std::string clsExtraBytes;
        std::string wndExtraBytes;
    };
    struct DetailCache {
        std::unordered_map<HWND, Details> windows;
        bool forgetPending = false;
        const AgentLink* link = nullptr; // an answer it awaits holds the cache for its event
    };

    // What is known of a window that has a handle: the walk that listed it last (the
    // window asked for its children, 0 for the top-level walk), its class, and the class
    // icon its class data named.
    static constexpr std::uint64_t kNotListed = ~std::uint64_t{0};
    struct Known {
        std::uint64_t listedIn = kNotListed;
        std::string className;
        HICON icon = 0;
    };

    bool visitWalk(std::uint64_t parent, const agent::WalkReply& walk, const Visitor& visit);
    // Retires the windows a walk shows gone; gives the ones it lists handles (0: none free).
    std::vector<HWND> learnWalk(std::uint64_t parent, const agent::WalkReply& walk) const;
    std::optional<WORD> giveHandle(std::uint64_t window, const std::string& className,
                                   std::uint64_t listedIn = kNotListed) const;
    // False, and the window retired, when an answer shows the id no longer names the
    // window it had a handle for.
    bool stillNames(std::uint64_t window, bool alive, const std::string& className) const;
    void windowGone(std::uint64_t window) const;
    void useIcon(std::uint64_t window, HICON icon) const;
    void dropIconUser(HICON icon) const;
    // The agent's facts of the windows, kMaxFactsWindows to an exchange.
    std::vector<agent::WindowFacts> factsOf(const std::vector<std::uint64_t>& windows) const;
    PickedWindow placeInList(const WineScreen::Click& click);
    WineScreen* screen() const;
    const Details& details(HWND hwnd) const;
    Details remember(const agent::WindowReply& reply) const;
    void forgetDetailsLater() const;
    static void postForget(const std::shared_ptr<DetailCache>& details);

    std::unique_ptr<AgentLink> link_;
    mutable std::unique_ptr<WineScreen> screen_;
    mutable bool screenOpened_ = false;
    mutable HandleTable<std::uint64_t> windows_;
    mutable std::unordered_map<std::uint64_t, Known> known_;
    // The windows each walk listed last, by the window asked (0: the top-level walk).
    mutable std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> listed_;
    mutable std::unordered_map<HICON, std::size_t> iconUsers_; // class icons: windows naming it
    mutable HandleTable<std::string> modules_;
    mutable HandleTable<std::uint64_t> icons_; // class icons by Windows handle, copies by number
    mutable std::unordered_map<HICON, Picture> iconImages_;
    std::unordered_set<HICON> copies_;
    std::uint64_t nextCopy_ = 1;
    // The texts of the windows of the walks under way.
    std::unordered_map<HWND, Texts> walking_;
    int walkDepth_ = 0;
    std::shared_ptr<DetailCache> details_ = std::make_shared<DetailCache>();
    std::function<void()> changed_;
    QTimer followTimer_;
    std::vector<agent::WalkedWindow> followed_; // the top-level windows at the last look
    // Held by the watches: empty once this desktop is gone.
    std::shared_ptr<WineDesktop*> self_ = std::make_shared<WineDesktop*>(this);
    mutable bool warnedFull_ = false;
};

} // namespace win16
