#include "win16/x11/PipelinedWalk.h"

#include "win16/x11/PropertyFormat.h"
#include "win16/x11/PropertyText.h"

#include <algorithm>
#include <map>
#include <utility>

namespace win16::x11 {

namespace {

// A title is read as the native facts show it: whole up to kShownTextBytes of UTF-8, and
// past that cut and marked (boundedText). One unit more than that bound shows whether a
// text went on; the tree's entries cut it to 127 bytes, `--list` prints it. A short title
// costs no more than with a smaller bound. Counted in 32-bit units.
constexpr auto kTextLength = static_cast<std::uint32_t>(kShownTextBytes / 4 + 1);
// Frames of window managers are a level or two deep; a search stops well below that.
constexpr int kDeepestFrame = 8;

std::vector<xcb_window_t> childrenTopmostFirst(const xcb_query_tree_reply_t& reply) {
    auto& mutableReply = const_cast<xcb_query_tree_reply_t&>(reply);
    const xcb_window_t* first = xcb_query_tree_children(&mutableReply);
    // The reply's count of children is 16 bits and wraps past 65,535; its length, in 32-bit
    // units after the fixed part, is what the server sent: one unit per child.
    const std::size_t count = reply.length;
    // The server lists them bottom-most first.
    std::vector<xcb_window_t> children(first, first + count);
    // The length is what makes long lists come out whole: for 70,000 children the 16-bit count
    // would say 4,464, while the length says 70,000.
    std::reverse(children.begin(), children.end());
    return children;
}

// One request for each item, all sent before any reply is read.
template <typename Item, typename Ask> auto askEach(const std::vector<Item>& items, Ask ask) {
    std::vector<decltype(ask(items.front()))> pending;
    pending.reserve(items.size());
    for (const Item& item : items) {
        pending.push_back(ask(item));
    }
    return pending;
}

} // namespace

bool PipelinedWalk::Work::empty() const {
    return trees.empty() && netNames.empty() && names.empty() && kinds.empty() &&
           candidates.empty();
}

PipelinedWalk::PipelinedWalk(XcbConnection& connection, FactBook& facts)
    : connection_(connection), facts_(facts) {}

void PipelinedWalk::describe(xcb_window_t window) {
    // A window the walk has learned nothing of yet gets its facts once its replies come, so
    // that the requests go out without a record made for each window first.
    const auto known = facts_.find(window);
    if (known == facts_.end() || (!known->second.gone && !known->second.title)) {
        work_.netNames.push_back(window);
    }
}

void PipelinedWalk::descend(xcb_window_t window) {
    work_.trees.push_back(window);
}

std::vector<xcb_window_t> PipelinedWalk::topLevel(bool withDescendants) {
    withDescendants_ = withDescendants;
    const xcb_window_t root = connection_.root();
    PendingTree rootTree = askTree(connection_, root);
    PendingAttributes rootAttributes = askAttributes(connection_, root);
    connection_.flush();
    const auto tree = rootTree.take();
    const auto attributes = rootAttributes.take();
    if (!tree.reply) {
        return {};
    }
    const std::vector<xcb_window_t> rootChildren = childrenTopmostFirst(*tree.reply);
    facts_.reserve(facts_.size() + rootChildren.size() + 1);
    facts_[root].children = rootChildren;
    // Only one client can redirect the root's children: the window manager.
    const bool managed = attributes.reply && (attributes.reply->all_event_masks &
                                              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    if (!managed) {
        for (const xcb_window_t window : rootChildren) {
            describe(window);
            if (withDescendants) {
                descend(window);
            }
        }
        run();
        std::vector<xcb_window_t> top;
        std::copy_if(rootChildren.begin(), rootChildren.end(), std::back_inserter(top),
                     [this](xcb_window_t window) { return !facts_[window].gone; });
        return top;
    }
    clients_.assign(rootChildren.size(), XCB_WINDOW_NONE);
    withdrawn_.assign(rootChildren.size(), false);
    for (std::size_t slot = 0; slot < rootChildren.size(); ++slot) {
        work_.candidates.push_back({rootChildren[slot], slot, 0});
    }
    run();
    // A client that has withdrawn its window, or never mapped it, has no WM_STATE and no
    // frame: its window is listed as it stands, as without a window manager, where it says
    // what it is (a title or WM_CLASS; the manager's own unmapped windows say nothing).
    for (std::size_t slot = 0; slot < rootChildren.size(); ++slot) {
        const WindowFacts& facts = facts_[rootChildren[slot]];
        const bool saysWhatItIs = (facts.title && !facts.title->empty()) ||
                                  (facts.className && *facts.className != "InputOutput" &&
                                   *facts.className != "InputOnly");
        if (withdrawn_[slot] && clients_[slot] == XCB_WINDOW_NONE && !facts.gone && saysWhatItIs) {
            foundClient(slot, rootChildren[slot]);
        }
    }
    run(); // the children of those, when they are wanted
    std::vector<xcb_window_t> top;
    for (const xcb_window_t client : clients_) {
        if (client != XCB_WINDOW_NONE && !facts_[client].gone) {
            top.push_back(client);
        }
    }
    return top;
}

void PipelinedWalk::run() {
    while (!work_.empty() && !connection_.lost()) {
        // The exchange leaves work_ empty before the round starts, so what the round queues is
        // kept apart from what it is working through.
        round(std::exchange(work_, {}));
    }
    // After a lost connection work may remain; it is dropped so that a later run() does not begin
    // with it.
    work_ = {};
}

bool PipelinedWalk::markedGone(xcb_window_t window, std::uint8_t errorCode) {
    if (errorCode == XCB_WINDOW) {
        facts_[window].gone = true;
        return true;
    }
    const auto known = facts_.find(window);
    return known != facts_.end() && known->second.gone;
}

void PipelinedWalk::foundClient(std::size_t slot, xcb_window_t window) {
    clients_[slot] = window;
    describe(window);
    if (withDescendants_) {
        descend(window);
    }
}

void PipelinedWalk::round(Work work) {
    // Everything goes out first, then the replies, each making work for the next round.
    Asked asked = ask(work);
    connection_.flush();
    readTrees(work.trees, asked.trees);
    readNetNames(work.netNames, asked.netNames);
    readNames(work.names, asked.names);
    readKinds(work.kinds, asked.kinds);
    readCandidates(work.candidates, asked.candidates);
}

PipelinedWalk::Asked PipelinedWalk::ask(const Work& work) {
    const Atoms& atoms = connection_.atoms();
    Asked asked;
    asked.trees =
        askEach(work.trees, [&](xcb_window_t window) { return askTree(connection_, window); });
    asked.netNames = askEach(work.netNames, [&](xcb_window_t window) {
        return askProperty(connection_, window, atoms.netWmName, kTextLength);
    });
    asked.names = askEach(work.names, [&](xcb_window_t window) {
        return std::make_pair(askProperty(connection_, window, XCB_ATOM_WM_NAME, kTextLength),
                              askProperty(connection_, window, XCB_ATOM_WM_CLASS, kClassLength));
    });
    asked.kinds = askEach(work.kinds,
                          [&](xcb_window_t window) { return askAttributes(connection_, window); });
    asked.candidates = askEach(work.candidates, [&](const Candidate& candidate) {
        return CandidateAsked{askProperty(connection_, candidate.window, atoms.wmState, 0),
                              askTree(connection_, candidate.window),
                              candidate.depth == 0 ? askAttributes(connection_, candidate.window)
                                                   : PendingAttributes()};
    });
    return asked;
}

void PipelinedWalk::readTrees(const std::vector<xcb_window_t>& windows,
                              std::vector<PendingTree>& asked) {
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const xcb_window_t window = windows[i];
        const auto answer = asked[i].take();
        if (markedGone(window, answer.errorCode) || !answer.reply) {
            continue;
        }
        auto children = childrenTopmostFirst(*answer.reply);
        for (const xcb_window_t child : children) {
            describe(child);
            descend(child);
        }
        facts_[window].children = std::move(children);
    }
}

void PipelinedWalk::readNetNames(const std::vector<xcb_window_t>& windows,
                                 std::vector<PendingProperty>& asked) {
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const xcb_window_t window = windows[i];
        const auto answer = asked[i].take();
        if (markedGone(window, answer.errorCode)) {
            continue;
        }
        if (auto title = propertyText(connection_.atoms(), answer.reply.get())) {
            facts_[window].title = boundedText(std::move(*title));
        } else if (!connection_.lost()) {
            work_.names.push_back(window);
        }
    }
}

