#pragma once

// The live windows of an X server, as the window system's calls see them. Each X window is
// given a 16-bit handle the first time a walk or a query meets it, and keeps it; so are the
// client processes (modules) and the icons.
//
// Walks go breadth first and pipelined (PipelinedWalk); what a walk learns of titles and
// classes answers the texts its callback asks for while it runs, and a new walk asks afresh.
// A window that has gone answers like a stale handle; X errors are answers, never printed.
//
// The server gives the ids of a client that left to the next one, so an id alone does not
// name one window for ever. Every window given a handle is watched on the desktop's own
// connection (XcbConnection::watch), and so is every window whose children are asked; once
// the server tells that a window was destroyed its handle names nothing, and every answer is
// checked against the notices that came before it, so that a handle never passes to another
// window that took the same id. A gone window's handle is given again only when nothing
// holds it (holdHandles) and two walks of the whole desktop have passed (HandleTable).
// When the server goes away the next call raises WindowSystemError once; every call after
// that answers as for a stale handle.
//
// It needs no Qt: it reads the server when it is called, so that a run that lists the
// desktop and ends loads no Qt at all. X11Desktop adds what needs the program's event loop.

#include "win16/HandleTable.h"
#include "win16/LocalProcess.h"
#include "win16/WindowSystem.h"
#include "win16/x11/NativeFactsReader.h"
#include "win16/x11/WindowFacts.h"
#include "win16/x11/XcbConnection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win16::x11 {

class X11Windows : public WindowSystem {
public:
    // Told once what a user should know but is no error (windows past the handle table).
    using Notice = std::function<void(const std::string&)>;

    // Opens the display (empty: the one DISPLAY names); raises WindowSystemError naming it
    // when it cannot be opened.
    explicit X11Windows(const std::string& displayName, Notice notice = {});
    ~X11Windows() override = default;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    CodePage codePage() const override { return CodePage::Utf8; }
    bool gone() const override { return connection_.lost(); }
    // One round trip, not a walk.
    void checkReadable() override;

    bool enumWindows(const Visitor& visit) override;
    bool enumChildWindows(HWND parent, const Visitor& visit) override;
    std::string windowText(HWND hwnd) const override;
    std::string className(HWND hwnd) const override;
    WORD classWord(HWND hwnd, int index) const override;
    WORD windowWord(HWND hwnd, int offset) const override;
    std::string moduleFileName(HINSTANCE module) const override;
    HICON copyIcon(HINSTANCE module, HICON icon) override;
    bool destroyIcon(HICON icon) override;
    Picture iconImage(HICON icon) const override;
    // The whole tree in one pipelined walk; the class data of many windows in two pipelined
    // rounds (attributes, the list of properties and each client's process; then the values
    // of the properties the class data reads, where the window has them); icons in one.
    std::optional<std::vector<WalkedWindow>> walkDesktop() override;
    std::vector<WindowData> windowDataOf(std::span<const HWND> windows) const override;
    std::vector<Picture> iconImagesOf(std::span<const HICON> icons) const override;
    void beginWholeDesktopRead() override;
    void endWholeDesktopRead() override;
    void holdHandles(std::span<const HWND> handles) override { windows_.hold(handles); }
    void releaseHandles(std::span<const HWND> handles) override { windows_.release(handles); }
    // On a connection of the watch's own, so that its event masks are its alone.
    std::unique_ptr<win16::EventWatch> watchEvents(HWND hwnd) override;
    bool reportsEvents() const override { return true; }
    // The events of the desktop's own connection: the root and every window given a handle
    // or walked for its children are watched for their structure and, while followed, for
    // their properties (XcbConnection::followChanges).
    bool followsChanges() const override { return true; }
    void followChanges(std::function<void()> changed) override;

    // Native facts: the window id, and everything GetWindowAttributes, GetGeometry, QueryTree
    // and the properties tell, read in pipelined batches (NativeFactsReader).
    std::string nativeId(HWND hwnd) const override;
    HWND windowOfNativeId(std::string_view text) override;
    NativeFacts nativeFacts(HWND hwnd) const override;
    std::vector<NativeFacts> nativeFactsOf(std::span<const HWND> windows) const override;
    void eachNativeFacts(std::span<const HWND> windows,
                         const std::function<void(NativeFacts&&)>& take) const override;

    // The X window a handle names, and the handle of an X window met so far.
    std::optional<xcb_window_t> windowOf(HWND hwnd) const { return windows_.idOf(hwnd); }
    std::optional<HWND> handleOf(xcb_window_t window) const { return windows_.find(window); }

    const XcbConnection& connection() const { return connection_; }
    // Handles taken: naming live windows, or gone windows' not yet given back.
    std::size_t windowHandlesTaken() const { return windows_.size(); }
    std::size_t iconHandlesTaken() const { return icons_.size(); }

protected:
    // The window a handle names, once the events read so far are taken in; empty for a
    // handle that names none or whose window is known destroyed.
    std::optional<xcb_window_t> liveWindow(HWND hwnd) const;
    // After the replies about `window` were read: whether the handle still names it. False
    // when a destroy notice came before them: they may be of another window with its id.
    bool stillNames(HWND hwnd, xcb_window_t window) const;
    // A handle for a window met by a walk, the window watched from now on.
    std::optional<HWND> giveHandle(xcb_window_t window) const;
    // Raises the loss of the server, the first time it is seen.
    void reportLoss() const;
    // Where a window sits in the window list: the top-level window holding it, and its entry.
    PickedWindow placeInList(xcb_window_t window);

    mutable XcbConnection connection_;

private:
    class WalkScope;

    void windowDestroyed(xcb_window_t window);
    // What the running walks have learned of a window, or null outside them.
    const WindowFacts* remembered(xcb_window_t window) const;
    bool visitAll(const std::vector<xcb_window_t>& windows, const Visitor& visit);
    bool subtreeKnown(xcb_window_t window) const;
    void depthFirst(xcb_window_t window, std::vector<std::pair<xcb_window_t, int>>& out) const;
    void noteRefusedHandles();
    WORD classStyle(xcb_window_t window) const;
    // The start times of processes, read once a call (a process number alone may be reused).
    using StartTimes = std::unordered_map<std::uint32_t, std::optional<std::uint64_t>>;
    HINSTANCE moduleOf(xcb_window_t window) const;
    HINSTANCE moduleOfProcess(std::uint32_t pid, StartTimes& startTimes) const;
    std::uint32_t clientProcess(xcb_window_t window) const;
    bool resourceExtension() const;
    HICON iconOf(xcb_window_t window) const;
    std::optional<Picture> iconPicture(xcb_window_t window) const;
    std::optional<Picture> pictureOf(const xcb_get_property_reply_t* icon,
                                     const xcb_get_property_reply_t* hints) const;

    Notice notice_;
    mutable FactBook facts_;
    int walksRunning_ = 0;
    int wholeReads_ = 0;
    mutable HandleTable<xcb_window_t> windows_;
    mutable ProcessModules modules_;
    mutable HandleTable<std::uint64_t> icons_; // window id, or a copy's number above 2^32
    std::unordered_map<HICON, Picture> copies_;
    std::uint64_t copiesMade_ = 0;
    mutable std::optional<bool> resourceExtension_;
    mutable AtomNameBook atomNames_;
    bool tooManyTold_ = false;
};

} // namespace win16::x11
