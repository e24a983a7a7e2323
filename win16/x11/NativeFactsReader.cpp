#include "win16/x11/NativeFactsReader.h"

#include "win16/LocalProcess.h"
#include "win16/x11/PropertyDecoders.h"
#include "win16/x11/PropertyFormat.h"
#include "win16/x11/PropertyText.h"
#include "win16/x11/Requests.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>

namespace win16::x11 {

namespace {

// Every property is read up to 64 KiB: far past what any value shows (PropertyFormat's
// bounds), and the rest of a longer one is only counted.
constexpr std::uint32_t kReadUnits = 16384;
constexpr const char* kGone = "window gone";

using facts::fact;
using facts::missing;
using facts::number;

Fact windowLink(FactGroup group, std::string key, std::string label, xcb_window_t window,
                const std::string& note = {}) {
    return facts::link(group, std::move(key), std::move(label), nativeIdText(window), window, note);
}

// The first 32-bit value of a format-32 property; nothing for a shorter or another one.
std::optional<std::uint32_t> firstWord(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32) {
        return std::nullopt;
    }
    const std::string_view bytes = propertyValueBytes(*reply);
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

// Arguments as a shell reads them back: each one holding more than letters, digits and
// -_./=:,+@% in single quotes.
std::string commandLine(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& argument : arguments) {
        if (!out.empty()) {
            out += ' ';
        }
        const bool plain =
            !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
            });
        if (plain) {
            out += argument;
            continue;
        }
        out += '\'';
        for (const char c : argument) {
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        out += '\'';
    }
    return out;
}

const char* mapStateName(std::uint8_t state) {
    switch (state) {
    case XCB_MAP_STATE_UNMAPPED:
        return "IsUnMapped"; // as xwininfo spells it
    case XCB_MAP_STATE_UNVIEWABLE:
        return "IsUnviewable";
    default:
        return "IsViewable";
    }
}

} // namespace

std::string nativeIdText(xcb_window_t window) {
    std::array<char, 2 + 8> digits{'0', 'x'};
    char* end = std::to_chars(digits.data() + 2, digits.data() + digits.size(), window, 16).ptr;
    return std::string(digits.data(), end);
}

std::optional<xcb_window_t> parseNativeId(std::string_view text) {
    const auto value = parsedNativeNumber(text);
    if (!value || *value > 0xFFFFFFFFU) {
        return std::nullopt;
    }
    return static_cast<xcb_window_t>(*value);
}

// What one window's requests brought.
struct NativeFactsReader::Window {
    xcb_window_t id = XCB_WINDOW_NONE;
    PendingAttributes attributesAsked;
    PendingGeometry geometryAsked;
    PendingTree treeAsked;
    PendingPropertyList propertiesAsked;
    PendingTranslation positionAsked; // where the corner cannot be worked out from the parent's
    PendingAttributes::Answer attributes;
    PendingGeometry::Answer geometry;
    xcb_window_t parent = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> children; // topmost first
    std::optional<Corner> corner;       // the outer upper-left corner on the root
    std::vector<xcb_atom_t> names;      // of its properties
    std::vector<PendingProperty> valuesAsked;
    std::vector<PendingProperty::Answer> values;
    bool gone = false;
};

NativeFactsReader::NativeFactsReader(XcbConnection& connection, AtomNameBook& atomNames,
                                     bool resourceExtension, std::string host, KnownTree knownTree)
    : connection_(connection), atomNames_(atomNames), resourceExtension_(resourceExtension),
      host_(std::move(host)), knownTree_(std::move(knownTree)),
      clientMask_(xcb_get_setup(connection.raw())->resource_id_mask) {}

// One batch of windows on its way through the rounds.
struct NativeFactsReader::Batch {
    std::vector<Window> windows;
    PendingAttributes rootAsked;
    std::vector<std::pair<xcb_window_t, PendingClientIds>> processes; // of clients met first
    bool managed = false; // a window manager redirects the root's children
};

std::vector<NativeFacts> NativeFactsReader::read(std::span<const xcb_window_t> windows) {
    std::vector<NativeFacts> out;
    out.reserve(windows.size());
    read(windows, [&](NativeFacts&& facts) { out.push_back(std::move(facts)); });
    return out;
}

