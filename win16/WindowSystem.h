#pragma once

// The backend behind the win16 calls. Each backend is a library of its own under win16/
// (the simulated desktop in win16/simulated/); the executable chooses one and installs it
// for the whole process, as the window manager is a process-wide service.

#include "win16/CodePageBytes.h"
#include "win16/NativeFacts.h"
#include "win16/Picture.h"
#include "win16/WindowEvents.h"
#include "win16/WindowSystemError.h"
#include "win16/win16.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

// What a backend can do on the screen its windows are shown on. The simulated desktop
// and snapshots have no screen, so everything is false unless a live backend says so;
// the program offers the commands that need a screen only where it is true.
struct ScreenCapabilities {
    bool hasScreen = false;    // its windows are drawn on a screen the user sees
    bool canPick = false;      // the user can pick one of them by clicking it on screen
    bool canHighlight = false; // a frame can be flashed around one of them on screen
    // Why picking and highlighting are not offered, where the backend knows better than the
    // flags say ("Wayland gives no screen coordinates"); empty otherwise.
    std::string why = {};
    friend bool operator==(const ScreenCapabilities&, const ScreenCapabilities&) = default;
};

// Where a window picked on screen sits in the window list: the top-level window that holds
// it, and the window itself (the same handle for a top-level window).
struct PickedWindow {
    HWND topLevel = 0;
    HWND window = 0;
};

// One window of a walk of the whole desktop (WindowSystem::walkDesktop): its handle and how
// many listed windows are above it below its top-level window (0: a top-level window).
struct WalkedWindow {
    HWND hwnd = 0;
    int depth = 0;
    friend bool operator==(const WalkedWindow&, const WalkedWindow&) = default;
};

// A window as its class-data calls read it (WindowSystem::windowDataOf): what className,
// windowText, GetClassWord and GetWindowWord answer for it.
struct WindowData {
    std::string className; // empty: the window has gone
    std::string title;
    WORD style = 0;
    WORD clsExtra = 0;
    WORD wndExtra = 0;
    HINSTANCE module = 0;
    HICON icon = 0;
    std::vector<WORD> classWords;  // GetClassWord at 0, 2, ... below clsExtra
    std::vector<WORD> windowWords; // GetWindowWord at 0, 2, ... below wndExtra
};

// How a pick on screen ended: the window picked, or none when it was cancelled; `error`
// says what went wrong, when something did.
struct PickResult {
    std::optional<PickedWindow> picked;
    std::string error;
};

class WindowSystem {
public:
    // Returns false to stop the walk.
    using Visitor = std::function<bool(HWND)>;

    virtual ~WindowSystem() = default;

    virtual bool enumWindows(const Visitor& visit) = 0;
    virtual bool enumChildWindows(HWND parent, const Visitor& visit) = 0;

    // The code page of every text the backend hands out.
    virtual CodePage codePage() const { return CodePage::Windows1252; }

    // Texts are strings of any length in the backend's code page; the calls cut them to
    // the caller's buffer without splitting a character.
    virtual std::string windowText(HWND hwnd) const = 0;
    virtual std::string className(HWND hwnd) const = 0;
    virtual WORD classWord(HWND hwnd, int index) const = 0;
    virtual WORD windowWord(HWND hwnd, int offset) const = 0;
    virtual std::string moduleFileName(HINSTANCE module) const = 0;

    virtual HICON copyIcon(HINSTANCE module, HICON icon) = 0;
    virtual bool destroyIcon(HICON icon) = 0;

    // The picture of an icon, for drawing it; a null picture for an unknown handle.
    virtual Picture iconImage(HICON icon) const = 0;

    // True once a live desktop can no longer be read (its display went away; the loss was
    // told once, and walks find nothing from then on): Refresh keeps the tree it shows.
    virtual bool gone() const { return false; }
    // Asks a live desktop once whether it can still be read, raising its loss as a walk would
    // (Refresh asks before it clears anything). By default a look at the top-level windows; a
    // backend with a cheaper question asks that.
    virtual void checkReadable();

    // None, unless the backend's windows are on a real screen.
    virtual ScreenCapabilities screenCapabilities() const { return {}; }

    // Lets the user pick a window on screen (canPick). Returns at once; `done` is called
    // once, later, from the event loop. Raises WindowSystemError when no pick can start.
    using PickDone = std::function<void(const PickResult&)>;
    virtual void pickWindow(PickDone done) { done({}); }
    // Flashes a frame around the window on screen (canHighlight), touching nothing of it.
    // Empty when it does; else why there is nothing to frame (the window has gone, or is
    // not on screen), for the user: a normal event, never an error.
    virtual std::string highlightWindow(HWND) { return {}; }