void PipelinedWalk::readNames(const std::vector<xcb_window_t>& windows,
                              std::vector<std::pair<PendingProperty, PendingProperty>>& asked) {
    const Atoms& atoms = connection_.atoms();
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const xcb_window_t window = windows[i];
        const auto name = asked[i].first.take();
        const auto windowClass = asked[i].second.take();
        if (markedGone(window, name.errorCode) || markedGone(window, windowClass.errorCode) ||
            connection_.lost()) {
            continue;
        }
        WindowFacts& facts = facts_[window];
        facts.title = boundedText(propertyText(atoms, name.reply.get()).value_or(std::string()));
        if (auto className = wmClassText(atoms, windowClass.reply.get())) {
            facts.className = std::move(className);
        } else if (facts.title->empty()) {
            work_.kinds.push_back(window); // an untitled window still says what it is
        }
    }
}

void PipelinedWalk::readKinds(const std::vector<xcb_window_t>& windows,
                              std::vector<PendingAttributes>& asked) {
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const xcb_window_t window = windows[i];
        const auto answer = asked[i].take();
        if (markedGone(window, answer.errorCode) || !answer.reply) {
            continue;
        }
        facts_[window].className =
            answer.reply->_class == XCB_WINDOW_CLASS_INPUT_ONLY ? "InputOnly" : "InputOutput";
    }
}