void NativeFactsReader::read(std::span<const xcb_window_t> windows, const Take& take) {
    // What one read learns of clients and corners serves all its windows, and no later read.
    processes_.clear();
    programs_.clear();
    corners_.clear();
    // The batches overlap: while the facts of one are made, the server answers the
    // properties of the next and the first round of the one after. A server whose client
    // reads every reply the moment it comes writes each on its own; replies that wait are
    // written many at once, which costs it far less.
    const auto batchAt = [&](std::size_t start) {
        return windows.subspan(start, std::min(kBatch, windows.size() - start));
    };
    std::optional<Batch> current;
    std::optional<Batch> made; // read, its facts not yet made
    if (!windows.empty()) {
        current.emplace();
        askFirstRound(*current, batchAt(0));
        connection_.flush();
        takeFirstRound(*current);
        askSecondRound(*current);
    }
    for (std::size_t start = 0; current; start += kBatch) {
        std::optional<Batch> next;
        if (start + kBatch < windows.size()) {
            next.emplace();
            askFirstRound(*next, batchAt(start + kBatch));
        }
        connection_.flush();
        if (made) {
            makeFacts(*made, take);
        }
        takeSecondRound(*current);
        if (next) {
            takeFirstRound(*next);
            askSecondRound(*next);
        }
        made = std::move(current);
        current = std::move(next);
    }
    if (made) {
        makeFacts(*made, take);
    }
}

std::string NativeFactsReader::atomName(xcb_atom_t atom) const {
    const auto found = atomNames_.find(atom);
    return found == atomNames_.end() ? std::string() : found->second;
}

void NativeFactsReader::nameAtoms(const std::vector<xcb_atom_t>& atoms) {
    std::vector<xcb_atom_t> wanted;
    std::unordered_set<xcb_atom_t> seen;
    for (const xcb_atom_t atom : atoms) {
        if (atom != XCB_ATOM_NONE && !atomNames_.contains(atom) && seen.insert(atom).second) {
            wanted.push_back(atom);
        }
    }
    std::vector<PendingAtomName> asked;
    asked.reserve(wanted.size());
    for (const xcb_atom_t atom : wanted) {
        asked.emplace_back(connection_, xcb_get_atom_name(connection_.raw(), atom));
    }
    connection_.flush();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto answer = asked[i].take();
        if (answer.reply) {
            auto* reply = answer.reply.get();
            atomNames_[wanted[i]] =
                std::string(xcb_get_atom_name_name(reply),
                            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
        }
    }
}

void NativeFactsReader::askFirstRound(Batch& batch, std::span<const xcb_window_t> requests) {
    std::vector<Window>& windows = batch.windows;
    windows.resize(requests.size());
    batch.rootAsked = askAttributes(connection_, connection_.root());
    // The first round: what every window is.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Window& w = windows[i];
        const xcb_window_t id = requests[i];
        w.id = id;
        w.attributesAsked = askAttributes(connection_, id);
        w.geometryAsked = askGeometry(connection_, id);
        if (!knownTree_ || !knownTree_(id, w.parent, w.children)) {
            w.treeAsked = askTree(connection_, id);
        }
        w.propertiesAsked = askPropertyList(connection_, id);
    }
    // The process behind each client met for the first time: the server names it by client,
    // so one request serves every window a client made.
    if (resourceExtension_) {
        for (const xcb_window_t id : requests) {
            const xcb_window_t base = id & ~clientMask_;
            if (id != XCB_WINDOW_NONE && processes_.emplace(base, 0).second) {
                batch.processes.emplace_back(base, askClientProcess(connection_, id, true));
            }
        }
    }
}