    // A caller about to read every window of the desktop at once (the listing of the whole
    // tree) says so for as long as it reads (WholeDesktopRead): a live backend may then learn
    // the whole tree in one walk and answer the walks and texts of the read from it. Reads
    // nest; a backend that holds its desktop in memory has nothing to do.
    virtual void beginWholeDesktopRead() {}
    virtual void endWholeDesktopRead() {}

    // Every window of the desktop in one walk, for a reader that wants them all with their
    // nesting (a recording): each top-level window in enumWindows' order, followed by what
    // enumChildWindows gives of it, each with its depth. A live backend walks the whole tree
    // once and never a window's subtree again for each window in it; nullopt where the backend
    // has no such walk (the caller then walks the children of each window).
    virtual std::optional<std::vector<WalkedWindow>> walkDesktop() { return std::nullopt; }
    // The class data of many windows at once, in the order given, as the calls above give
    // them one by one; a live backend reads them in pipelined rounds, the facts of a client
    // process once for all its windows.
    virtual std::vector<WindowData> windowDataOf(std::span<const HWND> windows) const;
    // The pictures of many icons at once, as iconImage gives them one by one.
    virtual std::vector<Picture> iconImagesOf(std::span<const HICON> icons) const;

    // The program holds a handle it keeps past the call that gave it (an entry of the tree,
    // an open class-data window) for as long as it keeps it (HeldHandles). A live backend
    // gives a handle whose window has gone to another window only once nothing holds it;
    // a backend whose handles live as long as it does has nothing to do.
    virtual void holdHandles(std::span<const HWND>) {}
    virtual void releaseHandles(std::span<const HWND>) {}

    // Native facts (win16/NativeFacts.h): the window as its own system knows it, beside the
    // 16-bit view above, which they never change.
    //
    // The window's native id as its system's tools spell it ("0x800017" for an X window);
    // empty on a desktop without native ids and for a handle that names no window. Cheap:
    // the tree, Copy, Search and the listing ask it of every window they show.
    virtual std::string nativeId(HWND) const { return {}; }
    // The window a native id names, as a user types it (the system's own spelling; numeric
    // ids also in decimal or in hex with 0x); 0 when it names none. May give it a handle.
    virtual HWND windowOfNativeId(std::string_view) { return 0; }
    // Every native fact of a window: NotAvailable on a desktop that has none, Gone for a
    // window that has gone.
    virtual NativeFacts nativeFacts(HWND hwnd) const;
    // The same for many windows at once, in the order given; a live backend reads them in
    // pipelined batches.
    virtual std::vector<NativeFacts> nativeFactsOf(std::span<const HWND> windows) const;
    // The same handed to `take` one window at a time, in the order given, so that the records
    // of a large desktop are never all held at once; a live backend reads the next windows
    // while `take` deals with the last, so `take` must not ask the desktop anything. By
    // default nativeFactsOf in slices.
    virtual void eachNativeFacts(std::span<const HWND> windows,
                                 const std::function<void(NativeFacts&&)>& take) const;

    // A watch of what a window does (win16/WindowEvents.h), or of the whole desktop for 0;
    // null on a desktop that reports no events (the simulated one) and for a handle that names
    // no window. Raises WindowSystemError when a live desktop cannot start one.
    virtual std::unique_ptr<EventWatch> watchEvents(HWND) { return nullptr; }
    // True where watchEvents can give a watch.
    virtual bool reportsEvents() const { return false; }

    // Following the desktop as it changes, where a live backend can (followsChanges): once
    // given, `changed` is called whenever windows may have appeared, gone, been renamed or
    // been moved to another parent since it was last called, from the event loop or from
    // inside any call that reads the backend's news. It only notes the change; the caller
    // lists the windows again later, once for many changes (the main window's "Follow the
    // desktop"). An empty function stops it.
    virtual bool followsChanges() const { return false; }
    virtual void followChanges(std::function<void()>) {}
};

// Whether a desktop has native facts at all: asked of handle 0, which names no window, so
// that a desktop with them answers Gone and one without them NotAvailable.
bool hasNativeFacts(const WindowSystem& desktop);

// Installs the backend every call forwards to, replacing the one before.
void InstallWindowSystem(std::shared_ptr<WindowSystem> backend);

// The installed backend; a process without one gets an EmptyWindowSystem.
WindowSystem& InstalledWindowSystem();

// The same, shared: a walk holds it so that a callback which installs another backend
// does not destroy the one still walking.
std::shared_ptr<WindowSystem> SharedWindowSystem();

} // namespace win16
