#pragma once

// A walk over an X server's windows that never waits for one window at a time. Work is done
// in rounds: a round sends every request it holds (trees, properties, attributes of a whole
// level of the tree) before it reads any reply, so it costs one round trip however many
// windows it covers, and what the replies teach makes the next round. A window's title costs
// one request where it has _NET_WM_NAME; WM_NAME and WM_CLASS are asked only where it has
// not, and its attributes only where it has no class either.
//
// A window that the server no longer knows is marked gone and nothing more is asked of it.

#include "win16/x11/Requests.h"
#include "win16/x11/WindowFacts.h"
#include "win16/x11/XcbConnection.h"

#include <xcb/xcb.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace win16::x11 {

class PipelinedWalk {
public:
    PipelinedWalk(XcbConnection& connection, FactBook& facts);

    // The title of the window, and its class name where it has no title.
    void describe(xcb_window_t window);
    // Every window below it, described, with the children of each.
    void descend(xcb_window_t window);
    // The windows a user sees as top-level, topmost first, described (and descended into
    // when asked): with a window manager, each mapped override-redirect child of the root (a
    // menu, tooltip or popup) and the first window carrying WM_STATE at or below each other
    // child of the root, breadth first, or the child itself when it is unmapped and nothing
    // below it has WM_STATE (a withdrawn client); with none, the root's children. Runs the
    // walk.
    std::vector<xcb_window_t> topLevel(bool withDescendants);

    // Does the rounds until nothing is left to ask, or the server has gone.
    void run();

private:
    struct Candidate {
        xcb_window_t window;
        std::size_t slot; // which child of the root it was found under
        int depth;
    };
    struct Work {
        std::vector<xcb_window_t> trees; // children wanted, and everything below them
        std::vector<xcb_window_t> netNames;
        std::vector<xcb_window_t> names; // WM_NAME and WM_CLASS
        std::vector<xcb_window_t> kinds; // the window class, for a class name
        std::vector<Candidate> candidates;
        bool empty() const;
    };

    // The requests of a round on their way, a list for each kind of work.
    struct CandidateAsked {
        PendingProperty state;
        PendingTree tree;
        PendingAttributes attributes; // of a child of the root: a popup is a top-level window
    };
    struct Asked {
        std::vector<PendingTree> trees;
        std::vector<PendingProperty> netNames;
        std::vector<std::pair<PendingProperty, PendingProperty>> names; // WM_NAME, WM_CLASS
        std::vector<PendingAttributes> kinds;
        std::vector<CandidateAsked> candidates;
    };

    // Sends every request of the work, then reads the replies kind by kind.
    void round(Work work);
    Asked ask(const Work& work);
    // Each reads the replies of one kind and adds what they teach to the next round's work.
    void readTrees(const std::vector<xcb_window_t>& windows, std::vector<PendingTree>& asked);
    void readNetNames(const std::vector<xcb_window_t>& windows,
                      std::vector<PendingProperty>& asked);
    void readNames(const std::vector<xcb_window_t>& windows,
                   std::vector<std::pair<PendingProperty, PendingProperty>>& asked);
    void readKinds(const std::vector<xcb_window_t>& windows, std::vector<PendingAttributes>& asked);
    // The first window with WM_STATE at the shallowest level under each child of the root.
    void readCandidates(const std::vector<Candidate>& candidates,
                        std::vector<CandidateAsked>& asked);
    bool markedGone(xcb_window_t window, std::uint8_t errorCode);
    void foundClient(std::size_t slot, xcb_window_t window);

    XcbConnection& connection_;
    FactBook& facts_;
    Work work_;
    std::vector<xcb_window_t> clients_; // by slot; XCB_WINDOW_NONE while not found
    std::vector<bool> withdrawn_;       // by slot: the child of the root is unmapped
    bool withDescendants_ = false;
};

} // namespace win16::x11