void NativeFactsReader::takeFirstRound(Batch& batch) {
    xcb_connection_t* raw = connection_.raw();
    const xcb_window_t root = connection_.root();
    std::vector<Window>& windows = batch.windows;
    const auto rootAttributes = batch.rootAsked.take();
    for (auto& [base, asked] : batch.processes) {
        processes_[base] = processOfClient(asked.take().reply.get());
    }
    batch.processes.clear();
    batch.managed = rootAttributes.reply && (rootAttributes.reply->all_event_masks &
                                             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
    for (Window& w : windows) {
        w.attributes = w.attributesAsked.take();
        w.geometry = w.geometryAsked.take();
        if (w.treeAsked.asked()) {
            const auto tree = w.treeAsked.take();
            if (tree.reply) {
                w.parent = tree.reply->parent;
                const auto* children = xcb_query_tree_children(tree.reply.get());
                // The 16-bit count wraps; the length does not. Listed bottom-most first.
                w.children.assign(std::make_reverse_iterator(children + tree.reply->length),
                                  std::make_reverse_iterator(children));
            } else {
                w.gone = true;
            }
        }
        const auto properties = w.propertiesAsked.take();
        w.gone = w.gone || !w.attributes.reply || !w.geometry.reply || !properties.reply;
        if (w.gone) {
            continue;
        }
        // The corner from the parent's, where the parent was read before; else asked.
        const xcb_window_t parent = w.parent;
        const auto& geometry = *w.geometry.reply;
        if (parent == XCB_WINDOW_NONE || parent == root) {
            w.corner = Corner{geometry.x, geometry.y, geometry.border_width};
        } else if (const auto found = corners_.find(parent); found != corners_.end()) {
            w.corner =
                Corner{found->second.x + found->second.border + geometry.x,
                       found->second.y + found->second.border + geometry.y, geometry.border_width};
        } else {
            w.positionAsked =
                PendingTranslation(connection_, xcb_translate_coordinates(raw, w.id, root, 0, 0));
        }
        if (w.corner) {
            corners_[w.id] = *w.corner;
        }
        auto* list = properties.reply.get();
        const xcb_atom_t* atoms = xcb_list_properties_atoms(list);
        w.names.assign(atoms, atoms + xcb_list_properties_atoms_length(list));
    }
}

void NativeFactsReader::askSecondRound(Batch& batch) {
    // The second round: every property, and the names of the properties.
    std::vector<xcb_atom_t> unnamed;
    for (Window& w : batch.windows) {
        unnamed.insert(unnamed.end(), w.names.begin(), w.names.end());
        for (const xcb_atom_t name : w.names) {
            w.valuesAsked.push_back(askProperty(connection_, w.id, name, kReadUnits));
        }
    }
    nameAtoms(unnamed); // sends the properties with the names, where any is new
}

void NativeFactsReader::takeSecondRound(Batch& batch) {
    std::vector<xcb_atom_t> unnamed;
    for (Window& w : batch.windows) {
        if (w.positionAsked.asked()) {
            const auto position = w.positionAsked.take();
            if (position.reply) {
                const int border = w.geometry.reply->border_width;
                w.corner =
                    Corner{position.reply->dst_x - border, position.reply->dst_y - border, border};
                corners_[w.id] = *w.corner;
            } else {
                w.gone = true;
            }
        }
        for (PendingProperty& asked : w.valuesAsked) {
            w.values.push_back(asked.take());
            const auto& answer = w.values.back();
            if (answer.errorCode == XCB_WINDOW || (!answer.reply && connection_.lost())) {
                w.gone = true;
            }
            if (answer.reply) {
                const xcb_get_property_reply_t& reply = *answer.reply;
                unnamed.push_back(reply.type);
                if (reply.type == XCB_ATOM_ATOM) {
                    const auto inValue = atomsInValue(
                        RawProperty{"ATOM", reply.format, propertyValueBytes(reply), 0});
                    unnamed.insert(unnamed.end(), inValue.begin(), inValue.end());
                }
            }
        }
        w.valuesAsked.clear();
    }
    // The third round: the names of the types and of the atoms in values.
    nameAtoms(unnamed);
}

void NativeFactsReader::makeFacts(Batch& batch, const Take& take) {
    const xcb_window_t root = connection_.root();
    const bool managed = batch.managed;
    const Atoms& atoms = connection_.atoms();
    for (Window& w : batch.windows) {
        NativeFacts facts;
        facts.nativeId = nativeIdText(w.id);
        if (w.gone) {
            facts.status = NativeFacts::Status::Gone;
            facts.reason = kGone;
            take(std::move(facts));
            continue;
        }
        facts.status = NativeFacts::Status::Available;
        std::vector<Fact>& list = facts.facts;
        list.reserve(32 + w.names.size() + w.children.size());
        const auto& attributes = *w.attributes.reply;
        const auto& geometry = *w.geometry.reply;

        // What the properties say that other groups show.
        const xcb_get_property_reply_t* netName = nullptr;
        const xcb_get_property_reply_t* name = nullptr;
        const xcb_get_property_reply_t* wmClass = nullptr;
        const xcb_get_property_reply_t* transientFor = nullptr;
        const xcb_get_property_reply_t* netPid = nullptr;
        const xcb_get_property_reply_t* machine = nullptr;
        const xcb_get_property_reply_t* state = nullptr;
        for (std::size_t i = 0; i < w.names.size(); ++i) {
            const xcb_get_property_reply_t* reply = w.values[i].reply.get();
            if (reply == nullptr || reply->type == XCB_ATOM_NONE) {
                continue;
            }
            const xcb_atom_t atom = w.names[i];
            if (atom == atoms.netWmName) {
                netName = reply;
            } else if (atom == XCB_ATOM_WM_NAME) {
                name = reply;
            } else if (atom == XCB_ATOM_WM_CLASS) {
                wmClass = reply;
            } else if (atom == XCB_ATOM_WM_TRANSIENT_FOR) {
                transientFor = reply;
            } else if (atom == atoms.netWmPid) {
                netPid = reply;
            } else if (atom == XCB_ATOM_WM_CLIENT_MACHINE) {
                machine = reply;
            } else if (atom == atoms.wmState) {
                state = reply;
            }
        }

        // General.
        list.push_back(windowLink(FactGroup::General, "native_id", "Window id", w.id));
        list.back().link.clear();
        std::optional<std::string> title = propertyText(atoms, netName);
        if (!title) {
            title = propertyText(atoms, name);
        }
        if (title) {
            list.push_back(fact(FactGroup::General, "title", "Title", boundedText(*title)));
        } else {
            list.push_back(missing(FactGroup::General, "title", "Title", "not set"));
        }
        if (managed && w.parent == root && attributes.override_redirect != 0 &&
            attributes.map_state == XCB_MAP_STATE_VIEWABLE) {
            list.push_back(fact(FactGroup::General, "listed_as", "Listed as",
                                "top-level: a mapped override-redirect child of the root (a "
                                "menu, tooltip or popup)"));
        }
        const int border = geometry.border_width;
        list.push_back(
            number(FactGroup::General, "absolute_x", "Absolute upper-left X", w.corner->x));
        list.push_back(
            number(FactGroup::General, "absolute_y", "Absolute upper-left Y", w.corner->y));
        list.push_back(number(FactGroup::General, "x", "Relative upper-left X", geometry.x));
        list.push_back(number(FactGroup::General, "y", "Relative upper-left Y", geometry.y));
        list.push_back(number(FactGroup::General, "width", "Width", geometry.width));
        list.push_back(number(FactGroup::General, "height", "Height", geometry.height));
        list.push_back(number(FactGroup::General, "depth", "Depth", geometry.depth));
        list.push_back(number(FactGroup::General, "border_width", "Border width", border));
        list.push_back(
            fact(FactGroup::General, "window_class", "Class",
                 attributes._class == XCB_WINDOW_CLASS_INPUT_ONLY ? "InputOnly" : "InputOutput"));
        list.push_back(
            fact(FactGroup::General, "map_state", "Map State", mapStateName(attributes.map_state)));
        list.push_back(fact(FactGroup::General, "override_redirect", "Override Redirect State",
                            attributes.override_redirect != 0 ? "yes" : "no"));
        if (const auto value = firstWord(state)) {
            list.push_back(fact(FactGroup::General, "wm_state", "WM state",
                                *value == 1   ? "Normal"
                                : *value == 3 ? "Iconic"
                                : *value == 0 ? "Withdrawn"
                                              : "unknown (" + std::to_string(*value) + ")"));
        } else {
            list.push_back(
                missing(FactGroup::General, "wm_state", "WM state",
                        state == nullptr ? "not set: no window manager manages it" : "malformed"));
        }

        // Links.
        if (w.parent == XCB_WINDOW_NONE) {
            list.push_back(missing(FactGroup::Links, "parent", "Parent", "none: the root window"));
        } else {
            list.push_back(windowLink(FactGroup::Links, "parent", "Parent", w.parent,
                                      w.parent == root ? " (the root window)" : ""));
        }
        if (transientFor == nullptr) {
            list.push_back(missing(FactGroup::Links, "transient_for", "Transient for", "not set"));
        } else if (const auto owner = firstWord(transientFor)) {
            list.push_back(windowLink(FactGroup::Links, "transient_for", "Transient for", *owner));
        } else {
            list.push_back(missing(FactGroup::Links, "transient_for", "Transient for",
                                   "malformed: WM_TRANSIENT_FOR holds no window"));
        }
        list.push_back(number(FactGroup::Links, "children", "Children",
                              static_cast<std::int64_t>(w.children.size())));
        for (const xcb_window_t child : w.children) {
            list.push_back(windowLink(FactGroup::Links, "child", "Child", child));
        }

        // Class.
        const std::string_view classBytes = wmClass != nullptr && wmClass->format == 8
                                                ? propertyValueBytes(*wmClass)
                                                : std::string_view();
        if (wmClass == nullptr) {
            list.push_back(missing(FactGroup::Class, "instance", "Instance name", "not set"));
            list.push_back(missing(FactGroup::Class, "class", "Class name", "not set"));
        } else {
            const auto instance = textOfType(atoms, wmClass->type, untilNul(classBytes));
            const auto className = wmClassText(atoms, wmClass);
            list.push_back(instance
                               ? fact(FactGroup::Class, "instance", "Instance name", *instance)
                               : missing(FactGroup::Class, "instance", "Instance name", "empty"));
            list.push_back(className ? fact(FactGroup::Class, "class", "Class name", *className)
                                     : missing(FactGroup::Class, "class", "Class name", "empty"));
        }

        // Process: as the server knows it, else as the client says where it runs here.
        std::string noPid = "not known: the X server does not say and _NET_WM_PID is not set";
        const auto known = processes_.find(w.id & ~clientMask_);
        std::uint32_t pid = known != processes_.end() ? known->second : 0;
        if (pid == 0 && netPid != nullptr) {
            const auto host = propertyText(atoms, machine);
            const auto claimed =
                netPid->type == XCB_ATOM_CARDINAL ? firstWord(netPid) : std::nullopt;
            if (!claimed) {
                noPid = "not known: _NET_WM_PID is malformed";
            } else if (!host || *host != host_) {
                noPid = "not known: _NET_WM_PID names a process of another machine";
            } else {
                pid = *claimed;
            }
        }
        if (pid == 0) {
            list.push_back(missing(FactGroup::Process, "pid", "Process id", noPid));
            list.push_back(
                missing(FactGroup::Process, "executable", "Executable", "no process id"));
            list.push_back(
                missing(FactGroup::Process, "command_line", "Command line", "no process id"));
        } else {
            list.push_back(number(FactGroup::Process, "pid", "Process id", pid));
            auto program = programs_.find(pid);
            if (program == programs_.end()) {
                program = programs_
                              .emplace(pid, std::make_pair(processExecutable(pid),
                                                           commandLine(processArguments(pid))))
                              .first;
            }
            const auto& [executable, arguments] = program->second;
            constexpr const char* kUnreadable =
                "cannot be read: the process has ended or is another user's";
            list.push_back(
                executable.empty()
                    ? missing(FactGroup::Process, "executable", "Executable", kUnreadable)
                    : fact(FactGroup::Process, "executable", "Executable", executable));
            list.push_back(
                arguments.empty()
                    ? missing(FactGroup::Process, "command_line", "Command line", kUnreadable)
                    : fact(FactGroup::Process, "command_line", "Command line", arguments));
        }

        // Every property, by name, as xprop shows it.
        for (std::size_t i = 0; i < w.names.size(); ++i) {
            std::string propertyName = atomName(w.names[i]);
            if (propertyName.empty()) {
                propertyName = "unnamed atom " + nativeIdText(w.names[i]);
            }
            const xcb_get_property_reply_t* reply = w.values[i].reply.get();
            if (reply == nullptr || reply->type == XCB_ATOM_NONE) {
                list.push_back(missing(FactGroup::Properties, propertyName, propertyName,
                                       "deleted while it was read"));
                continue;
            }
            std::string typeName = atomName(reply->type);
            if (typeName.empty()) {
                typeName = "unnamed atom " + nativeIdText(reply->type);
            }
            const RawProperty value{typeName, reply->format, propertyValueBytes(*reply),
                                    reply->bytes_after};
            PropertyShown shown = showProperty(propertyName, value,
                                               [this](xcb_atom_t atom) { return atomName(atom); });
            Fact made = fact(FactGroup::Properties, propertyName,
                             propertyName + "(" + typeName + ")", std::move(shown.value));
            made.missing = std::move(shown.missing);
            list.push_back(std::move(made));
        }
        take(std::move(facts));
    }
}

} // namespace win16::x11
