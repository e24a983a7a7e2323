#pragma once

// The native facts of X windows (win16/NativeFacts.h), read for many windows at once in three
// pipelined rounds, each sent whole before any of its replies is read:
//
//   1. attributes, geometry, tree (parent and children), position on the root, the list of
//      properties and, where the server has X-Resource 1.2, the client's process (and the
//      root's attributes: under a window manager a mapped override-redirect child of the
//      root is listed as a top-level window, and its facts say so);
//   2. every property listed, bounded, and the names of atoms not met before;
//   3. the names of the property types and of the atoms in ATOM values.
//
// The batches overlap: the facts of one are made while the server answers the next (an X
// server writes replies that wait many at once, but each on its own to a client that reads
// it the moment it comes). A window the server no longer knows in any round is "window gone".

#include "win16/NativeFacts.h"
#include "win16/x11/XcbConnection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win16::x11 {

// Atom names by atom: an atom keeps its name for as long as the server runs.
using AtomNameBook = std::unordered_map<xcb_atom_t, std::string>;

class NativeFactsReader {
public:
    // The parent and children (topmost first) of a window, where the caller has just read
    // them: true when it has, and its tree is not asked again.
    using KnownTree = std::function<bool(xcb_window_t, xcb_window_t& parent,
                                         std::vector<xcb_window_t>& children)>;

    // `resourceExtension`: the server answers for the process behind a window; `host`: this
    // machine's name, against which WM_CLIENT_MACHINE is checked.
    NativeFactsReader(XcbConnection& connection, AtomNameBook& atomNames, bool resourceExtension,
                      std::string host, KnownTree knownTree = {});

    // The facts of each window, in the order given; on a lost connection, as far as read.
    std::vector<NativeFacts> read(std::span<const xcb_window_t> windows);
    // The same handed to `take` a window at a time, each batch's once it is read, while the
    // server answers the next ones. `take` must not send requests of its own.
    using Take = std::function<void(NativeFacts&&)>;
    void read(std::span<const xcb_window_t> windows, const Take& take);

    // How many windows one batch sends requests for at once.
    static constexpr std::size_t kBatch = 512;

private:
    struct Window;
    struct Batch;
    // The rounds of one batch: the requests of a round all go out before its replies are
    // taken. The facts are made once all three have been read.
    void askFirstRound(Batch& batch, std::span<const xcb_window_t> windows);
    void takeFirstRound(Batch& batch);
    void askSecondRound(Batch& batch);
    void takeSecondRound(Batch& batch); // with the third round, atom names
    void makeFacts(Batch& batch, const Take& take);
    void nameAtoms(const std::vector<xcb_atom_t>& atoms);
    std::string atomName(xcb_atom_t atom) const;

    // A window's outer upper-left corner on the root, and its border.
    struct Corner {
        int x = 0;
        int y = 0;
        int border = 0;
    };

    XcbConnection& connection_;
    AtomNameBook& atomNames_;
    bool resourceExtension_;
    std::string host_;
    KnownTree knownTree_;
    // The bits of a resource id that a client chooses; the others name the client.
    xcb_window_t clientMask_;
    std::unordered_map<xcb_window_t, std::uint32_t> processes_; // by client; 0: not known
    std::unordered_map<std::uint32_t, std::pair<std::string, std::string>> programs_; // by pid
    std::unordered_map<xcb_window_t, Corner> corners_;
};

// The native id as xwininfo prints it: "0x800017".
std::string nativeIdText(xcb_window_t window);

// A native id as a user types it: hex with 0x, or decimal; nothing for any other text or
// a number that is no 32-bit id.
std::optional<xcb_window_t> parseNativeId(std::string_view text);

} // namespace win16::x11
