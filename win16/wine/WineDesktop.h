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

#include "win16/HandleTable.h"
#include "win16/WindowSystem.h"
#include "win16/wine/AgentLink.h"
#include "win16/wine/WineScreen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace win16 {

class WineDesktop : public WindowSystem {
public:
    // Starts the agent; raises WindowSystemError when it cannot be started or does not
    // answer the handshake.
    WineDesktop(const AgentCommand& command, AgentLink::Limits limits = {},
                const AgentProcess::WaitPump& pump = {});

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
    QImage iconImage(HICON icon) const override;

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

private:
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

    bool visitWalk(const agent::WalkReply& walk, const Visitor& visit);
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
    mutable HandleTable<std::string> modules_;
    mutable HandleTable<std::uint64_t> icons_; // class icons by Windows handle, copies by number
    mutable std::unordered_map<HICON, QImage> iconImages_;
    std::unordered_set<HICON> copies_;
    std::uint64_t nextCopy_ = 1;
    // The texts of the windows of the walks under way.
    std::unordered_map<HWND, Texts> walking_;
    int walkDepth_ = 0;
    std::shared_ptr<DetailCache> details_ = std::make_shared<DetailCache>();
    mutable bool warnedFull_ = false;
};

} // namespace win16
