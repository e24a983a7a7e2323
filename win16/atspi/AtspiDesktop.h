#pragma once

// The accessibility tree of every application on the AT-SPI 2 bus, as the window system's
// calls see it: the applications' windows (frames, dialogs) are the top-level windows, every
// accessible object below them a child window, depth first. Title: the accessible name;
// class name: the role's name; no class styles, no extra bytes, no icons; the module is the
// application's process. Each object (bus name and object path, its native id) is given a
// 16-bit handle the first time a walk meets it and keeps it while it lives. An object is
// known gone when a request about it answers that it or its application is no more, when
// the walk of its parent lists it no more, or when its application leaves the registry (the
// objects below a gone one go with it): its handle is retired and answers like a stale
// handle from then on, never for an object that takes its path later, and it is given back
// once nothing holds it (holdHandles) and two top-level walks have passed (HandleTable).
//
// Walks read a level of the tree at a time, every request of the level sent before any
// answer is read, so that a walk costs one round trip a level, whatever the number of
// objects. An application that does not answer within the bound (one second) is given up:
// its entry says so and the rest of the desktop is listed. It is not asked again, and so
// costs no more waits, until it answers the one question left on its way to it (its
// application's name, asked when it was given up and again after every kProbeBound).

#include "win16/HandleTable.h"
#include "win16/LocalProcess.h"
#include "win16/WindowSystem.h"
#include "win16/atspi/AtspiBus.h"
#include "win16/atspi/AtspiScreen.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace win16::atspi {

class AtspiDesktop : public WindowSystem {
public:
    // How long an application may take to answer a request before it is given up.
    static constexpr std::chrono::milliseconds kAnswerBound{1000};
    // How long the question to an application that did not answer stays on its way before
    // it is asked anew (never waited for: each walk only looks whether it was answered).
    static constexpr std::chrono::milliseconds kProbeBound{60000};

    // Told once what a user should know but is no error (objects past the handle table).
    using Notice = std::function<void(const std::string&)>;

    // Connects to the accessibility bus; raises WindowSystemError, in one line that says how
    // to turn accessibility on, when there is none.
    explicit AtspiDesktop(Notice notice = {}, std::chrono::milliseconds answerBound = kAnswerBound);
    ~AtspiDesktop() override;
    AtspiDesktop(const AtspiDesktop&) = delete;
    AtspiDesktop& operator=(const AtspiDesktop&) = delete;

    CodePage codePage() const override { return CodePage::Utf8; }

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
    void beginWholeDesktopRead() override;
    void endWholeDesktopRead() override;
    void holdHandles(std::span<const HWND> handles) override { handles_.hold(handles); }
    void releaseHandles(std::span<const HWND> handles) override { handles_.release(handles); }

    // On X11, objects are picked (the deepest under the pointer) and framed by their screen
    // extents; Wayland gives no screen coordinates, so neither is offered there.
    ScreenCapabilities screenCapabilities() const override;
    void pickWindow(PickDone done) override;
    std::string highlightWindow(HWND hwnd) override;
    // Where the deepest object at a point of the screen sits in the window list: the window
    // whose extents hold the point (the smallest of them, as a dialog lies on its main
    // window), then down through each object's child at that point.
    PickedWindow objectAt(int x, int y);

    std::string nativeId(HWND hwnd) const override;
    HWND windowOfNativeId(std::string_view id) override;
    // Role, states, attributes, interfaces, description, relations, extents (on screen, or
    // in the window for a Wayland client), the toolkit and its version, the process.
    NativeFacts nativeFacts(HWND hwnd) const override;
    // Every request of every object on its way before any answer is read.
    std::vector<NativeFacts> nativeFactsOf(std::span<const HWND> windows) const override;

    // The process of the object's application, as the bus knows it; 0 when unknown.
    std::uint32_t processOf(HWND hwnd) const;
    // The direct children of an object as the last walk that read it found them, in order.
    std::vector<HWND> childrenOf(HWND hwnd) const;
    // The number of round trips (levels of requests waited for) since the desktop was made.
    std::uint64_t roundTrips() const { return roundTrips_; }
    // Handles taken: naming an object, or of a gone one and not given back yet.
    std::size_t handlesTaken() const { return handles_.size(); }

private:
    class WalkScope;

    struct Node {
        ObjectRef ref;
        std::string name;
        std::uint32_t role = 0;
        std::vector<HWND> children;
        std::uint64_t walk = 0;   // the walk that last read it; 0: never read
        std::uint64_t listed = 0; // the walk in which its parent last listed it
        bool gone = false;        // its handle is retired: it names nothing any more
    };

    struct Application {
        HWND root = 0;
        std::uint32_t pid = 0;
        std::optional<std::uint64_t> started; // the process's start time: its module
        bool answering = true;
        std::optional<Request> probe;       // while it does not answer: the question on its way
        bool asked = false;                 // its process has been asked of the bus
        std::optional<bool> wayland;        // its windows are on a Wayland compositor
        std::optional<std::string> toolkit; // its name and version, once asked
    };

    // Every object of `start` read, and `depth` levels below them (-1: all).
    void read(std::vector<HWND> start, int depth);
    // The applications the registry lists now, their processes asked of the bus.
    std::vector<std::string> applications();
    // The processes of applications not asked yet, asked of the bus together.
    void askProcesses(const std::vector<std::string>& buses);
    Node* node(HWND hwnd);
    const Node* node(HWND hwnd) const;
    HWND handleOf(const ObjectRef& ref, HWND parent);
    // The object is gone, and every object listed below it: their handles are retired.
    void retire(HWND hwnd) const;
    // The objects of applications that left the registry are gone.
    void retireLeft(const std::vector<std::string>& buses);
    // The handles of gone objects that nothing holds any more are given back.
    void collect();
    Application* applicationOf(const Node& node);
    const Application* applicationOf(const Node& node) const;
    bool remembered() const { return walksRunning_ > 0 || wholeReads_ > 0; }
    bool isUnansweredRoot(HWND hwnd, const Node& node) const;
    bool answering(const Node& node) const;
    // Its application's process has ended (a request to it that ran out was no hang).
    bool ended(const Node& node) const;
    // The application has let a request run out: it is not asked again until it answers.
    void giveUp(Application& application);
    // Whether an application that was given up answers again, asked without waiting.
    bool answersAgain(Application& application);
    std::string unansweredText(const Node& node) const;
    void readAlone(HWND hwnd) const;
    bool visitAll(const std::vector<HWND>& handles, const Visitor& visit);
    void lost(Answer answer) const;
    bool onWayland(const Application& application) const;
    std::optional<ScreenBox> screenBoxOf(HWND hwnd);
    AtspiScreen& screen();

    mutable AtspiBus bus_;
    Notice notice_;
    mutable std::unordered_map<HWND, Node> nodes_;
    mutable HandleTable<std::string> handles_; // native ids
    mutable ProcessModules modules_;
    mutable std::unordered_map<std::string, Application> applications_; // by bus name
    std::uint64_t walks_ = 0;
    std::uint64_t wholeWalk_ = 0; // the walk of the running whole-desktop read
    mutable std::uint64_t roundTrips_ = 0;
    int walksRunning_ = 0;
    int wholeReads_ = 0;
    bool tooManyTold_ = false;
    mutable bool lostTold_ = false;
    std::unique_ptr<AtspiScreen> screen_;
};

} // namespace win16::atspi