// Topmost first; below the children of the root where none was found the search goes on a
// level down.
void PipelinedWalk::readCandidates(const std::vector<Candidate>& candidates,
                                   std::vector<CandidateAsked>& asked) {
    std::map<std::size_t, std::vector<Candidate>> deeper;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const Candidate& candidate = candidates[i];
        const auto state = asked[i].state.take();
        const auto tree = asked[i].tree.take();
        const auto attributes = asked[i].attributes.take();
        if (markedGone(candidate.window, state.errorCode) ||
            markedGone(candidate.window, tree.errorCode) || !tree.reply ||
            clients_[candidate.slot] != XCB_WINDOW_NONE) {
            continue;
        }
        auto children = childrenTopmostFirst(*tree.reply);
        // A menu, tooltip or popup: mapped on the root, past the window manager.
        const bool popup = attributes.reply && attributes.reply->override_redirect != 0 &&
                           attributes.reply->map_state == XCB_MAP_STATE_VIEWABLE;
        if (attributes.reply && attributes.reply->override_redirect == 0 &&
            attributes.reply->map_state == XCB_MAP_STATE_UNMAPPED) {
            withdrawn_[candidate.slot] = true; // unless a client is found below it
            describe(candidate.window);        // read meanwhile, to tell a client from the rest
        }
        if (popup || (state.reply && state.reply->type != XCB_ATOM_NONE)) {
            foundClient(candidate.slot, candidate.window);
        } else if (candidate.depth + 1 < kDeepestFrame) {
            auto& next = deeper[candidate.slot];
            for (const xcb_window_t child : children) {
                next.push_back({child, candidate.slot, candidate.depth + 1});
            }
        }
        facts_[candidate.window].children = std::move(children);
    }
    for (auto& [slot, next] : deeper) {
        if (clients_[slot] == XCB_WINDOW_NONE) {
            work_.candidates.insert(work_.candidates.end(), next.begin(), next.end());
        }
    }
}

} // namespace win16::x11
